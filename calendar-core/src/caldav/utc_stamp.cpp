/*
 * Turns an RFC 3339 instant or a plain date, such as 2024-03-01 into 20240301T000000Z, into a
 * compact UTC stamp.
 */
#include "zarp/calendar/caldav/utc_stamp.h"

#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

Result<std::string> caldav_utc_stamp(std::string_view bound) {
  if (auto instant = tz::parse_rfc3339(bound)) return tz::format_compact_utc(instant->seconds);
  if (auto day = tz::parse_date(bound)) return tz::format_compact_date(*day) + "T000000Z";
  return fail(std::string(errors::kCaldavBadDateRange));
}

}  // namespace zarp::calendar
