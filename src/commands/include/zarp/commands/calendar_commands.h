// The calendar area's commands: provider status, connect, calendar lists,
// event windows, disconnect and reset; single-event save, read and delete;
// the assistant's change history and undo; cached events. Every one of them
// reads its arguments and guards on an asynchronous worker, then hands one
// blocking job to the pool (src/commands/calendar/).
#pragma once

#include <string>

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_calendar_commands(dispatch::CommandRegistry& registry);

// The desktop's opener that `open_external` hands checked links to ("xdg-open";
// test builds may name another program). Reminders' meeting buttons use it too.
std::string external_link_opener();

}  // namespace zarp::commands
