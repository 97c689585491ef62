// iCalendar DATE, DATE-TIME and DURATION values, and RFC 3339 date-times as
// the event model writes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/calendar/ical/ics_zones.h"
#include "zarp/calendar/ical/zone_time.h"

namespace zarp::calendar {

struct IcsTime {
  std::string text;  // YYYY-MM-DD, YYYY-MM-DDTHH:MM:SSZ, ...+hh:mm, or floating
  bool all_day = false;
  bool operator==(const IcsTime&) const = default;
};

// A DATE or DATE-TIME value with an optional TZID, read in the zone `zones`
// gives for it (IcsZones::reading_zone) with that zone's offset; without one
// the time stays floating. A wall time the zone passes twice names the
// earlier instant, one it skips takes the offset before the jump (RFC 5545
// 3.3.5): TZID=Europe/Berlin:20270328T023000 reads 2027-03-28T03:30:00+02:00.
std::optional<IcsTime> ics_read_time(std::string_view value, const std::optional<std::string>& zone,
                                     const IcsZones& zones);
// The same with IANA and Windows zone names only.
std::optional<IcsTime> ics_read_time(std::string_view value, const std::optional<std::string>& zone);
// ics_read_time(value, zone, zones) given zones.reading_zone(zone), for the
// values of one event that share a zone, so it is resolved once.
std::optional<IcsTime> ics_read_time_in(std::string_view value, const std::optional<IcsZone>& reading_zone);

// The instant a DATE-TIME value names, to the second, read as ics_read_time
// reads it. Nothing for a DATE or a time that stays floating. The text of
// ics_read_time writes the offset to the minute, which drops the seconds of a
// local-mean-time offset (Africa/Monrovia until 1972: -00:44:30); this keeps
// them.
std::optional<UtcSeconds> ics_exact_instant(std::string_view value, const std::optional<std::string>& zone,
                                            const IcsZones& zones = {});

struct IcsDuration {
  int64_t days = 0;
  int64_t seconds = 0;
  bool positive() const { return days > 0 || seconds > 0; }
  bool operator==(const IcsDuration&) const = default;
};

// A DURATION value ([+-]P, then nW nD, then T nH nM nS); nothing when it does
// not follow the grammar or a total leaves the 64-bit range.
std::optional<IcsDuration> ics_read_duration(std::string_view value);

// The end of an event that starts at `raw_start` (the DTSTART value as
// written; `start` is how it read) and lasts `duration`. All-day events last
// at least one day. Nothing when the duration is unusable (not positive for a
// timed event, or past the range of dates we write). Days move the wall time
// of the start's zone; a shifted wall time the zone skips reads as
// ics_read_time reads one.
std::optional<std::string> ics_end_after_duration(std::string_view raw_start, const IcsTime& start,
                                                  const std::optional<std::string>& zone, const IcsDuration& duration,
                                                  const IcsZones& zones = {});

// A DTEND read in the start's zone whose wall time is not before the start's
// but whose instant is: the start lies in a jump of the clock (02:30 to 03:00
// on a spring-forward day reads 03:30+02:00 to 03:00+02:00). The end then
// keeps the wall-clock length from the start (03:30 to 04:00 here); nothing
// when the end needs no mending.
std::optional<std::string> ics_end_after_gap_start(std::string_view raw_start, std::string_view raw_end,
                                                   const IcsTime& start, const IcsTime& end,
                                                   const std::optional<std::string>& zone, const IcsZones& zones);

struct Rfc3339 {
  UtcSeconds utc;
  int64_t nanos = 0;  // fraction of the second
  std::chrono::seconds offset{0};
};

// An RFC 3339 date-time with offset ("Z" or +hh:mm).
std::optional<Rfc3339> parse_rfc3339_offset(std::string_view text);

}  // namespace zarp::calendar
