// The instant and clock-time texts that the reminders and the calendar
// bridge read and write, over the calendar library's zone layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar::reminders {

// An RFC 3339 date-time as chrono reads it (tz::kChronoRfc3339).
std::optional<tz::Instant> read_instant_text(std::string_view text);

// The clock time written in an RFC 3339 text, and its offset. A leap second
// reads as second 59 with a nanosecond of 1,000,000,000 or more.
struct ClockText {
  date::sys_days day;
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  int64_t nanosecond = 0;
  std::chrono::seconds offset{0};
};
std::optional<ClockText> read_clock_text(std::string_view text);

// Rounded to whole milliseconds, halves away from zero.
tz::Instant round_to_milliseconds(tz::Instant instant);
// Cut to whole milliseconds or seconds, toward zero.
tz::Instant cut_to_milliseconds(tz::Instant instant);
tz::Instant cut_to_seconds(tz::Instant instant);

// Whether the instant falls in the years 0000 to 9999 that the texts write.
bool in_text_range(tz::Instant instant);

// "YYYY-MM-DDTHH:MM:SS", a fraction of 3, 6 or 9 digits when `fraction` is
// not 0, then the offset as +hh:mm. An offset with seconds is cut to whole
// minutes and the clock time shown at that offset, so that the text names
// the instant exactly.
std::string clock_text_at_offset(tz::UtcSeconds instant, uint32_t fraction, std::chrono::seconds offset);

}  // namespace zarp::calendar::reminders
