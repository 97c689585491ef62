// Replies of generic CalDAV servers (multistatus) and the checks of the
// addresses that discovery and the user hand to the CalDAV provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/text/url.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kCaldavNotMultistatus = "CalDAV 服务器没有返回有效的日历数据";
inline constexpr std::string_view kCaldavIncompleteEvents = "CalDAV 返回的日程不完整，请重新同步";
inline constexpr std::string_view kCaldavBadAddress = "CalDAV 返回了无效地址";
inline constexpr std::string_view kCaldavOtherServer = "CalDAV 返回了其他服务器地址，请使用最终服务器地址重新连接";
inline constexpr std::string_view kCaldavNeedHttps = "请填写有效的 HTTPS CalDAV 地址";
inline constexpr std::string_view kCaldavBadLogin = "请填写有效的 CalDAV 用户名和密码";
}  // namespace errors

struct CaldavCalendarRef {
  std::string id;
  std::string title;
  std::optional<std::string> color;
};

struct CaldavWindow {
  tz::Instant start;
  tz::Instant end;
};

// The document, when the text is XML whose root is DAV multistatus.
Result<XmlDocument> caldav_parse_multistatus(std::string_view reply);

// The trimmed href inside the first successful property of that name.
Result<std::optional<std::string>> caldav_property_href(std::string_view reply, std::string_view ns,
                                                        std::string_view local);

// The events of a calendar-query or calendar-multiget reply. Floating times
// read in `floating_zone` (an IANA name: the zone the person sees the
// calendar in); the calendar's own response without calendar data is
// passed over.
Result<std::vector<RemoteEvent>> caldav_events_from_report(
    std::string_view reply, const CaldavCalendarRef& calendar, const CaldavWindow& window,
    const std::optional<std::string>& floating_zone = std::nullopt);

// A response of a report reply that names the collection itself (its href
// resolved against `collection`, the collection's address), carries no
// calendar data and reports nothing but 2xx or 404.
bool is_collection_own_response(pugi::xml_node response, std::string_view collection);

// The event calendars of a depth-1 PROPFIND of a calendar home, by title.
Result<std::vector<RemoteCalendar>> caldav_calendar_list(std::string_view reply, std::string_view server,
                                                         std::string_view asked);

// An https URL with a host and no credentials, query or fragment.
Result<Url> caldav_server_url(std::string_view text);

// The trimmed user name when both fit the limits.
Result<std::string> caldav_check_login(std::string_view user, std::string_view password);

// An href joined to `base`, checked to stay on the server's origin.
Result<Url> caldav_resolve_server_href(std::string_view server, std::string_view base, std::string_view href);

struct CaldavDiscovery {
  enum class Kind { calendar_home, principal };
  Kind kind = Kind::calendar_home;
  std::string address;
  bool server_lists_calendars = false;
};

Result<CaldavDiscovery> caldav_discover_step(std::string_view server, std::string_view reply);
Result<std::string> caldav_home_from_principal(std::string_view server, std::string_view principal,
                                               std::string_view reply);

// Plain-text join used for iCloud replies: absolute hrefs unchanged, "/path"
// on the base's scheme and authority, anything else beside the base's last "/".
std::string caldav_resolve_href(std::string_view base, std::string_view href);

}  // namespace zarp::calendar
