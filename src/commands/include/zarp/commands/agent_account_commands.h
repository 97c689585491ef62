// The commands of the agents' usage limits, the status-line bridge, the own
// API key, the hosted-model account and the stops of model requests.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_agent_account_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
