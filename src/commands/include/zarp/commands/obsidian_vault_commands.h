// The vault note commands: obsidian_vault_list, _read, _write, _rename and
// _trash over the process's grant store (src/notes/obsidian_vault), one
// blocking job each.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_obsidian_vault_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
