// Reading a connected Google account: its calendar list, and the events of
// some of its calendars inside a window, stored in the event cache with the
// repeat rules of their series.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/provider/provider_results.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr const char* kCalendarGone = "Google 日历已不可用，请刷新日历列表";
inline constexpr const char* kTooManyEvents = "这段时间的日程超过 5000 条，请缩小查看范围";
// The combined failure of the single-window command: the opening, each failed
// calendar's title in corner brackets joined by "、", the middle, the first
// failure's error.
inline constexpr const char* kWindowIncompleteOpen = "Google 日历";
inline constexpr const char* kWindowIncompleteMiddle = "没有读取完整，暂不更新日程：";
}  // namespace errors

inline constexpr int kCalendarListPageSize = 250;
inline constexpr int kCalendarListMaxPages = 10;
inline constexpr int kEventsPageSize = 250;
inline constexpr int kEventsMaxPages = 20;
inline constexpr std::size_t kSeriesPerCalendar = 50;
inline constexpr std::size_t kSeriesWorkers = 6;

struct GoogleCalendarList {
  std::vector<RemoteCalendar> calendars;  // sorted by title (UTF-8 bytes, stable)
  std::optional<std::string> primary_id;
};

Result<GoogleCalendarList> google_list_calendars(const std::string& access_token, const GoogleEnv& env);

Result<CalendarWindowResult> google_events_window(const std::string& start, const std::string& end,
                                                  const std::vector<std::string>& calendar_ids,
                                                  const std::optional<std::string>& expected_account,
                                                  const GoogleEnv& env);

// The `google_events` command's body: the events when every calendar was
// read, else the combined failure.
Result<std::vector<RemoteEvent>> google_events(const std::string& start, const std::string& end,
                                               const std::vector<std::string>& calendar_ids,
                                               const std::optional<std::string>& expected_account,
                                               const GoogleEnv& env);

std::string combined_window_failure(const std::vector<CalendarWindowFailure>& failures);

}  // namespace zarp::calendar::google
