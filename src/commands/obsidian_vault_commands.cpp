/*
 * Turns the front end's vault calls into blocking jobs. Each handler reads its arguments from the
 * call first, so a bad argument fails before a job exists, and then returns a closure that owns
 * copies of what it read. Most of them go through one wrapper that fetches the grant store once
 * the job runs and passes it to the obsidian_vault function doing the work. The folder pick builds
 * its own job, because it has to wait for a panel before it needs the store. The registration at
 * the end ties the command names to these handlers.
 */
#include "zarp/commands/obsidian_vault_commands.h"

#include "zarp/base/command_args.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/folder_panel.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_folders.h"
#include "zarp/obsidian_vault/vault_grants.h"
#include "zarp/obsidian_vault/vault_media.h"
#include "zarp/obsidian_vault/vault_notes.h"
#include "zarp/obsidian_vault/vault_pick.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

// A text or null, and present: `expectedHash` of a write says "create only" with null.
Result<std::optional<std::string>> text_or_null(const Json& value) {
  // Null is a success that holds no text, which differs from a failure: null gives an empty
  // optional, "ab12" gives that text, and a value that json_as refuses, such as an object, leaves
  // through ZARP_TRY.
  if (value.is_null()) return std::optional<std::string>{};
  return std::optional<std::string>(ZARP_TRY(json_as<std::string>(value)));
}

// Wraps the part of a command that needs the grant store. The store is fetched inside the job, so
// a failure to get it becomes the job's answer and the body does not run. The body is called
// through a const capture, so it must not need to change its own captured values.
template <typename Body>
BlockingJob vault_job(Body body) {
  // The body is moved into the job because vault_job has returned by the time the job runs; a
  // reference to the parameter would dangle.
  return BlockingJob([body = std::move(body)]() -> Result<Json> {
    auto* grants = ZARP_TRY(obsidian_vault::vault_grant_store());
    return body(*grants);
  });
}

// The pattern of the handlers below: ZARP_TRY leaves at the first argument that cannot be read,
// and the closure captures by value since the handler's locals are gone when it runs.
Result<BlockingJob> vault_list(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  return vault_job([root](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_list(g, root); });
}

Result<BlockingJob> vault_read(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  auto paths = ZARP_TRY(arg<std::vector<std::string>>(call, "paths"));
  return vault_job(
      [root, paths](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_read(g, root, paths); });
}

Result<BlockingJob> vault_write(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  auto path = ZARP_TRY(arg<std::string>(call, "path"));
  auto content = ZARP_TRY(arg<std::string>(call, "content"));
  // Read with text_or_null so that null gets through as "no expected hash". vault_rename and
  // vault_trash read the same key as a plain text instead, because they act on a note that already
  // exists.
  auto expected =
      ZARP_TRY((read_arg_with<std::optional<std::string>>(call.name(), call.args(), "expectedHash", text_or_null)));
  // The content can be a whole note, so it is moved into the closure rather than copied; the local
  // is empty afterwards and must not be used below.
  return vault_job([root, path, content = std::move(content), expected](obsidian_vault::VaultGrantStore& g) {
    return obsidian_vault::vault_write(g, root, path, content, expected);
  });
}

Result<BlockingJob> vault_rename(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  auto from = ZARP_TRY(arg<std::string>(call, "from"));
  auto to = ZARP_TRY(arg<std::string>(call, "to"));
  auto expected = ZARP_TRY(arg<std::string>(call, "expectedHash"));
  return vault_job([root, from, to, expected](obsidian_vault::VaultGrantStore& g) {
    return obsidian_vault::vault_rename(g, root, from, to, expected);
  });
}

Result<BlockingJob> vault_trash(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  auto path = ZARP_TRY(arg<std::string>(call, "path"));
  auto expected = ZARP_TRY(arg<std::string>(call, "expectedHash"));
  return vault_job([root, path, expected](obsidian_vault::VaultGrantStore& g) {
    return obsidian_vault::vault_trash(g, root, path, expected);
  });
}

Result<BlockingJob> vault_folders(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  return vault_job([root](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_folders(g, root); });
}

// Takes no expected hash, nor does vault_trash_folder: for folders the root and path are the whole
// request.
Result<BlockingJob> vault_create_folder(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  auto path = ZARP_TRY(arg<std::string>(call, "path"));
  return vault_job(
      [root, path](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_create_folder(g, root, path); });
}

Result<BlockingJob> vault_trash_folder(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  auto path = ZARP_TRY(arg<std::string>(call, "path"));
  return vault_job(
      [root, path](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_trash_folder(g, root, path); });
}

Result<BlockingJob> vault_settings(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  return vault_job([root](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_settings(g, root); });
}

Result<BlockingJob> vault_media(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  return vault_job([root](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_media(g, root); });
}

// Answers the image's bytes as a raw byte reply.
Result<BlockingJob> vault_read_image(CommandCall& call) {
  auto root = ZARP_TRY(arg<std::string>(call, "root"));
  auto path = ZARP_TRY(arg<std::string>(call, "path"));
  return vault_job(
      [root, path](obsidian_vault::VaultGrantStore& g) { return obsidian_vault::vault_read_image(g, root, path); });
}

// The attachment comes as the raw request body; its root and path, percent-encoded, in two headers.
Result<BlockingJob> vault_save_media(CommandCall& call) {
  auto body = call.call.raw_body;
  // Without a raw body the command fails here, before the headers are decoded and before the grant
  // store is asked for.
  if (!body) return fail(obsidian_vault::errors::kWriteFailed);
  // Both headers are decoded now, while the call is at hand; the job gets plain strings and needs
  // nothing more from the request.
  const std::string root = obsidian_vault::decode_media_header(dispatch::request_header(call, "x-vault-root"));
  const std::string path = obsidian_vault::decode_media_header(dispatch::request_header(call, "x-vault-path"));
  return vault_job([root, path, body](obsidian_vault::VaultGrantStore& g) {
    return obsidian_vault::vault_save_media(g, root, path, *body);
  });
}

// The panel runs on the main thread; this blocking job waits for its answer, then checks and grants the folder.
Result<BlockingJob> vault_pick(CommandCall& call, folder_chooser::FolderChooser& chooser) {
  auto text = ZARP_TRY(
      (read_arg_with<obsidian_vault::PanelText>(call.name(), call.args(), "text", obsidian_vault::read_panel_text)));
  // The job captures the app and the chooser by reference, not the call, so both must outlive the
  // job, including the time the panel stays open.
  shell::App& app = call.app;
  return BlockingJob([&app, &chooser, text]() -> Result<Json> {
    folder_chooser::FolderRequest request{obsidian_vault::pick_start_folder(), text.message, text.prompt};
    auto folder = ask_folder_panel(app, chooser, request);
    // An empty result from the panel ends the job with kReadFailed, and no folder reaches
    // finish_vault_pick.
    if (!folder) return fail(obsidian_vault::errors::kReadFailed);
    // Fetched only after the panel has answered, which is why this job does not use vault_job. A
    // store that cannot be had is therefore reported after the choice, not before it.
    auto* grants = ZARP_TRY(obsidian_vault::vault_grant_store());
    return obsidian_vault::finish_vault_pick(*grants, *folder);
  });
}

}  // namespace

// The chooser is captured by reference in a handler that the registry keeps, so it must live as
// long as the registry can run commands. Only the pick needs a lambda here, to supply that second
// parameter; the others already have the handler's signature.
void register_obsidian_vault_commands(dispatch::CommandRegistry& registry, folder_chooser::FolderChooser& chooser) {
  registry.add_blocking("obsidian_vault_pick", [&chooser](CommandCall& call) { return vault_pick(call, chooser); });
  registry.add_blocking("obsidian_vault_list", vault_list);
  registry.add_blocking("obsidian_vault_read", vault_read);
  registry.add_blocking("obsidian_vault_write", vault_write);
  registry.add_blocking("obsidian_vault_rename", vault_rename);
  registry.add_blocking("obsidian_vault_trash", vault_trash);
  registry.add_blocking("obsidian_vault_folders", vault_folders);
  registry.add_blocking("obsidian_vault_create_folder", vault_create_folder);
  registry.add_blocking("obsidian_vault_trash_folder", vault_trash_folder);
  registry.add_blocking("obsidian_vault_settings", vault_settings);
  registry.add_blocking("obsidian_vault_media", vault_media);
  registry.add_blocking("obsidian_vault_read_image", vault_read_image);
  registry.add_blocking("obsidian_vault_save_media", vault_save_media);
}

}  // namespace zarp::commands
