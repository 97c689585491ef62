// Outlook events of a window for the selected calendars: occurrences through
// calendarView, every occurrence of a series given the series' repeat rule
// (from the shared 15-minute series rule cache or up to 50 series requests,
// 6 at a time), each calendar's window written into the event cache, and the
// failures reported calendar by calendar.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/outlook/outlook_env.h"
#include "zarp/calendar/provider/provider_results.h"

namespace zarp::calendar::outlook {

namespace errors {
inline constexpr const char* kCalendarGone = "Outlook 日历已不存在";
}  // namespace errors

inline constexpr const char* kOutlookProvider = "outlook";
inline constexpr std::size_t kOutlookSeriesPerCalendar = 50;
inline constexpr std::size_t kOutlookSeriesWorkers = 6;

// The body of outlook_events_batch. Whole-fetch failures: the token, the
// revision snapshot, the calendar list, and the generation and revision
// checks before each calendar and after the last; calendars already written
// stay written.
Result<CalendarWindowResult> outlook_fetch_event_window(const std::string& start, const std::string& end,
                                                        const std::vector<std::string>& calendar_ids,
                                                        const std::optional<std::string>& expected_account,
                                                        const OutlookEnv& env);

// The body of outlook_events: the events, or the first calendar's failure.
Result<std::vector<RemoteEvent>> outlook_events_task(const std::string& start, const std::string& end,
                                                     const std::vector<std::string>& calendar_ids,
                                                     const std::optional<std::string>& expected_account,
                                                     const OutlookEnv& env);

}  // namespace zarp::calendar::outlook
