// Bodies of the commands that live in the application shell itself.
#pragma once

#include "zarp/app/run_events/exit_coordinator.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

inline constexpr const char* kPluginDevUnavailable = "plugin_dev_unavailable";

void register_shell_commands(dispatch::CommandRegistry& registry, run_events::ExitCoordinator& exit);

}  // namespace zarp::commands
