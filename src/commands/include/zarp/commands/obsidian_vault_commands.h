// The vault commands: obsidian_vault_pick (the folder panel on the main
// thread, then the grant) and obsidian_vault_list, _read, _write, _rename and
// _trash over the process's grant store (src/notes/obsidian_vault), one
// blocking job each.
#pragma once

#include "zarp/commands/dispatch/command.h"
#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::commands {

void register_obsidian_vault_commands(dispatch::CommandRegistry& registry, folder_chooser::FolderChooser& chooser);

}  // namespace zarp::commands
