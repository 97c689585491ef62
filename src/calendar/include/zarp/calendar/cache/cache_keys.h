// The keys of the event cache: account keys, row identifiers and the
// millisecond instants stored beside each event's start and end texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::calendar {

inline constexpr std::string_view kCaldavKeyPrefix = "caldav:v2:";

// A CalDAV label ("user @ server") keeps its case under the "caldav:v2:"
// prefix; any other name is its normalised account key. Idempotent.
std::string cache_account_key(std::string_view account);

// The JSON array [account key, event id]: one row per event and account.
std::string cache_row_id(std::string_view account, std::string_view event_id);

// Milliseconds since 1970 of an RFC 3339 date-time with offset, of a
// "YYYY-MM-DD" date (local midnight) or of a local date-time without offset;
// nothing when the text does not read, or when a local time is skipped or
// repeated by a daylight-saving change.
std::optional<int64_t> cache_time_ms(std::string_view text);

}  // namespace zarp::calendar
