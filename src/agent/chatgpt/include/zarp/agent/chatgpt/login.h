// The stored hosted-model sign-in (ChatgptLogin, credential store service
// app_service(), account "chatgpt"), the account service's token and
// revocation endpoints, the access-token provider that refreshes the tokens
// when due, sign-out and the status the settings page shows.
//
// Every operation blocks (credential store, network): run it on the
// blocking pool. One process-wide account lock orders every
// read-modify-write of the record: a refresh holds it from the load to the
// save, so two callers that find the tokens expired make one token request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/agent/chatgpt/settings.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/credentials/store.h"
#include "zarp/net/http.h"

namespace zarp::agent::chatgpt {

namespace errors {
inline constexpr const char* kNotEnabled = "这个版本没有启用 ChatGPT 登录";
inline constexpr const char* kNoHome = "找不到用户目录";
inline constexpr const char* kNoAppFolder = "找不到应用目录";
inline constexpr const char* kNetwork = "CHATGPT_NETWORK_ERROR";
inline constexpr const char* kBrowser = "无法打开浏览器";
inline constexpr const char* kCancelled = "CHATGPT_SIGN_IN_CANCELLED";
inline constexpr const char* kTimedOut = "CHATGPT_SIGN_IN_TIMEOUT";
inline constexpr const char* kNotRegistered = "ChatGPT 没有完成注册，请重新登录";
inline constexpr const char* kUnexpectedClient = "ChatGPT 登录返回了意外的客户端，请重新登录";
inline constexpr const char* kLoginRequired = "CHATGPT_LOGIN_REQUIRED";
inline constexpr const char* kInvalidClient = "这个版本的 ChatGPT 客户端配置无效";
// "ChatGPT 登录失败（" + status + "）"
inline constexpr const char* kTokenRefusedPrefix = "ChatGPT 登录失败（";
inline constexpr const char* kTokenRefusedSuffix = "）";
inline constexpr const char* kBadTokens = "ChatGPT 返回的令牌无效";
inline constexpr const char* kClaimsRefused = "ChatGPT 登录校验失败，请重新登录";
inline constexpr const char* kNoClient = "无法建立 ChatGPT 连接";
inline constexpr const char* kRecordCorrupt = "ChatGPT 登录信息已损坏，请重新登录";
}  // namespace errors

namespace kinds {
// The account must sign in again (nothing stored, or the grant was refused).
inline constexpr FailureKind kLoginRequired{"chatgpt.login_required"};
inline constexpr FailureKind kNetwork{"chatgpt.network"};
}  // namespace kinds

inline constexpr const char* kCredentialAccount = "chatgpt";
inline constexpr const char* kHostIdFile = "chatgpt-host-id";
inline constexpr const char* kPlanNoticeFile = "chatgpt-plan-notice";
// The granted scope word that lets the account's plan pay for model requests.
inline constexpr const char* kDirectScope = "chatgpt.tokens.use.direct";
// Tokens count as expired this long before the expiry the service announced.
inline constexpr int64_t kExpiryMarginMs = 180'000;

struct ChatgptLogin {
  std::string access;
  std::string refresh;
  int64_t expires_at = 0;  // ms since the Unix epoch
  std::string client_id;
  std::optional<std::string> email;
  bool direct = false;
  bool operator==(const ChatgptLogin&) const = default;
};

struct ChatgptStatus {
  bool available = false;
  bool connected = false;
  std::optional<std::string> email;
  bool plan_usage = false;
  bool first = false;
};

// {"access","refresh","expiresAt","clientId","email","direct"}.
std::string chatgpt_login_to_json(const ChatgptLogin& login);
// access, refresh, expiresAt, clientId required; email missing is null,
// direct missing is true; other keys ignored. kRecordCorrupt otherwise.
Result<ChatgptLogin> chatgpt_login_from_json(std::string_view text);
// {"available","connected","email","planUsage","first"}.
std::string chatgpt_status_to_json(const ChatgptStatus& status);

// Where the sign-in lives. The program's: the process credential store,
// app_service() and the data folder of the one resolver.
struct ChatgptPlaces {
  credentials::CredentialStore& store;
  std::string service;
  std::optional<std::filesystem::path> data;  // none without a home folder
};
ChatgptPlaces process_chatgpt_places();

// The stored record, nothing when none is saved, the store's text or
// kRecordCorrupt on failure.
Result<std::optional<ChatgptLogin>> chatgpt_login_read(const ChatgptPlaces& places);

// The command chatgpt_status: never fails (a read failure reads as nothing
// stored); `first` is false.
ChatgptStatus chatgpt_status_read(const ChatgptPlaces& places, const ChatgptSettings& settings);

// The token endpoint's answer turned into a record: `earlier` is the record
// being refreshed (none at sign-in). kBadTokens when unusable.
Result<ChatgptLogin> chatgpt_login_from_token_answer(const Json& answer, const std::optional<ChatgptLogin>& earlier,
                                                     std::string client_id, std::optional<std::string> email,
                                                     int64_t now_ms);

// A form post to the token (or revocation) endpoint: connection 15 s, whole
// request 30 s, the Content-Type of the form and no other header.
net::Outcome chatgpt_form_post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs);

// A code exchange or refresh: the answer's JSON on 2xx; kLoginRequired for a
// refused grant, kInvalidClient, "ChatGPT 登录失败（N）" or kNetwork.
Result<Json> chatgpt_token_request(const ChatgptSettings& settings,
                                   const std::vector<std::pair<std::string, std::string>>& pairs);

// The stored record, refreshed first when its expiresAt has passed. A
// refused refresh deletes the record (kLoginRequired); other failures leave
// it as it was.
Result<ChatgptLogin> chatgpt_fresh_login(const ChatgptPlaces& places, const ChatgptSettings& settings);

// Sign-out: deletes the record under the lock, then asks the service to
// revoke its refresh token (up to 3 attempts, 500 ms and 1000 ms apart, while
// the send fails or the status is 500 or above). The value is `revoked`:
// true with nothing stored, else whether the service answered 2xx.
Result<bool> chatgpt_sign_out(const ChatgptPlaces& places, const ChatgptSettings& settings);

// Saves a new sign-in under the account lock and writes the plan notice
// marker when it is missing; the value is `first` (the marker was written
// now).
Result<bool> chatgpt_login_save_new(const ChatgptPlaces& places, const ChatgptLogin& login);

// "urn:uuid:" and the installation's host identifier ("chatgpt-host-id" in
// the data folder), made and written on first use.
Result<std::string> chatgpt_host_id(const std::optional<std::filesystem::path>& data);

int64_t chatgpt_now_ms();

}  // namespace zarp::agent::chatgpt
