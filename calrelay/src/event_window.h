// "events": the events of one time window from chosen calendars, as the
// event records every calendar provider of the system produces. Read only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calrelay {

inline constexpr size_t kMaxWindowEvents = 800;
inline constexpr std::string_view kUntitled = "（无标题）";
inline constexpr std::string_view kDefaultCalendarTitle = "Apple 日历";

// An RFC 3339 date-time ("T", "t" or a space; "Z", "z" or an offset) to
// the millisecond, or "无法解析日期 " followed by the text as received.
Result<calendar::tz::Instant> parse_request_instant(std::string_view text);

// The date, or the date and time with the zone's offset, of an instant in
// `zone` (the computer's zone for the command).
std::string local_date_text(calendar::tz::Instant instant, calendar::tz::Zone zone);
std::string local_date_time_text(calendar::tz::Instant instant, calendar::tz::Zone zone);

// Request members `start`, `end`, `calendarIds`.
Result<Json> read_event_window(const calendar_store::CalendarStore& store, const Json& request,
                               calendar::tz::Zone zone);

}  // namespace zarp::calrelay
