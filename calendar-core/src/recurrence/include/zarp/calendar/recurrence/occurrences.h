// The RRULE expansion facility: reads a DTSTART line followed by RRULE, RDATE
// and EXDATE lines (RFC 5545) and lists the occurrence instants between two
// inclusive bounds in ascending order, stopping at a limit.
//
// Our RRULE engine (rrule_engine.h) steps wall-clock times of the series
// zone, which turns them into instants as RFC 5545 (3.3.5, 3.3.10) reads
// DATE-TIME values: a wall time the clock skips is kept with the offset in
// force before the jump (and counts for COUNT), one it passes twice takes the
// earlier instant.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

struct OccurrenceList {
  std::vector<tz::UtcSeconds> instants;  // ascending, at most the limit
  bool stopped = false;                  // the limit (or a step bound of the facility) was reached
};

// The zone a TZID names; nothing for a name it does not know.
using ZoneLookup = std::function<std::optional<tz::WallZone>(std::string_view tzid)>;

// `text`: "DTSTART:YYYYMMDDTHHMMSSZ" or "DTSTART;TZID=<zone>:YYYYMMDDTHHMMSS",
// then the recurrence lines, joined by LF. TZIDs (of DTSTART, RDATE and
// EXDATE) go through `lookup`, or name IANA zones when it is empty. A text
// the facility cannot read fails (the failure text names the reason, for
// logs only).
Result<OccurrenceList> list_occurrences(std::string_view text, tz::UtcSeconds after, tz::UtcSeconds before,
                                        size_t limit, const ZoneLookup& lookup = {});

}  // namespace zarp::calendar
