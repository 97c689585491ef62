// Registers the bodies of every command whose owner exists in this build.
#pragma once

#include "zarp/app/run_events/exit_coordinator.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_available(dispatch::CommandRegistry& registry, run_events::ExitCoordinator& exit);

}  // namespace zarp::commands
