// The tray's commands: the agenda, the title preferences and the plugin
// timer that the front end pushes, and what the web tray page reads and does.
#pragma once

#include "zarp/commands/dispatch/command.h"
#include "zarp/tray/tray.h"

namespace zarp::commands {

void register_tray_commands(dispatch::CommandRegistry& registry, tray::Tray& tray);

}  // namespace zarp::commands
