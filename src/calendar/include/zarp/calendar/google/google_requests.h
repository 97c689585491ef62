// Authorised reads of the Google Calendar API with a bounded retry, and the
// one user-facing message of every failed Google request.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/net/http.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr const char* kTlsInterrupted = "Google 安全连接中断，请检查网络或代理后重试";
inline constexpr const char* kUnreachable = "无法连接 Google，请检查网络或代理后重试";
inline constexpr const char* kChangedElsewhere = "日程已在其他设备修改，请同步后重试";
inline constexpr const char* kReadOnlyGrant = "当前授权只能读取 Google 日历。请断开后重新连接，并允许修改日程。";
// "Google 请求失败（" status "）" and, with a detail, "：" detail.
inline constexpr const char* kRequestFailedOpen = "Google 请求失败（";
inline constexpr const char* kRequestFailedClose = "）";
inline constexpr const char* kDetailSeparator = "：";
// Followed by the reader's text.
inline constexpr const char* kUnreadableCalendarReply = "无法解析 Google 日历响应：";
}  // namespace errors

// Time limits of every Google request, the token endpoint included: a stalled
// connection must not hold the token lock.
net::Request google_request(std::string url);

inline constexpr int kGoogleAttempts = 3;

// GET with "Authorization: Bearer <token>": up to 3 attempts; 429 and
// 500/502/503/504 and every transport failure but class "other" are retried
// after 1 s, then 2 s, plus 0 to 249 ms of jitter from the wall clock.
net::Outcome google_get_with_retry(std::string_view address, std::string_view access_token, const GoogleEnv& env);

// The reply body as text (10 MiB at most); a failed request gives
// google_error_message, an unreadable body kUnreadableCalendarReply + reason.
Result<std::string> google_get_body(std::string_view address, std::string_view access_token, const GoogleEnv& env);

// The reply as one JSON value; failures as google_get_body, or
// kUnreadableCalendarReply + the parser's reason.
Result<Json> google_get_json(std::string_view address, std::string_view access_token, const GoogleEnv& env);

// The message of a status failure (a reply of 400 or above) or a transport failure.
std::string google_error_message(const net::Outcome& failure);

}  // namespace zarp::calendar::google
