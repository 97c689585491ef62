// The time-zone questions the iCalendar code asks, in the shape it asks them
// (an instant together with the offset in force), answered by the calendar
// library's zone layer (tz/zones.h). Plus the fixed text forms of iCalendar.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::calendar {

using LocalSeconds = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;  // wall clock, no zone
using UtcSeconds = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;

// True when the IANA database knows the name (links included).
bool zone_known(std::string_view zone);

struct ZonedInstant {
  UtcSeconds utc;
  std::chrono::seconds offset;
};

// The instant a local time names in a zone: the earlier one when the clock
// turned back over it, nothing when the clock jumped over it or the zone is
// unknown.
std::optional<ZonedInstant> zone_local_to_instant(std::string_view zone, LocalSeconds local);

// The zone's offset at an instant (the zone must be known; 0 otherwise).
std::chrono::seconds zone_offset_at(std::string_view zone, UtcSeconds instant);

// Reads YYYYMMDDHHMMSS from 14 digits; nothing when not a valid date-time.
std::optional<LocalSeconds> read_compact_date_time(std::string_view digits14);

// Reads YYYYMMDD from 8 digits; nothing when not a valid date.
std::optional<std::chrono::sys_days> read_compact_date(std::string_view digits8);

// True when the time falls in years 0000 to 9999, the range our texts write.
bool in_writable_range(LocalSeconds time);

std::string format_date(std::chrono::sys_days day);                           // YYYY-MM-DD
std::string format_local_date_time(LocalSeconds time);                        // YYYY-MM-DDTHH:MM:SS
std::string format_utc_date_time(LocalSeconds time);                          // YYYY-MM-DDTHH:MM:SSZ
std::string format_compact_date_time(LocalSeconds time);                      // YYYYMMDDTHHMMSS
std::string format_offset(std::chrono::seconds offset);                       // +hh:mm / -hh:mm
std::string format_with_offset(UtcSeconds utc, std::chrono::seconds offset);  // RFC 3339

}  // namespace zarp::calendar
