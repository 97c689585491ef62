// The Outlook access token kept usable, and the authorisation generation that
// keeps every Outlook operation on one sign-in.
//
// Locks: outlook_refresh_lock() is held for a whole token read and refresh,
// the network included, so concurrent callers refresh once; the
// authorisation lock (mutex and generation) is taken after it, only for
// short reads, checks and saves, never across a request. Connect and
// disconnect raise the generation; an operation that read it with the
// credential compares it before it writes results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/outlook/outlook_credential.h"
#include "zarp/calendar/provider/auth_locks.h"

namespace zarp::calendar::outlook {

namespace errors {
inline constexpr const char* kAuthMoved = "Outlook 授权已变化，请刷新连接后重试";
inline constexpr const char* kTokenRefused = "Microsoft 授权失败或已失效，请重新连接 Outlook 日历";
inline constexpr const char* kTokenReplyInvalid = "Microsoft 返回了无效授权";
inline constexpr const char* kNoAccessToken = "Microsoft 未返回访问令牌";
inline constexpr const char* kNoRefreshToken = "Microsoft 未返回刷新令牌，请重新授权";
inline constexpr const char* kNoCalendarScope = "请授权 Outlook 日历的读取权限";
}  // namespace errors

inline constexpr const char* kOutlookWriteScopes = "openid profile offline_access User.Read Calendars.ReadWrite";
inline constexpr const char* kOutlookReadScopes = "openid profile offline_access User.Read Calendars.Read";
// A token is refreshed when it expires within this many seconds.
inline constexpr int64_t kRefreshMarginSeconds = 90;
inline constexpr int64_t kDefaultTokenLifetimeSeconds = 3600;

ProviderAuthLock& outlook_auth_lock();
credentials::PoisonMutex& outlook_refresh_lock();

// A credential whose access token is usable, and the generation it was read under.
struct OutlookToken {
  OutlookCredential credential;
  uint64_t generation = 0;
};

// kAuthMoved when the refresh lock is unusable; account_changed_error for
// another account than the expected one; the account guard of an audited
// write; the load's, the token endpoint's and the save's failures. A failed
// refresh leaves the stored credential as it was.
Result<OutlookToken> outlook_access_token(const std::optional<std::string>& expected_account, const OutlookEnv& env);

// kAuthMoved when the generation is no longer the given one.
Status outlook_check_auth_generation(uint64_t generation);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// POST of the form pairs to the token endpoint: the reply's JSON value;
// kTokenRefused for a transport failure or a status of 400 or more,
// kTokenReplyInvalid for a body that is not JSON.
Result<Json> outlook_token_post(const FormPairs& pairs);

// The credential a token reply gives: the previous credential (a refresh)
// supplies what the reply leaves out; without one the account is empty and
// the client is env.client_id.
Result<OutlookCredential> outlook_token_from_reply(const Json& reply, const std::optional<OutlookCredential>& previous,
                                                   const OutlookEnv& env);

// Stores a refreshed credential when the generation is unchanged
// (kAuthChanged otherwise) and the store still holds `stored_text`.
Status outlook_save_refreshed_credential(uint64_t generation, std::string_view stored_text,
                                         const OutlookCredential& credential, const OutlookEnv& env);

}  // namespace zarp::calendar::outlook
