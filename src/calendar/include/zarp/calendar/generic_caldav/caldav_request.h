// One CalDAV request of the generic provider: Basic credentials, redirects
// followed here and only on the server's own origin, success only as 207
// Multi-Status with a UTF-8 body of at most 8 MiB.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/calendar/generic_caldav/caldav_connection.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kCaldavUnreachable = "无法连接 CalDAV，请检查服务器地址和网络";
inline constexpr const char* kCaldavLoginFailed = "CalDAV 登录失败，请检查用户名、密码和读取权限";
// "CalDAV 请求失败（HTTP 500）"
inline constexpr const char* kCaldavStatusPrefix = "CalDAV 请求失败（HTTP ";
inline constexpr const char* kCaldavRedirectWithoutTarget = "CalDAV 重定向没有目标";
inline constexpr const char* kCaldavTooManyRedirects = "CalDAV 重定向次数过多";
inline constexpr const char* kCaldavReplyUnreadable = "无法读取 CalDAV 响应";
inline constexpr const char* kCaldavReplyTooLarge = "CalDAV 响应过大，请缩小日历范围";
}  // namespace errors

inline constexpr size_t kCaldavMaxReplyBytes = 8 * 1024 * 1024;
inline constexpr int kCaldavMaxRequests = 5;
inline constexpr std::string_view kCaldavUserAgent = "ZarpCalendar/CalDAV";

// PROPFIND body asking for the principal, the calendar home, the resource
// type and the display name.
std::string caldav_discovery_body();
// PROPFIND body of a calendar home listing.
std::string caldav_calendar_list_body();

Result<std::string> caldav_request(const CaldavConnection& connection, std::string_view address,
                                   std::string_view method, int depth, std::string_view body);

}  // namespace zarp::calendar
