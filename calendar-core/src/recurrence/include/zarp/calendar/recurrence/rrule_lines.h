// Reading iCalendar recurrence lines back into the model's repeat rule, and
// the small VEVENT-block helpers that find those lines. Nothing here fails:
// lines the model cannot express exactly give no rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/calendar/model/event.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

struct SeriesRepeat {
  std::optional<RepeatRule> repeat;
  bool has_exdate = false;  // the series has exceptions the rule cannot show

  bool operator==(const SeriesRepeat&) const = default;
};

// The first line that begins with `name` followed by ':' or ';' (case-sensitive).
std::optional<std::string_view> find_property_line(std::string_view block, std::string_view name);

// Some line's name (before the first ';' or ':') is exactly RRULE, RDATE or EXDATE.
bool block_has_recurrence(std::string_view block);

// The line's name, ASCII upper-cased, is RRULE, RDATE, EXDATE or EXRULE.
bool is_recurrence_property(std::string_view line);

// The rule of a series from its recurrence lines; `time_zone` absent means UTC.
SeriesRepeat repeat_from_rrule_lines(const std::vector<std::string>& lines, std::string_view start, bool all_day,
                                     const std::optional<std::string>& time_zone);

// repeat_from_rrule_lines over the block's recurrence lines with the event's
// start, all-day flag and zone.
SeriesRepeat event_repeat_from_block(std::string_view block, const RemoteEvent& event);

// The last local date on which an occurrence may fall for an UNTIL value,
// given the series' start date and local start time (seconds since midnight).
std::optional<date::sys_days> rrule_until_date(std::string_view until, date::sys_days start_date,
                                               std::chrono::seconds start_time, bool all_day, tz::Zone zone);

// The plain text form ("day", "week", ...) when the rule is every 1 unit,
// never ending and, for weeks, only on the start's weekday; else a
// CustomRepeat; nothing when a bound is broken.
std::optional<RepeatRule> assemble_repeat_rule(std::string_view frequency, uint32_t interval,
                                               std::vector<uint32_t> weekdays, RepeatEnd end,
                                               date::sys_days start_date);

// The lines of one event block, split at LF with a trailing CR removed; a
// final line without LF is kept, and so is the empty text after a last LF.
std::vector<std::string_view> block_lines(std::string_view block);

}  // namespace zarp::calendar
