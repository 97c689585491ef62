// The Google token record kept usable: read under the Google locks,
// refreshed shortly before it expires (one refresh for any number of
// concurrent callers), written back only when nobody connected or
// disconnected meanwhile. Also the token endpoint's requests and replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/provider/auth_locks.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr const char* kTokenLockPoisoned = "无法读取 Google 授权：并发状态不可用";
// Followed by the reader's text.
inline constexpr const char* kUnreadableTokenReply = "无法解析 Google 授权响应：";
}  // namespace errors

using credentials::GoogleSecret;
using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The token endpoint's reply; other members are skipped.
struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<int64_t> expires_in;
  std::optional<std::string> scope;
  bool operator==(const TokenResponse&) const = default;
};
Result<TokenResponse> read_token_response(std::string_view body);

// The Google authorization lock: the credential store's Google mutex and the
// Google generation. Held only for short reads, saves and bumps.
ProviderAuthLock& google_auth_lock();
// Held across a whole token read and refresh.
credentials::PoisonMutex& google_token_lock();

Result<GoogleSecret> google_access_token(const std::optional<std::string>& expected_account, const GoogleEnv& env);

Result<TokenResponse> google_token_request(const FormPairs& pairs);
Result<TokenResponse> google_refresh_request(const GoogleSecret& record);

// now + expires_in, or now + 3600 without it.
int64_t token_expires_at(std::optional<int64_t> expires_in, const GoogleEnv& env);

// The text unchanged when it holds a character that is not white space.
std::optional<std::string> non_blank_text(std::optional<std::string> text);

Status google_save_refreshed_token(uint64_t generation, std::string_view stored_text, const GoogleSecret& record,
                                   const GoogleEnv& env);

}  // namespace zarp::calendar::google
