// The iCloud calendar provider: connect an Apple ID with an app-specific
// password (CalDAV discovery from the well-known address), report the
// connection, list calendars and fetch windows of events into the event
// cache, with a memo of unchanged calendars (collection tags) and colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/calendar/provider/provider_results.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kIcloudBadCalendarAddress = "无效的 iCloud 日历地址";
inline constexpr const char* kIcloudNeedEmail = "Apple ID 需要是邮箱地址";
inline constexpr const char* kIcloudBadPassword = "应用专用密码看起来不对";
inline constexpr const char* kIcloudNoPrincipal = "iCloud 没有返回账号地址";
inline constexpr const char* kIcloudNoHome = "iCloud 没有返回日历地址";
inline constexpr const char* kIcloudNoCalendars = "这个 iCloud 账号里没有日历";
inline constexpr const char* kIcloudSaveFailed = "无法保存 iCloud 登录";
}  // namespace errors

inline constexpr const char* kIcloudProvider = "apple";
inline constexpr const char* kIcloudFallbackTitle = "iCloud";
inline constexpr size_t kIcloudMultigetSlice = 100;

struct IcloudStatus {
  std::optional<std::string> account;
  bool available = true;
  bool authorized = false;
  bool denied = false;
};

// White space and the dashes U+002D, U+2010, U+2011, U+2013, U+2014 removed.
std::string normalize_app_password(std::string_view password);

Result<std::vector<RemoteCalendar>> icloud_list_calendars(std::string_view apple_id, std::string_view password,
                                                          std::string_view home);
Result<CalendarWindowResult> icloud_events_window(std::string_view start, std::string_view end,
                                                  const std::vector<std::string>& calendar_ids,
                                                  const std::optional<std::string>& expected_account);
Result<IcloudStatus> icloud_status();
Result<CalendarConnection> icloud_connect(std::string_view apple_id, std::string_view password);
Status icloud_save_login(uint64_t generation, const credentials::ICloudLogin& login);

// The stored login (legacy file moved into the store), checked by the
// account guard of an audited write.
Result<credentials::ICloudLogin> icloud_load_login();

}  // namespace zarp::calendar
