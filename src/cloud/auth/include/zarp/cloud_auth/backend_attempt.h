// The check before each attempt of the core's own backend requests (the AI
// stream, attachments): run while the caller holds the cloud account lock,
// which it frees before the request is sent, so that a long transfer holds up
// no other cloud command. The active owner is checked again by the caller
// once the reply's status has arrived.
#pragma once

#include <string>

#include "zarp/base/result.h"
#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/session.h"
#include "zarp/net/http.h"

namespace zarp::cloud_auth {

// The main database opened and its cloud tables ready.
Result<db::sqlite::Connection> open_cloud_database();

struct AttemptCredentials {
  CloudAccount account;
  Session session;
};

// `owner` must be the active account; its account loaded and a valid session
// (a refresh forced on the second attempt, after a 401).
Result<AttemptCredentials> attempt_credentials(const std::string& owner, bool force_refresh);

// The active owner must still be `owner` when a reply arrived.
Status ensure_still_active(const std::string& owner);

// The Content-Type of a reply when every byte is visible ASCII or a tab, else "".
std::string visible_content_type(const net::Reply& reply);

}  // namespace zarp::cloud_auth
