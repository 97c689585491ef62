// How the recurrence suites write instants: compact local texts read as
// UTC ("20240310T020000"), RFC 3339 texts, and an answer's instants as
// compact UTC texts ("20240310T020000Z").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/calendar/recurrence/occurrences.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

inline tz::UtcSeconds utc(std::string_view compact) {
  return tz::UtcSeconds{tz::parse_compact_local(compact).value().time_since_epoch()};
}

inline tz::Instant at(std::string_view rfc3339) { return tz::parse_rfc3339(rfc3339).value(); }

inline std::vector<std::string> texts(const OccurrenceList& list) {
  std::vector<std::string> out;
  for (tz::UtcSeconds t : list.instants) out.push_back(tz::format_compact_utc(t));
  return out;
}

}  // namespace zarp::calendar
