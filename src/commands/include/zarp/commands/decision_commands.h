// The local decision model's commands: decision_model_status,
// decision_model_install and decision_evaluate.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_decision_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
