// The Graph addresses the system builds, and the check of addresses it is
// about to request or that Graph and the audit log hand back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/text/url.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kOutlookBadUrl = "无效的 Outlook 地址";
inline constexpr std::string_view kOutlookUntrustedUrl = "Outlook 返回了不可信的地址";
inline constexpr std::string_view kOutlookBadRecord = "无效的 Outlook 操作记录";
inline constexpr std::string_view kOutlookBadId = "无效的 Outlook 标识";
inline constexpr std::string_view kOutlookMarkerConflict = "Outlook 日程标识冲突，请刷新后重试";
}  // namespace errors

// Every byte but A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex).
std::string graph_percent_encode(std::string_view text);

// Calendar and event ids become path segments only through these builders:
// an id that is empty, "." or ".." or holds "/" is refused with
// kOutlookBadId (see zarp/calendar/text/path_segment.h).

// base + "/me/calendars/<calendar>/events".
Result<std::string> outlook_url(std::string_view calendar_id);

// outlook_url + "/<event>".
Result<std::string> outlook_event_url(std::string_view calendar_id, std::string_view event_id);

// The calendar's occurrences in [start, end) ("calendarView"), markers
// expanded; start and end are percent-encoded query values.
Result<std::string> outlook_calendar_view_url(std::string_view calendar_id, std::string_view start,
                                              std::string_view end);

// The calendar's events carrying the marker with that value, markers expanded.
Result<std::string> outlook_marker_lookup_url(std::string_view calendar_id, std::string_view marker,
                                              std::string_view value);

// The address with the query that makes Graph return the five markers.
std::string outlook_restore_id_filter(std::string_view address);

// More than one event is a conflict; none is absent.
Result<std::optional<Json>> outlook_single_match(const std::vector<Json>& events);

// https, the Graph host exactly, no user name, password or port, path
// /v1.0/me or below it.
Result<Url> outlook_validate_url(std::string_view text);

// (calendar id, event id) of an address /v1.0/me/calendars/C/events/E.
Result<std::pair<std::string, std::string>> outlook_resource_from_record(std::string_view text);

}  // namespace zarp::calendar
