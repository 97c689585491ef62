// Single event resources of iCloud calendars: a plain read of a resource
// whose address is known, and the lookup of the resource that holds a UID in
// a calendar: first the resource named after the UID (the name this system
// gives the resources it creates), then, when the caller allows it, an index
// of the whole calendar (UID -> resource) built with CalDAV requests and kept
// while the calendar's collection tag (getctag) is unchanged (the write
// memos of icloud_memos.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kIcloudBadEventUrl = "无效的 iCloud 日程地址";
// Followed by the status and "）".
inline constexpr const char* kIcloudEventReadStatus = "iCloud 日程读取失败（HTTP ";
inline constexpr const char* kIcloudEventReadFailed = "iCloud 日程读取失败";
inline constexpr const char* kIcloudNoEventVersion = "iCloud 未返回日程版本";
inline constexpr const char* kIcloudNameTaken = "iCloud 中已有同名的其他日程文件，无法创建这个日程";
inline constexpr const char* kIcloudEventJustChanged = "iCloud 日程刚刚发生变化，请稍后重试";
}  // namespace errors

inline constexpr size_t kIcloudIndexCacheLimit = 32;
inline constexpr std::chrono::seconds kIcloudIndexRetryAfter{30};

struct IcloudEventResource {
  std::string href;  // the address that answered
  std::string etag;  // the ETag header as received
  std::string data;  // the iCalendar text
};

// Null when the resource does not exist, else {"etag", "data"}. Only a 2xx
// reply is a resource.
Result<Json> icloud_get_event_resource(const credentials::ICloudLogin& login, std::string_view url);

// The resource of `uid` in the calendar, or none. `search` lets the lookup go
// beyond the resource named after the UID.
Result<std::optional<IcloudEventResource>> icloud_locate_event(const credentials::ICloudLogin& login,
                                                               std::string_view calendar_url, std::string_view uid,
                                                               bool search);

// The event with the colour the calendar fetch remembered for its calendar.
RemoteEvent apply_calendar_colour(std::string_view account, RemoteEvent event);

}  // namespace zarp::calendar
