// Bodies of the agent runtime's durable store commands.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_durable_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
