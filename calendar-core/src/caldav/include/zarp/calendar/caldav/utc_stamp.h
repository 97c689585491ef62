// The CalDAV UTC form of a time (YYYYMMDDTHHMMSSZ), used by window bounds of
// REPORT bodies and by the DTSTART/DTEND lines we write.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kCaldavBadDateRange = "日期范围无效";
}  // namespace errors

// An RFC 3339 date-time converted to UTC, or a "YYYY-MM-DD" date at midnight
// UTC; anything else fails. The text is not trimmed.
Result<std::string> caldav_utc_stamp(std::string_view bound);

}  // namespace zarp::calendar
