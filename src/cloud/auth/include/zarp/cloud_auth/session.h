// The session of a cloud account: kept in the encrypted credential store
// under the cloud-session service and the account's credential id, read
// afresh by every command (no copy stays in memory), refreshed within a
// minute of its expiry and replaced only while it is still the one read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/cloud_auth/config.h"

namespace zarp::cloud_auth {

struct Session {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_at = 0;  // Unix seconds
  std::string user_id;          // lower-case cloud identifier
};

// What a token grant gives: the session's parts and the user's e-mail ("" when none).
struct CloudGrant {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_at = 0;
  std::string user_id;
  std::string email;
};

// Compact JSON, keys access_token, refresh_token, expires_at, user_id.
std::string session_json(const Session& session);
// All four keys required, others ignored; CLOUD_INVALID_SESSION otherwise.
Result<Session> session_from_text(std::string_view text);

struct StoredSession {
  std::string text;  // as stored: the expected value of a later replacement
  Session session;
};

// CLOUD_LOGIN_REQUIRED when nothing is stored; CLOUD_CREDENTIAL_STORE_UNAVAILABLE
// when the store fails or its work dies; CLOUD_INVALID_SESSION for unreadable text.
Result<StoredSession> cloud_session_read(std::string_view credential_id);

// Who a session belongs to: the account's configuration, subject and credential id.
struct SessionOwner {
  CloudConfig config;
  std::string subject;
  std::string credential_id;
};

using UnixClock = std::function<std::int64_t()>;
std::int64_t unix_now();

// The stored session when it expires more than 60 seconds from now and no
// refresh is forced; else a refreshed one, stored first with a write that
// succeeds only while the store still holds the text that was read (a
// session changed meanwhile is kept and the store's "changed" text returned).
Result<Session> cloud_session_valid(const SessionOwner& owner, bool force, const UnixClock& now = unix_now);

// Stores a new session (sign-in): CLOUD_CREDENTIAL_STORE_UNAVAILABLE when the
// work dies, the store's own text when it refuses.
Status cloud_session_store(std::string_view credential_id, const Session& session);
// Removes it (logout): the same failures.
Status cloud_session_delete(std::string_view credential_id);

}  // namespace zarp::cloud_auth
