// One request of the iCloud provider: Basic credentials, iCloud addresses
// only (redirects included), redirects followed here. The credentials follow
// a redirect to a partition host of the same iCloud domain (https) and to
// nothing else.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/net/http.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kIcloudUnsafeAddress = "iCloud 返回了不安全的日历地址";
inline constexpr const char* kIcloudUnreachable = "连不上 iCloud";
inline constexpr const char* kIcloudLoginRefused = "iCloud 拒绝了这次登录。请确认 Apple ID 和应用专用密码。";
// "iCloud 没有返回日历（HTTP 500）" with "：" and an excerpt when the body has text.
inline constexpr const char* kIcloudStatusPrefix = "iCloud 没有返回日历（HTTP ";
inline constexpr const char* kIcloudRedirectWithoutTarget = "iCloud 重定向没有目标";
inline constexpr const char* kIcloudTooManyRedirects = "iCloud 重定向太多次";
inline constexpr const char* kIcloudReplyUnreadable = "iCloud 的回复读不出来";
}  // namespace errors

inline constexpr int kIcloudMaxRequests = 5;
inline constexpr std::string_view kIcloudUserAgent = "Mac OS X/10.15.7 (19H15) CalendarAgent/930";

// The user-facing text of a transport failure or of a reply with status 400
// and above.
std::string icloud_error_message(const net::Outcome& outcome);

Result<std::string> icloud_request(std::string_view apple_id, std::string_view password, std::string_view address,
                                   std::string_view method, int depth, std::string_view body);

}  // namespace zarp::calendar
