// The front end's answer to an agent's permission request.
#pragma once

#include "zarp/agent/pending_permissions.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_agent_permission_commands(dispatch::CommandRegistry& registry, agent::PendingPermissions& pending);

}  // namespace zarp::commands
