// The commands of the agents' usage limits, the status-line bridge and the
// own API key.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_agent_account_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
