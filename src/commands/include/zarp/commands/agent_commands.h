// The agent run, discovery and model-list commands of the front end.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_agent_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
