// Readers of iCloud multistatus replies: events with their integrity checks,
// series information of recurring events, per-resource properties, the
// calendar list and the resource listings the write layer uses.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/recurrence/rrule_lines.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kIcloudBadReply = "iCloud 返回了无效的日历响应";
inline constexpr std::string_view kIcloudIncompleteEvents = "iCloud 返回的日程不完整，请重新同步";
inline constexpr std::string_view kIcloudIncompleteCalendars = "iCloud 返回的日历列表不完整，请重新同步";
inline constexpr std::string_view kIcloudIndexUnreadable = "iCloud 日程查询解析失败";
inline constexpr std::string_view kIcloudListingUnreadable = "iCloud 日程列表解析失败";
inline constexpr std::string_view kIcloudOtherCalendar = "iCloud 返回了其他日历的地址";
inline constexpr std::string_view kIcloudIndexIncomplete = "iCloud 未能完整读取日程，暂不更新任务排期。";
}  // namespace errors

// Repeat rules of the masters of a calendar text, by UID (a later master
// with the same UID wins). Overrides and single events add nothing. Floating
// starts read in `floating_zone` (an IANA name), as the events themselves.
std::map<std::string, SeriesRepeat> ics_master_repeats(std::string_view text,
                                                       const std::optional<std::string>& floating_zone = std::nullopt);

// The events of a calendar-query reply for the calendar at `calendar_id` (its
// address). The calendar's own response without calendar data (iCloud
// answers it with a 404 calendar-data for an empty calendar) is passed over.
Result<std::vector<RemoteEvent>> icloud_parse_report(std::string_view reply, std::string_view calendar_id,
                                                     std::string_view calendar_title,
                                                     const std::optional<std::string>& floating_zone = std::nullopt);
std::vector<std::string> icloud_series_hrefs(std::string_view reply, std::string_view calendar);
std::map<std::string, SeriesRepeat> icloud_parse_series(std::string_view reply,
                                                        const std::optional<std::string>& floating_zone = std::nullopt);
void icloud_apply_series(std::vector<RemoteEvent>& events, const std::map<std::string, SeriesRepeat>& series);
std::optional<std::string> icloud_report_displayname(std::string_view reply);
std::map<std::string, std::string> caldav_property_map(std::string_view reply, std::string_view base,
                                                       std::string_view ns, std::string_view local);
std::map<std::string, std::string> icloud_calendar_colors(std::string_view reply, std::string_view base);
Result<std::vector<RemoteCalendar>> icloud_parse_calendars(std::string_view reply, std::string_view home);
std::optional<std::string> caldav_find_href_property(std::string_view reply, std::string_view ns,
                                                     std::string_view local);

struct IcloudUidIndex {
  std::map<std::string, std::string> by_uid;  // UID -> resource address
  std::set<std::string> addresses;
  bool complete = true;
};

struct IcloudListing {
  std::vector<std::string> addresses;  // reply order
  bool complete = true;
};

Result<IcloudUidIndex> icloud_uid_index(std::string_view reply, std::string_view calendar);
Result<IcloudListing> icloud_href_listing(std::string_view reply, std::string_view calendar);
// The value under the key; absent only when the listing was complete.
Result<std::optional<std::string>> icloud_index_lookup(const std::map<std::string, std::string>& index, bool complete,
                                                       std::string_view key);

}  // namespace zarp::calendar
