/*
 * Lets the user pick an Apple Notes folder and then reads the chosen notes folders from it. Both
 * commands read their arguments first and do the rest in a blocking job. They share one scratch
 * folder source, wrapped so that its failure is reported as the database's open failure.
 */
#include "zarp/commands/apple_notes_commands.h"

#include <cstdio>

#include "zarp/apple_notes/notes_database.h"
#include "zarp/apple_notes/notes_pick.h"
#include "zarp/apple_notes/notes_reader.h"
#include "zarp/base/command_args.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/folder_panel.h"
#include "zarp/obsidian_vault/vault_pick.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

// A runtime folder that cannot be made is the database's open failure.
apple_notes::ScratchParent reported(apple_notes::ScratchParent scratch_parent) {
  // The scratch folder is requested when the returned function runs, not at registration. The
  // detailed cause goes to stderr only; the caller gets the fixed error code.
  return [scratch_parent = std::move(scratch_parent)]() -> Result<std::filesystem::path> {
    auto folder = scratch_parent();
    if (folder.ok()) return folder;
    std::fprintf(stderr, "apple notes: open failed: %s\n", folder.error().c_str());
    return fail(apple_notes::errors::kOpenFailed);
  };
}

Result<BlockingJob> notes_pick(CommandCall& call, folder_chooser::FolderChooser& chooser,
                               const apple_notes::ScratchParent& scratch) {
  auto text = ZARP_TRY(
      (read_arg_with<obsidian_vault::PanelText>(call.name(), call.args(), "text", obsidian_vault::read_panel_text)));
  shell::App& app = call.app;
  // `app` and `chooser` are held by reference and must outlive the job, while `text` and `scratch`
  // are copied into it.
  return BlockingJob([&app, &chooser, text, scratch]() -> Result<Json> {
    auto start = ZARP_TRY(apple_notes::notes_pick_start_folder());
    auto folder = ask_folder_panel(app, chooser, {start, text.message, text.prompt});
    // Without a folder there is nothing to finish the pick with, so the job ends here, before the
    // scratch folder is passed on.
    if (!folder) return fail(apple_notes::errors::kReadFailed);
    return apple_notes::finish_notes_pick(*folder, scratch);
  });
}

Result<BlockingJob> notes_read(CommandCall& call, const apple_notes::ScratchParent& scratch,
                               const apple_notes::ImageConverter& converter) {
  auto ids = ZARP_TRY(arg<std::vector<std::int64_t>>(call, "folderIds"));
  auto labels =
      ZARP_TRY((read_arg_with<apple_notes::Labels>(call.name(), call.args(), "labels", apple_notes::read_labels)));
  // The job takes its own copies of `scratch` and `converter`, so it does not depend on the
  // references this function was given.
  return BlockingJob([ids = std::move(ids), labels = std::move(labels), scratch, converter]() -> Result<Json> {
    return apple_notes::read_picked_notes(ids, labels, scratch, converter);
  });
}

}  // namespace

void register_apple_notes_commands(dispatch::CommandRegistry& registry, folder_chooser::FolderChooser& chooser,
                                   apple_notes::ScratchParent scratch_parent, apple_notes::ImageConverter converter) {
  // Wrapped once, before either command captures it, so picking and reading report a scratch
  // failure alike.
  auto scratch = reported(std::move(scratch_parent));
  registry.add_blocking("apple_notes_pick",
                        [&chooser, scratch](CommandCall& call) { return notes_pick(call, chooser, scratch); });
  registry.add_blocking("apple_notes_read",
                        [scratch, converter](CommandCall& call) { return notes_read(call, scratch, converter); });
}

}  // namespace zarp::commands
