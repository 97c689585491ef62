// The full-text index's commands: search_index_status, search_index_update,
// search_index_reconcile and search_index_query, over the process's registry.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_search_index_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
