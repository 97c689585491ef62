// The activity tracker's commands: its status, the scope and preferences
// (`usage_configure`), and the summary, timeline and clearing of the scope in
// use. They answer "usage_unavailable" until the tracker has started and a
// scope is chosen.
#pragma once

#include "zarp/commands/dispatch/command.h"
#include "zarp/usage/usage_service.h"

namespace zarp::commands {

void register_usage_commands(dispatch::CommandRegistry& registry, usage::Tracker& tracker, usage::OwnerReader owner);

}  // namespace zarp::commands
