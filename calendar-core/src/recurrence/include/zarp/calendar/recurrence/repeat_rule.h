// Checking the repeat rule of an event write against the event's own start
// date and zone, and its RRULE text. Every failure is the one text below,
// also when the cause is the start time or the zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kInvalidRepeatRule = "自定义重复规则无效，请检查间隔、星期和结束条件";
}  // namespace errors

// The day codes by weekday number (0 = Sunday).
inline constexpr std::string_view kDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// `timeZone`, or "UTC" when absent; an unknown name fails.
Result<tz::Zone> input_time_zone(const CalendarEventInput& input);

// The local date of `start`: the date itself for an all-day event, else the
// RFC 3339 instant taken in the input's zone.
Result<date::sys_days> repeat_start_date(const CalendarEventInput& input);

// No rule (absent or "none"), or the checked rule. Text rules become
// {text, 1, [weekday of start], never}; weekdays keep the input's order.
Result<std::optional<CustomRepeat>> normalize_repeat(const CalendarEventInput& input);

// "RRULE:FREQ=...;INTERVAL=n;WKST=MO[;BYDAY=..][;COUNT=n|;UNTIL=..]" without
// line end, or nothing when the event does not repeat.
Result<std::optional<std::string>> repeat_to_rrule(const CalendarEventInput& input);

}  // namespace zarp::calendar
