// What every calendar provider hands back to the calendar command layer: the
// result of a window fetch and the result of a connect flow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

struct CalendarWindowFailure {
  std::string calendarId;
  std::string title;  // the calendar's title, or the provider's fallback title
  std::string error;
  bool operator==(const CalendarWindowFailure&) const = default;
};

// The calendars whose window was fetched and stored (request order), their
// events (calendar order, provider order within), and one failure per
// calendar that failed.
struct CalendarWindowResult {
  std::vector<RemoteEvent> events;
  std::vector<std::string> successfulCalendarIds;
  std::vector<CalendarWindowFailure> failures;
};

struct CalendarConnection {
  std::string account;
  std::vector<RemoteCalendar> calendars;
  std::optional<bool> canWrite;
};

// What a single-window command (apple_events, caldav_events, dida_events)
// answers: the events when no calendar failed, else the first failure's text.
// The windows of the calendars that did succeed stay stored.
inline Result<std::vector<RemoteEvent>> events_or_first_failure(CalendarWindowResult result) {
  if (!result.failures.empty()) return fail(result.failures.front().error);
  return std::move(result.events);
}

}  // namespace zarp::calendar
