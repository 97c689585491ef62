/*
 * Adds the calendar command groups to one registry; a new group must be declared in
 * calendar_command_groups.h and also called here, or its commands stay unregistered.
 */
#include "zarp/commands/calendar_commands.h"

#include "calendar_command_groups.h"

namespace zarp::commands {

void register_calendar_commands(dispatch::CommandRegistry& registry) {
  using namespace calendar_commands;
  register_account_commands(registry);
  register_connect_commands(registry);
  register_event_window_commands(registry);
  register_event_commands(registry);
  register_ai_change_commands(registry);
  register_ai_schedules_command(registry);
  register_cached_events_command(registry);
  register_open_external_command(registry);
}

}  // namespace zarp::commands
