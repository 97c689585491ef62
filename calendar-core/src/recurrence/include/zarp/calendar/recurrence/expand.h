// Turning an iCalendar text (a CalDAV calendar-data reply, a subscription
// feed) into the flat events that overlap one window: single events as they
// are, each recurring series as its occurrences, overrides in place of the
// occurrences they replace, cancelled events left out. Every failure is one
// whole-call message; the caller then keeps the events it had cached.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kIcsIncomplete = "日历返回的日程不完整，已保留现有日程";
inline constexpr std::string_view kIcsUnrecognised = "日历返回了无法识别的日程，已保留现有日程";
inline constexpr std::string_view kIcsTime = "日历返回的日程时间无效，已保留现有日程";
inline constexpr std::string_view kIcsUnsupported = "日历使用了不支持的时区或重复规则，已保留现有日程";
inline constexpr std::string_view kIcsCap = "重复日程超过安全展开上限，请缩小查看范围";
}  // namespace errors

// Occurrences listed per series and call at most.
inline constexpr size_t kExpansionCap = 10000;

// `window_start` before `window_end`; ids are provider:calendarId:eventId:start.
// TZIDs resolve as IcsZones does (IANA, Windows, the text's own VTIMEZONEs);
// floating times read in `floating_zone` (an IANA name, the zone the person
// sees the calendar in) and fail with kIcsTime without one.
Result<std::vector<RemoteEvent>> expand_ics_events(std::string_view text, tz::Instant window_start,
                                                   tz::Instant window_end, std::string_view calendar_id,
                                                   std::string_view calendar_title, std::string_view provider,
                                                   const std::optional<std::string>& floating_zone = std::nullopt);

// A 10-character text is a date at 00:00 UTC; anything else must be RFC 3339
// with offset. Fails with kIcsTime.
Result<tz::Instant> parse_event_instant(std::string_view text);

// For an all-day series, "NAME;VALUE=DATE:d1,d2" becomes "NAME:d1T000000Z,d2T000000Z"
// so the dates meet occurrences expanded from 00:00 UTC, and a date written
// with the "Z" of a date-time ("RDATE:20131210Z", as Google's export has it)
// is that date, "20131210T000000Z". Timed series: unchanged.
std::vector<std::string> rewrite_date_lists(const std::vector<std::string>& lines, bool all_day);

}  // namespace zarp::calendar
