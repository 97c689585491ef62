// The agent tool catalogue as the front end shows it.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

// agent_tool_catalog: all ten agent tools (the agent mode's list with the
// focus tool), whatever the workspace holds; and the front end's own
// assistant's tool sessions: open, call, close.
void register_agent_tool_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
