// Connecting a Google Calendar account: OAuth 2.0 authorization code with
// PKCE (S256) for an installed application, the browser's redirect received
// by a one-shot listener on 127.0.0.1, the code exchanged for tokens, the
// calendars listed with the new token, the token record stored.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/provider/provider_results.h"
#include "zarp/oauth/browser.h"
#include "zarp/oauth/loopback_listener.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr const char* kClientUnconfigured =
    "这个版本没有编入 Google 客户端。请在构建配置中设置 DESKTOP_GOOGLE_OAUTH_CLIENT_ID、"
    "DESKTOP_GOOGLE_OAUTH_CLIENT_SECRET，并确认 DESKTOP_GOOGLE_OAUTH_CLIENT_TYPE=desktop 后重新编译。";
// Followed by the system's text.
inline constexpr const char* kCannotBind = "无法打开本地回调端口：";
inline constexpr const char* kNoPort = "无法读取回调端口：";
inline constexpr const char* kCannotWait = "无法等待授权回调：";
inline constexpr const char* kAcceptFailed = "授权回调失败：";
inline constexpr const char* kReadFailed = "无法读取授权回调：";
inline constexpr const char* kSaveFailed = "无法保存 Google 授权：";
// Complete texts.
inline constexpr const char* kWaitTimedOut = "等待 Google 授权超时，请重试";
inline constexpr const char* kReadTimedOut = "读取 Google 授权回调超时";
inline constexpr const char* kCancelled = "Google 授权被取消";
inline constexpr const char* kNoCode = "没有收到 Google 授权码";
inline constexpr const char* kStateMismatch = "Google 授权状态不匹配，请重试";
inline constexpr const char* kNoRefreshToken = "Google 没有返回刷新令牌，请重试连接";
inline constexpr const char* kFallbackAccount = "Google 日历";
}  // namespace errors

// The OAuth client of this build (DESKTOP_GOOGLE_OAUTH_CLIENT_ID / _SECRET).
struct GoogleOAuthClient {
  std::string client_id;
  std::string client_secret;
};
GoogleOAuthClient google_build_client();

struct GoogleConnectRequest {
  GoogleOAuthClient client;
  std::optional<std::string> locale;
  std::optional<std::string> theme;
  // Progress steps as JSON strings: "browser_opened", "authorization_returned",
  // "credentials_verified", "calendars_loaded". May be empty.
  std::function<void(const std::string& step)> on_progress;
  // The shell's link opener; the flow falls back to xdg-open when it fails.
  oauth::BrowserOpener shell_opener;
  oauth::CallbackLimits callback_limits;
};

Result<CalendarConnection> google_connect_flow(const GoogleConnectRequest& request, const GoogleEnv& env);

// The authorization code of the one request the listener answers.
Result<std::string> google_wait_for_callback(oauth::LoopbackListener& listener, const std::string& expected_state,
                                             const std::optional<std::string>& locale,
                                             const std::optional<std::string>& theme,
                                             const oauth::CallbackLimits& limits);

Result<TokenResponse> google_exchange_code(const std::string& client_id, const std::string& client_secret,
                                           const std::string& redirect_uri, const std::string& code,
                                           const std::string& verifier);

Status google_save_new_token(uint64_t generation, const GoogleSecret& record, const GoogleEnv& env);

// The consent page address with its query in the fixed order.
std::string google_authorization_address(const std::string& client_id, const std::string& redirect_uri,
                                         const std::string& challenge, const std::string& state);

}  // namespace zarp::calendar::google
