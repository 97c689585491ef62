// Request bodies of the CalDAV providers (calendar-query, iCloud multiget and
// PROPFINDs), the address of one event resource, and the iCloud address checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kIcloudBadEventAddress = "iCloud 返回了无效的日程地址";
// Our own refusal: an id that would name the collection itself, its parent,
// or a resource in another collection once it stands in an address.
inline constexpr std::string_view kCaldavUnsafeId = "日程编号不能是“.”或“..”，也不能包含“/”";
}  // namespace errors

// Whether an event or calendar id may stand as one path segment of a CalDAV
// address: not "." or "..", and no "/" in it (kCaldavUnsafeId otherwise).
// Percent-encoding alone is not enough: some servers decode "%2F" before
// they route a request.
Status caldav_check_path_segment(std::string_view id);

// Build settings: the iCloud domains (hosts equal to them or under them).
extern const std::string_view kIcloudDomain;
extern const std::string_view kIcloudChinaDomain;

// The calendar-query REPORT asking the server to expand series in the window.
std::string caldav_calendar_query_body(std::string_view start_stamp, std::string_view end_stamp);

// A calendar-multiget REPORT for the paths of the given absolute addresses.
Result<std::string> icloud_multiget_body(const std::vector<std::string>& event_addresses);

std::string icloud_ctag_propfind_body();
std::string icloud_calendars_propfind_body();
std::string icloud_principal_propfind_body();
std::string icloud_home_propfind_body();

// collection (trailing "/" removed) + "/" + percent-encoded name + ".ics";
// a name that caldav_check_path_segment refuses fails.
Result<std::string> icloud_event_url(std::string_view collection, std::string_view name);

// https, port 443, no credentials, host an iCloud domain or under one.
bool is_icloud_host(std::string_view address);
// The iCloud domain (kIcloudDomain or kIcloudChinaDomain) whose host the
// address is, for an address that passes is_icloud_host; nothing otherwise.
std::optional<std::string_view> icloud_domain_of(std::string_view address);
// An iCloud address on the calendar's origin strictly inside its path.
bool icloud_href_in_calendar(std::string_view calendar, std::string_view href);
// Equal paths once trailing "/" are removed (hosts not compared).
bool caldav_same_collection(std::string_view a, std::string_view b);

}  // namespace zarp::calendar
