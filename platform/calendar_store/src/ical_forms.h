// The iCalendar texts that the store's records are read from and written
// as: repeat rules (RRULE values), DATE and DATE-TIME values with their
// zone, alarm triggers and source colours. Pure text work, tested without
// the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar_store::ical {

namespace errors {
// libical, under the store, keeps these in small fixed fields.
inline constexpr std::string_view kIntervalTooLarge = "The calendar store cannot keep a repeat interval above 32767.";
inline constexpr std::string_view kListTooLong = "The calendar store cannot keep that many entries in a repeat rule.";
inline constexpr std::string_view kBadWeekday = "The calendar store knows the weekdays 1 to 7 only.";
inline constexpr std::string_view kFrequencyUnknown = "The calendar store cannot make a repeat rule of that frequency.";
inline constexpr std::string_view kYearOutOfRange = "The calendar store keeps dates of the years 0000 to 9999 only.";
}  // namespace errors

// A repeat rule read from an RRULE value. `local` reads an UNTIL without
// zone. The rule carries the value as its own text.
StoreRule rule_from_rrule(std::string_view value, calendar::tz::Zone local);

// The RRULE value of a rule: a carried rule keeps its text, with the end
// replaced when it changed; another rule is written from its members.
Result<std::string> rrule_for(const StoreRule& rule, calendar::tz::Zone local);

// A DATE or DATE-TIME value and how it is to be written.
struct TimeValue {
  std::string value;                // 20260301, 20260301T093000 or 20260301T093000Z
  bool is_date = false;             // written with VALUE=DATE
  std::optional<std::string> tzid;  // a fixed-offset zone of our own (fixed_offset_tzid)
};
Result<TimeValue> time_value_for(const DateParts& parts);

// The date parts a value sets; a value in UTC ("Z") carries the offset 0.
// The offset of a value with a TZID is the caller's to find.
std::optional<DateParts> date_parts_from(std::string_view value);

// "UTC+08:00": the zone this code writes for a fixed offset, and its
// VTIMEZONE component.
std::string fixed_offset_tzid(int64_t offset_seconds);
std::optional<int64_t> fixed_offset_of(std::string_view tzid);
std::string fixed_offset_vtimezone(int64_t offset_seconds);

// An Olson name inside a TZID: libical's built-in zones carry a prefix.
std::string_view olson_name(std::string_view tzid);

// The instant of a TRIGGER value at a fixed time; none for a duration.
std::optional<calendar::tz::Instant> trigger_instant(std::string_view value);

// "YYYYMMDDTHHMMSSZ" of the instant cut to whole seconds.
std::string compact_utc(calendar::tz::Instant instant);

// A colour text as desktop settings write it: #rgb, #rrggbb, #rrrgggbbb,
// #rrrrggggbbbb, rgb(r,g,b) or rgba(r,g,b,a) with 0 to 255 components.
std::optional<Colour> colour_from_text(std::string_view text);

}  // namespace zarp::calendar_store::ical
