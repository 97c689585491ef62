// The commands that send the chat's model requests: one-prompt answers,
// conversation compaction, the risk review of a tool call, the own-key
// completion and the in-app agent's streamed request. The credentials are
// added in the core and never reach the page.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_agent_model_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
