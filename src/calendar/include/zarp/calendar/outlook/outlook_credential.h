// The stored Outlook sign-in: one JSON record in the credential store under
// the calendar credential service and the account name "outlook".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/calendar/outlook/outlook_env.h"

namespace zarp::calendar::outlook {

namespace errors {
inline constexpr const char* kNotConnected = "还没有连接 Outlook 日历";
inline constexpr const char* kCredentialUnreadable = "Outlook 授权无法读取，请重新连接";
}  // namespace errors

inline constexpr const char* kOutlookCredentialAccount = "outlook";

struct OutlookCredential {
  std::string access_token;
  std::string refresh_token;
  int64_t expires_at = 0;  // Unix seconds at which the access token expires
  std::string account;     // the Microsoft account's name; empty when none was recorded
  std::string client_id;   // the client the sign-in was made with
  std::string scope;       // granted scopes, white-space separated
  bool operator==(const OutlookCredential&) const = default;
};

// Compact JSON, members in the order above.
std::string outlook_credential_json(const OutlookCredential& credential);
// All six members required (others ignored).
Result<OutlookCredential> outlook_credential_from_json(std::string_view text);

// The record together with its text exactly as stored: a refresh replaces it
// only while the store still holds that text.
struct StoredOutlookCredential {
  std::string text;
  OutlookCredential credential;
};

// Nothing when nothing is saved; the store's own text when it cannot be
// read; kCredentialUnreadable when the text is no such record.
Result<std::optional<StoredOutlookCredential>> outlook_find_credential(const OutlookEnv& env);

// outlook_find_credential, with kNotConnected when nothing is saved.
Result<StoredOutlookCredential> outlook_load_credential(const OutlookEnv& env);

}  // namespace zarp::calendar::outlook
