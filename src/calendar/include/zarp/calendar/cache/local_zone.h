// The computer's own time zone, in which the cache reads dates and date-times
// that carry no offset.
#pragma once

#include <string>

#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

// The zone named by TZ when it names one (a leading ':' ignored), else the
// system's configured zone, else UTC. Looked up again only when TZ changes.
tz::Zone computer_time_zone();

// The IANA name of computer_time_zone(): the zone the person sees calendars
// in, and so the zone floating iCalendar times are read in.
std::string computer_time_zone_name();

}  // namespace zarp::calendar
