// Connecting a Microsoft account to the Outlook provider: OAuth 2.0
// authorization code with PKCE (S256) in the user's browser, the redirect to
// "http://localhost:<port>/" received on 127.0.0.1 and ::1 (one port), the
// code exchanged for tokens, the account's name and calendars read, the new
// credential stored under the authorisation generation taken at the start.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/calendar/outlook/outlook_credential.h"
#include "zarp/calendar/provider/provider_results.h"
#include "zarp/oauth/browser.h"

namespace zarp::calendar::outlook {

namespace errors {
inline constexpr const char* kClientUnconfigured =
    "这个版本没有编入 Microsoft 客户端。请在构建配置中设置 DESKTOP_OUTLOOK_OAUTH_CLIENT_ID 后重新编译。";
inline constexpr const char* kCannotOpenPort = "无法打开本地授权回调端口";
inline constexpr const char* kCannotOpenIpv6Port = "无法打开本地 IPv6 授权回调端口";
inline constexpr const char* kNoSharedPort = "无法分配本地授权回调端口，请重新连接";
inline constexpr const char* kSignInTimedOut = "Outlook 登录超时，请回到应用重新点击连接，不要刷新旧的回调页面";
inline constexpr const char* kCallbackFailed = "本地授权回调失败";
inline constexpr const char* kBadCallback = "无效的授权回调";
inline constexpr const char* kSignInRefused = "Microsoft 登录已取消或未获授权";
}  // namespace errors

// Sends one progress step (a JSON string) to the front end; a failure drops
// the channel and no later step is sent.
using ProgressSink = std::function<Status(const std::string& step_json)>;

struct OutlookConnectRequest {
  std::optional<std::string> locale;
  std::optional<std::string> theme;
  // Steps "browser_opened", "authorization_returned", "credentials_verified",
  // "calendars_loaded". May be empty.
  ProgressSink on_progress;
  // The shell's link opener; xdg-open when it fails.
  oauth::BrowserOpener shell_opener;
  // From the moment the browser was opened.
  std::chrono::milliseconds sign_in_time{std::chrono::seconds(600)};
};

// The account, its calendars and canWrite (the grant holds Calendars.ReadWrite).
Result<CalendarConnection> outlook_connect_task(const OutlookConnectRequest& request, const OutlookEnv& env);

// The consent page address with its query in the fixed order.
std::string outlook_authorization_address(const std::string& client_id, const std::string& redirect_uri,
                                          const std::string& challenge, const std::string& state);

// Stores a new sign-in when the generation is still the connect's ticket
// (kAuthChanged otherwise), raising it once more.
Status outlook_save_connected_credential(uint64_t generation, const OutlookCredential& credential,
                                         const OutlookEnv& env);

}  // namespace zarp::calendar::outlook
