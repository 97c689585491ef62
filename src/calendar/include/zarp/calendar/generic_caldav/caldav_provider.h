// The generic CalDAV provider: connect an account on any CalDAV server
// (discovery from the server address), list its calendars and fetch windows
// of their events into the event cache. CalDAV calendars are read-only here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/calendar/generic_caldav/caldav_connection.h"
#include "zarp/calendar/provider/provider_results.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kCaldavBadWindow = "日程时间范围不正确";
inline constexpr const char* kCaldavCalendarMissing = "CalDAV 日历已不存在或没有读取权限";
inline constexpr const char* kCaldavNoCalendars = "这个 CalDAV 账号没有可读取的日历";
}  // namespace errors

inline constexpr const char* kCaldavProvider = "caldav";

Result<std::vector<RemoteCalendar>> caldav_list_calendars(const CaldavConnection& connection);

struct CaldavWindowBounds {
  std::string start_stamp;
  std::string end_stamp;
  tz::Instant start;
  tz::Instant end;
};
Result<CaldavWindowBounds> caldav_window_bounds(std::string_view start, std::string_view end);

Result<CalendarWindowResult> caldav_events_window(std::string_view start, std::string_view end,
                                                  const std::vector<std::string>& calendar_ids,
                                                  const std::optional<std::string>& expected_account);

Result<CalendarConnection> caldav_connect_flow(std::string_view server, std::string_view username,
                                               std::string_view password);

}  // namespace zarp::calendar
