// Reading Microsoft Graph events and calendars into the event model, and the
// program's own markers on Graph events (single-value extended properties).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kOutlookMissingId = "Outlook 日程缺少标识";
inline constexpr std::string_view kCalendarMissingId = "日历缺少标识";
inline constexpr std::string_view kMicrosoftAccountUnreadable = "无法读取 Microsoft 账户";
}  // namespace errors

// The five marker names, in the order every marker list uses.
inline constexpr std::string_view kMarkerTaskId = "ZarpTaskId";
inline constexpr std::string_view kMarkerBlockId = "ZarpBlockId";
inline constexpr std::string_view kMarkerCreateId = "ZarpCreateId";
inline constexpr std::string_view kMarkerRestoreId = "ZarpRestoreId";
inline constexpr std::string_view kMarkerMeetingLink = "ZarpMeetingLink";
inline constexpr std::string_view kOutlookMarkers[5] = {kMarkerTaskId, kMarkerBlockId, kMarkerCreateId,
                                                        kMarkerRestoreId, kMarkerMeetingLink};

inline constexpr std::string_view kOutlookCalendarTitle = "Outlook";
inline constexpr std::string_view kOutlookCalendarColor = "#0078d4";
inline constexpr std::string_view kOutlookWriteScope = "Calendars.ReadWrite";

// The extended property identifier of a marker (fixed property set GUID).
std::string outlook_marker_id(std::string_view marker);

std::optional<std::string> outlook_marker_value(const Json& event, std::string_view marker);

// Attendees without an address are skipped; `self` compares with the account
// ignoring ASCII case.
std::optional<EventAttendee> outlook_attendee_from_graph(const Json& attendee, std::string_view account);
std::vector<EventAttendee> outlook_attendees_from_graph(const Json* attendees, std::string_view account);

// The plain-text description of a Graph event: the meeting-aware body text,
// else the body converted from HTML (or as it is), else absent.
std::optional<std::string> outlook_description(const Json& event);

// `etag`, else `@odata.etag`.
std::optional<std::string> outlook_etag(const Json& event);

// The value with an object's "@odata.etag" (any JSON value) copied into
// "etag"; anything else unchanged.
Json outlook_copy_etag(Json value);

Result<RemoteEvent> outlook_event_from_graph(const Json& event, const RemoteCalendar& calendar,
                                             std::string_view account);

// A page's `value` array: cancelled events skipped, the first failure ends it.
Result<std::vector<RemoteEvent>> outlook_events_from_graph(const Json& items, const RemoteCalendar& calendar,
                                                           std::string_view account);

Result<RemoteCalendar> outlook_calendar_from_graph(const Json& item, std::string_view source,
                                                   std::string_view granted_scopes);

// The list split at white space holds the scope, bare or prefixed with the
// Graph resource address, ignoring ASCII case.
bool scope_list_contains(std::string_view scopes, std::string_view scope);
bool outlook_can_write_calendars(std::string_view granted_scopes);
// Calendars.ReadWrite or Calendars.Read.
bool outlook_scope_can_read(std::string_view granted_scopes);
inline constexpr std::string_view kOutlookReadScope = "Calendars.Read";

// The signed-in user's label: mail, else user principal name, else id.
Result<std::string> outlook_account_label(const Json& user);

}  // namespace zarp::calendar
