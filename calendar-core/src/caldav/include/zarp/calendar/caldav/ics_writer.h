// Writing iCalendar for changes to calendar resources: a new VCALENDAR for a
// new event, and line-by-line edits of a stored resource (the event, one
// occurrence of a series, the whole series, deleting one occurrence) that keep
// every line they have no reason to touch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/ical/resource_items.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kIcsBadEventTime = "无效的日程时间";
inline constexpr std::string_view kIcsPickScope = "重复日程请选择修改这一次或整个系列。";
inline constexpr std::string_view kIcsNoFollowing = "Apple 重复日程暂不支持修改「此次及以后」，请选择仅此日程或全部。";
inline constexpr std::string_view kIcsMasterWithoutStart = "iCloud 重复日程缺少开始时间";
inline constexpr std::string_view kIcsSeriesHasExceptions =
    "这个重复日程有单独修改或删除过的日期，整个系列的时间请在 Apple 日历中修改。";
// Our own refusal: a value that would carry a control character into a
// content line (and so could start a line of its own).
inline constexpr std::string_view kIcsControlCharacter = "日程内容包含无法写入日历的控制字符";
}  // namespace errors

inline constexpr std::string_view kIcsProductId = "-//Zarp Calendar//Calendar//EN";

// The VEVENT property lines for an input (SUMMARY, DTSTART, DTEND, DTSTAMP,
// RRULE, private ids, LOCATION, URL, DESCRIPTION, ATTENDEE).
Result<std::vector<std::string>> ics_event_lines(const CalendarEventInput& input, tz::UtcSeconds now);

// A complete VCALENDAR holding one new event.
Result<std::string> ics_new_calendar(std::string_view uid, const CalendarEventInput& input, tz::UtcSeconds now);

// The lines of `text` with every VEVENT in it rewritten for the input.
Result<std::vector<std::string>> ics_rewrite_event_lines(std::string_view text, const CalendarEventInput& input,
                                                         tz::UtcSeconds now);

// The new text of a stored (unfolded) resource for a changed event.
Result<std::string> ics_update_event(std::string_view unfolded, const CalendarEventInput& input, tz::UtcSeconds now);

// The new text of a stored (unfolded) resource without one occurrence.
Result<std::string> ics_delete_occurrence(std::string_view unfolded, std::string_view occurrence_start);

}  // namespace zarp::calendar
