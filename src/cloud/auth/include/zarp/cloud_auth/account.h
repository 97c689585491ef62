// Cloud accounts on this device: two rows of the main database (the account
// and its binding to one cloud user and workspace), the ids derived from
// them, their loading (binding an account that has none yet), the sign-in's
// record writer and the account reply the front end reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_auth/config.h"
#include "zarp/cloud_auth/session.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_auth {

struct CloudBinding {
  std::string workspace_id;
  std::string scope_key;
};

struct CloudAccount {
  std::string owner;
  std::string user_id;
  std::string email;
  CloudConfig config;  // normalised
  std::string subject;
  std::string credential_id;
  std::optional<CloudBinding> binding;

  SessionOwner session_owner() const { return SessionOwner{config, subject, credential_id}; }
};

// "account:" and the SHA-256 (lower-case hex) of a compact JSON array of three texts.
std::string credential_owner(const CloudConfig& config, std::string_view user_id);
std::string workspace_owner(std::string_view backend_url, std::string_view user_id, std::string_view workspace_id);

// The active owner must be `owner`: CLOUD_STALE_ACCOUNT otherwise; the
// database's own failure text when it cannot be read.
Status ensure_active_owner(db::sqlite::Connection& conn, std::string_view owner);

// The rows checked against the ids derived from them: CLOUD_LOGIN_REQUIRED
// without an account row, CLOUD_INVALID_CONFIG when they disagree.
Result<CloudAccount> cloud_account_read(db::sqlite::Connection& conn, std::string_view owner);
// As read, binding an unbound account first (its session, the account
// context; the personal workspace must be the user's own).
Result<CloudAccount> cloud_account_load(db::sqlite::Connection& conn, std::string_view owner);

struct AccountContext {
  std::string user_id;
  std::string workspace_id;
};
Result<AccountContext> cloud_account_context(const CloudConfig& config, std::string_view access_token);

// {"owner","userId","workspaceId" (only when bound),"email","config"}.
Json account_reply_json(const CloudAccount& account);

// After a token grant: stores the session, then writes (or adopts) the
// account and binding rows in one transaction.
Result<CloudAccount> cloud_account_upsert(db::sqlite::Connection& conn, const CloudConfig& config,
                                          const CloudGrant& grant);

}  // namespace zarp::cloud_auth
