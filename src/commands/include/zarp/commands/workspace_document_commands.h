// The workspace document's commands: document_load, document_save and
// document_patch.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_workspace_document_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
