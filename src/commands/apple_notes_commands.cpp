#include "zarp/commands/apple_notes_commands.h"

#include "zarp/apple_notes/notes_database.h"
#include "zarp/apple_notes/notes_pick.h"
#include "zarp/apple_notes/notes_reader.h"
#include "zarp/base/command_args.h"
#include "zarp/base/fs.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/folder_panel.h"
#include "zarp/obsidian_vault/vault_pick.h"
#include "zarp_build_settings.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

// The private folder that holds each call's copy of the database.
Result<std::filesystem::path> scratch_parent() {
  auto runtime = private_runtime_dir(config::kAppIdentifier);
  if (!runtime.ok()) {
    std::fprintf(stderr, "apple notes: open failed: %s\n", runtime.error().c_str());
    return fail(apple_notes::errors::kOpenFailed);
  }
  return runtime;
}

Result<BlockingJob> notes_pick(CommandCall& call, folder_chooser::FolderChooser& chooser) {
  auto text = ZARP_TRY(
      (read_arg_with<obsidian_vault::PanelText>(call.name(), call.args(), "text", obsidian_vault::read_panel_text)));
  shell::App& app = call.app;
  return BlockingJob([&app, &chooser, text]() -> Result<Json> {
    auto start = ZARP_TRY(apple_notes::notes_pick_start_folder());
    auto folder = ask_folder_panel(app, chooser, {start, text.message, text.prompt});
    if (!folder) return fail(apple_notes::errors::kReadFailed);
    if (!*folder) return Json(nullptr);
    auto scratch = ZARP_TRY(scratch_parent());
    return apple_notes::finish_notes_pick(*folder, scratch);
  });
}

Result<BlockingJob> notes_read(CommandCall& call, const apple_notes::ImageConverter& converter) {
  auto ids = ZARP_TRY(arg<std::vector<std::int64_t>>(call, "folderIds"));
  auto labels =
      ZARP_TRY((read_arg_with<apple_notes::Labels>(call.name(), call.args(), "labels", apple_notes::read_labels)));
  return BlockingJob([ids = std::move(ids), labels = std::move(labels), converter]() -> Result<Json> {
    if (ids.size() > apple_notes::kMaxFolderIds) return fail(apple_notes::errors::kReadFailed);
    auto scratch = ZARP_TRY(scratch_parent());
    return apple_notes::read_picked_notes(ids, labels, scratch, converter);
  });
}

}  // namespace

void register_apple_notes_commands(dispatch::CommandRegistry& registry, folder_chooser::FolderChooser& chooser,
                                   apple_notes::ImageConverter converter) {
  registry.add_blocking("apple_notes_pick", [&chooser](CommandCall& call) { return notes_pick(call, chooser); });
  registry.add_blocking("apple_notes_read", [converter](CommandCall& call) { return notes_read(call, converter); });
}

}  // namespace zarp::commands
