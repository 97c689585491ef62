// The desktop permissions' commands, `permission_status` (every kind's state)
// and `permission_request` (ask, guide or answer), over the sources of the
// states; and those sources as the program has them.
#pragma once

#include <functional>

#include "zarp/commands/dispatch/command.h"
#include "zarp/services/permission_state.h"
#include "zarp/shell/shell.h"

namespace zarp::commands {

// `sources` gives the states' sources for each call, with the application of
// the call (tests replace them).
void register_permission_commands(dispatch::CommandRegistry& registry,
                                  std::function<services::PermissionSources(shell::App&)> sources);

// The program's sources: reminders through the reminders bridge, the
// notification state from the notice service (a request only reads it: the
// desktop asks nothing), every other kind from the native module. With an
// application, the prompt and the guide are the module's
// (zarp_permission_prompt, zarp_permission_guide), called on its main thread
// while the blocking job waits; without one a prompt answers "unknown" at
// once and a guide writes that it could not open.
services::PermissionSources program_permission_sources(shell::App* app = nullptr);

}  // namespace zarp::commands
