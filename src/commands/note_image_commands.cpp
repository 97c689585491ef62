/*
 * Saves and reads note images and saves note videos, each as one blocking job. The bodies take
 * what they need out of the call, and the job opens the store itself, so a store that cannot be
 * opened fails the call from the blocking pool. Images and videos go through the same store.
 */
#include "zarp/commands/note_image_commands.h"

#include "zarp/base/command_args.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/note_images/note_image_service.h"
#include "zarp/note_videos/note_video_files.h"
#include "zarp/note_videos/note_video_service.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

Result<BlockingJob> note_image_save(CommandCall& call) {
  auto id = ZARP_TRY(arg<std::string>(call, "id"));
  auto asset = ZARP_TRY(
      (read_arg_with<note_images::ImageAsset>(call.name(), call.args(), "asset", note_images::read_image_asset)));
  return BlockingJob([id = std::move(id), asset = std::move(asset)]() -> Result<Json> {
    auto store = ZARP_TRY(note_images::note_image_store());
    return note_images::save_note_image(store, id, asset);
  });
}

Result<BlockingJob> note_image_read(CommandCall& call) {
  auto id = ZARP_TRY(arg<std::string>(call, "id"));
  return BlockingJob([id = std::move(id)]() -> Result<Json> {
    auto store = ZARP_TRY(note_images::note_image_store());
    return note_images::load_note_image(store, id);
  });
}

// The video comes as the raw request body, its identifier and type in two headers.
Result<BlockingJob> note_video_save(CommandCall& call) {
  // Copying the pointer shares the bytes and keeps them alive for the job. It is null when the
  // call came as JSON; an empty raw body is not null and goes on to the save.
  auto body = call.call.raw_body;
  if (!body) return fail(note_videos::errors::kInvalid);
  // An absent header, or one with a byte outside visible ASCII, space and tab, arrives as "" and
  // is not refused here.
  return BlockingJob([body, id = dispatch::request_header(call, "x-video-id"),
                      mime = dispatch::request_header(call, "x-video-mime")]() -> Result<Json> {
    auto store = ZARP_TRY(note_images::note_image_store());
    return note_videos::save_note_video(store, id, mime, *body);
  });
}

}  // namespace

void register_note_image_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("note_image_save", note_image_save);
  registry.add_blocking("note_image_read", note_image_read);
  registry.add_blocking("note_video_save", note_video_save);
}

}  // namespace zarp::commands
