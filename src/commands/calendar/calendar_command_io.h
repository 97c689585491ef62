// What the calendar commands share: reading their common arguments and
// writing the provider records they answer with.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/provider/provider_results.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::commands::calendar_commands {

// --- arguments -----------------------------------------------------------------

// An optional text argument (absent or null: not given; "" is given).
Result<std::optional<std::string>> optional_text(const dispatch::CommandCall& call, const char* key);
Result<std::optional<std::string>> expected_account(const dispatch::CommandCall& call);
// An optional array of any JSON values (the workspace blocks of an AI write).
Result<std::optional<std::vector<Json>>> expected_blocks(const dispatch::CommandCall& call);

// The arguments of every event-window command, read in this order.
struct WindowArgs {
  std::string start;
  std::string end;
  std::vector<std::string> calendarIds;
  std::optional<std::string> expectedAccount;
};
Result<WindowArgs> window_args(const dispatch::CommandCall& call);

// --- replies -------------------------------------------------------------------

// RemoteEvent objects as the event cache stores them.
Json events_reply(const std::vector<calendar::RemoteEvent>& events);
// The same of a cached read's shared events.
Json events_reply(const calendar::CachedEvents& events);
// {"events", "successfulCalendarIds", "failures": [{"calendarId", "title", "error"}]}.
Json window_result_reply(const calendar::CalendarWindowResult& result);
// {"account", "calendars", "canWrite" only when known}.
Json connection_reply(const calendar::CalendarConnection& connection);

}  // namespace zarp::commands::calendar_commands
