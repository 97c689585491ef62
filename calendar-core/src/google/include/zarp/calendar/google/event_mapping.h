// Google Calendar events to the shared event model and back: the read
// mapping of fetched events, the JSON body of create and update requests,
// the request addresses and the OAuth scope checks. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/google/recurrence_lines.h"  // kGoogleSeriesInfoMissing
#include "zarp/calendar/google/wire_records.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kGoogleReadOnlyScope =
    "当前授权只能读取 Google 日历。请在连接里断开并重新连接，允许 Zarp Calendar 修改日程。";
// A calendar or event id that cannot be one path segment.
inline constexpr std::string_view kGoogleBadAddress = "无效的日程地址";
}  // namespace errors

// Appended with a meeting link to a description we write, cut off on reading.
inline constexpr std::string_view kMeetingLinkSeparator = "\n\n会议链接：";

// The palette colour of a Google event colour identifier ("1" to "11").
std::optional<std::string_view> google_palette_color(std::string_view color_id);

// Nothing when the event lacks a start or end (or a timed event lacks a
// date-time): such an event cannot be shown.
std::optional<RemoteEvent> google_event_to_remote(GEvent event, const RemoteCalendar& calendar);
// A page's events in order; cancelled and unshowable events dropped.
std::vector<RemoteEvent> google_events_to_remote(std::vector<GEvent> events, const RemoteCalendar& calendar);
// A single event's JSON value, mapped with the placeholder calendar.
Result<RemoteEvent> google_event_from_value(const Json& event, std::string_view calendar_id);
RemoteCalendar google_placeholder_calendar(std::string_view calendar_id);

// The create or update body; fails only through the repeat rule.
Result<Json> google_event_body(const CalendarEventInput& input);
// Input attendees take over the response of the cached event's attendee
// with the same email (ASCII case-insensitive).
void google_keep_response_status(std::optional<std::vector<EventAttendee>>& attendees,
                                 const std::optional<RemoteEvent>& existing);
// {"attendees": the event's attendees, or []}.
Json google_patch_attendees(const Json& event);

// The Calendar API base address of the build (no trailing "/").
std::string_view google_calendar_api_base();
// Bytes other than ASCII alphanumerics and "-._~" as %XX.
std::string encode_path_segment(std::string_view text);
// Ids become path segments only here: one that is empty, "." or ".." or
// holds "/" is refused with kGoogleBadAddress (zarp/calendar/text/path_segment.h).
Result<std::string> google_calendar_path(std::string_view calendar_id);
Result<std::string> google_event_path(std::string_view calendar_id, std::string_view event_id);
Result<std::string> google_event_url(std::string_view base, const std::optional<std::string>& event_id,
                                     bool send_updates);

// The default scope text: calendar list read access and event access.
std::string google_default_scope();
std::string google_requested_scope(const std::optional<std::string>& scope);
bool google_scopes_allow_write(std::string_view granted);
Status google_require_write_scope(std::string_view granted);

}  // namespace zarp::calendar
