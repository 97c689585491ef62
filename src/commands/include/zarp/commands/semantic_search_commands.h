// Semantic search's commands: semantic_search_status,
// semantic_search_set_enabled and semantic_search_delete, over the runtime
// that the set-up hook publishes. They run on the main thread.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_semantic_search_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
