// The groups of calendar commands, one file each, registered together by
// register_calendar_commands.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands::calendar_commands {

void register_event_commands(dispatch::CommandRegistry& registry);         // save, get, delete
void register_ai_change_commands(dispatch::CommandRegistry& registry);     // history and undo
void register_ai_schedules_command(dispatch::CommandRegistry& registry);   // other agents' automations
void register_cached_events_command(dispatch::CommandRegistry& registry);  // the local cache
void register_event_window_commands(dispatch::CommandRegistry& registry);  // <provider>_events[_batch]
void register_connect_commands(dispatch::CommandRegistry& registry);       // <provider>_connect
void register_account_commands(dispatch::CommandRegistry& registry);       // status, lists, disconnect, reset
void register_open_external_command(dispatch::CommandRegistry& registry);  // links handed to the desktop

}  // namespace zarp::commands::calendar_commands
