// The desktop permissions' commands, `permission_status` (every kind's state)
// and `permission_request` (ask, guide or answer), over the sources of the
// states; and those sources as the program has them.
#pragma once

#include <functional>

#include "zarp/commands/dispatch/command.h"
#include "zarp/services/permission_state.h"

namespace zarp::commands {

// `sources` gives the states' sources for each call (tests replace them).
void register_permission_commands(dispatch::CommandRegistry& registry,
                                  std::function<services::PermissionSources()> sources);

// The program's sources: reminders through the reminders bridge, the
// notification state from the notice service (a request only reads it: the
// desktop asks nothing), every other kind from the native module. The
// module has no prompt or guide on this desktop: a prompt answers "unknown"
// at once and a guide writes that it could not open.
services::PermissionSources program_permission_sources();

}  // namespace zarp::commands
