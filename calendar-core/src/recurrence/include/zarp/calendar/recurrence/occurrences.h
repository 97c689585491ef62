// The RRULE expansion facility: reads a DTSTART line followed by RRULE, RDATE
// and EXDATE lines (RFC 5545) and lists the occurrence instants between two
// inclusive bounds in ascending order, stopping at a limit.
//
// Our RRULE engine (rrule_engine.h) steps wall-clock times of the series
// zone; date/tz turns them into instants, so every part of the library treats
// daylight-saving changes alike: a wall time the clock skips is dropped (and,
// as RFC 5545 asks, not counted for COUNT), one it passes twice takes the
// earlier instant.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

struct OccurrenceList {
  std::vector<tz::UtcSeconds> instants;  // ascending, at most the limit
  bool stopped = false;                  // the limit (or a step bound of the facility) was reached
};

// `text`: "DTSTART:YYYYMMDDTHHMMSSZ" or "DTSTART;TZID=<zone>:YYYYMMDDTHHMMSS",
// then the recurrence lines, joined by LF. A text the facility cannot read
// fails (the failure text names the reason, for logs only).
Result<OccurrenceList> list_occurrences(std::string_view text, tz::UtcSeconds after, tz::UtcSeconds before,
                                        size_t limit);

}  // namespace zarp::calendar
