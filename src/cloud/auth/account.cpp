/*
 * Keeps the signed-in cloud accounts in two tables: cloud_accounts for the user and configuration,
 * and cloud_account_bindings for the workspace and the credential used. Owner, scope and
 * credential ids are hashes of their parts, so a read can recompute them and refuse rows that do
 * not fit together. Loading adds the binding to an account that has none, after asking the backend
 * for its context. Signing in stores the session first, then chooses the owner and writes both
 * rows in one transaction.
 */
#include "zarp/cloud_auth/account.h"

#include "zarp/base/crypto.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/db/main_database.h"

namespace zarp::cloud_auth {

namespace {

using db::sqlite::Connection;
using db::sqlite::Row;
using db::sqlite::Value;

// Hashing a JSON array keeps the borders between the parts: "ab","c" and "a","bc" would give the
// same text if simply joined, but differ as arrays. Stored rows are compared with these ids, so
// changing the form or the order of the parts would make existing accounts unreadable.
std::string derived_id(std::string_view a, std::string_view b, std::string_view c) {
  Json parts = Json::array({std::string(a), std::string(b), std::string(c)});
  return "account:" + sha256_hex(dump_json(parts));
}

constexpr std::size_t kAccountContextLimit = 4096;

}  // namespace

// Includes the Supabase URL, so the same user under another authentication address has a different
// credential id.
std::string credential_owner(const CloudConfig& config, std::string_view user_id) {
  return derived_id(config.backend_url, config.supabase_url, user_id);
}

// Leaves out the Supabase URL, so a workspace keeps its key when only the authentication address
// changes.
std::string workspace_owner(std::string_view backend_url, std::string_view user_id, std::string_view workspace_id) {
  return derived_id(backend_url, user_id, workspace_id);
}

Status ensure_active_owner(Connection& conn, std::string_view owner) {
  std::string active = ZARP_TRY(db::db_active_owner(conn));
  if (active != owner) return fail(FailureCode::cloud_stale_account);
  return ok();
}

// Works from the database alone. A bound account takes its subject and credential from the
// binding; in an unbound one the user id is the subject and the owner is the credential id.
Result<CloudAccount> cloud_account_read(Connection& conn, std::string_view owner) {
  std::vector<Row> rows = ZARP_TRY(
      conn.query_all("SELECT user_id,email,config FROM cloud_accounts WHERE owner=?1", {Value(std::string(owner))}));
  if (rows.empty()) return fail(FailureCode::cloud_login_required);
  const Row& row = rows.front();
  std::string config_text = ZARP_TRY(db::sqlite::row_get_text(row, 2));
  CloudConfig stored = ZARP_TRY(cloud_config_from_text(config_text));
  CloudAccount account;
  account.owner = std::string(owner);
  account.config = ZARP_TRY(cloud_config_normalize(stored));
  account.user_id = ZARP_TRY(db::sqlite::row_get_text(row, 0));

  std::vector<Row> bindings = ZARP_TRY(conn.query_all(
      "SELECT user_id,workspace_id,subject,credential_id,scope_key FROM cloud_account_bindings WHERE owner=?1",
      {Value(std::string(owner))}));
  if (!bindings.empty()) {
    const Row& b = bindings.front();
    std::string user_id = ZARP_TRY(db::sqlite::row_get_text(b, 0));
    std::string workspace_id = ZARP_TRY(db::sqlite::row_get_text(b, 1));
    std::string subject = ZARP_TRY(db::sqlite::row_get_text(b, 2));
    std::string credential_id = ZARP_TRY(db::sqlite::row_get_text(b, 3));
    std::string scope_key = ZARP_TRY(db::sqlite::row_get_text(b, 4));
    // Both ids are recomputed from the stored parts, so a row whose user, backend, workspace or
    // subject no longer fits is refused.
    if (user_id != account.user_id ||
        scope_key != workspace_owner(account.config.backend_url, account.user_id, workspace_id) ||
        credential_id != credential_owner(account.config, subject))
      return fail(FailureCode::cloud_invalid_config);
    account.subject = std::move(subject);
    account.credential_id = std::move(credential_id);
    account.binding = CloudBinding{std::move(workspace_id), std::move(scope_key)};
  } else {
    // Without a binding the owner must itself be the credential id of this configuration and user.
    if (account.owner != credential_owner(account.config, account.user_id))
      return fail(FailureCode::cloud_invalid_config);
    account.subject = account.user_id;
    account.credential_id = account.owner;
  }
  account.email = ZARP_TRY(db::sqlite::row_get_text(row, 1));
  return account;
}

// A bound account is answered straight from the database. An unbound one needs a valid session and
// a reply from the backend before its binding can be written.
Result<CloudAccount> cloud_account_load(Connection& conn, std::string_view owner) {
  CloudAccount account = ZARP_TRY(cloud_account_read(conn, owner));
  if (account.binding) return account;
  // Called for its check alone; the session is read from the store on the next line.
  ZARP_TRY(cloud_session_valid(account.session_owner(), false));
  StoredSession stored = ZARP_TRY(cloud_session_read(account.credential_id));
  // Unbound: the subject is the user id, so this is the subject check too.
  if (stored.session.user_id != account.subject) return fail(FailureCode::cloud_invalid_session);
  AccountContext context = ZARP_TRY(cloud_account_context(account.config, stored.session.access_token));
  // An unbound account can only stand for a workspace whose id equals the user id; any other
  // context is refused instead of being bound to this owner.
  if (context.user_id != account.user_id || context.workspace_id != account.user_id)
    return fail(FailureCode::cloud_invalid_session);
  const std::string scope_key = workspace_owner(account.config.backend_url, account.user_id, context.workspace_id);
  // If a binding for this owner appeared meanwhile, it is kept. The read that follows returns
  // whichever row is there, after the usual checks.
  ZARP_TRY(
      conn.execute("INSERT INTO cloud_account_bindings(owner,scope_key,user_id,workspace_id,subject,credential_id) "
                   "VALUES(?1,?2,?3,?4,?5,?6) ON CONFLICT(owner) DO NOTHING",
                   {Value(account.owner), Value(scope_key), Value(account.user_id), Value(context.workspace_id),
                    Value(account.user_id), Value(account.owner)}));
  return cloud_account_read(conn, owner);
}

Result<AccountContext> cloud_account_context(const CloudConfig& config, std::string_view access_token) {
  std::string url = ZARP_TRY(cloud_route_check(config.backend_url, "GET", "/api/v1/account/context"));
  net::Request request = cloud_http_request("GET", std::move(url));
  request.body_limit = kAccountContextLimit;
  set_bearer(request, access_token);
  net::Outcome outcome = cloud_sender()(request);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (reply == nullptr) return fail(FailureCode::cloud_network_error);
  // A 401 asks for a new login, while another status outside 2xx, such as 500, is reported as a
  // network error.
  if (reply->status < 200 || reply->status > 299)
    return fail(reply->status == 401 ? FailureCode::cloud_login_required : FailureCode::cloud_network_error);
  if (reply->body_exceeded) return fail(FailureCode::cloud_invalid_reply);
  Result<Json> body = parse_json(reply->body);
  if (!body.ok() || !body->is_object()) return fail(FailureCode::cloud_invalid_reply);
  // A missing key and a value that is not a string both give nullopt, which the callers below turn
  // into an invalid reply.
  auto id_of = [&](const char* key) -> std::optional<std::string> {
    auto it = body->find(key);
    if (it == body->end() || !it->is_string()) return std::nullopt;
    return cloud_identifier_lower(it->get<std::string>());
  };
  std::optional<std::string> user_id = id_of("userId");
  if (!user_id) return fail(FailureCode::cloud_invalid_reply);
  std::optional<std::string> workspace_id = id_of("personalWorkspaceId");
  if (!workspace_id) return fail(FailureCode::cloud_invalid_reply);
  return AccountContext{std::move(*user_id), std::move(*workspace_id)};
}

Json account_reply_json(const CloudAccount& account) {
  Json out = Json::object();
  out["owner"] = account.owner;
  out["userId"] = account.user_id;
  // An account without a binding has no workspaceId key at all, rather than a null one.
  if (account.binding) out["workspaceId"] = account.binding->workspace_id;
  out["email"] = account.email;
  out["config"] = cloud_config_json(account.config);
  return out;
}

namespace {

// The unbound account row a sign-in takes over, if any (see the upsert).
Result<std::optional<std::string>> adoptable_owner(Connection& conn, const CloudConfig& config,
                                                   const std::string& credential_id, const AccountContext& context) {
  // Bound accounts are left out here; the caller has already looked for them by scope key.
  std::vector<Row> rows = ZARP_TRY(
      conn.query_all("SELECT owner,user_id,config FROM cloud_accounts WHERE (owner=?1 OR user_id=?2) AND owner NOT IN "
                     "(SELECT owner FROM cloud_account_bindings) ORDER BY owner",
                     {Value(credential_id), Value(context.user_id)}));
  std::optional<std::string> candidate;
  for (const Row& row : rows) {
    std::string owner = ZARP_TRY(db::sqlite::row_get_text(row, 0));
    std::string user_id = ZARP_TRY(db::sqlite::row_get_text(row, 1));
    std::string config_text = ZARP_TRY(db::sqlite::row_get_text(row, 2));
    Result<CloudConfig> row_config = cloud_config_from_text(config_text);
    if (!row_config.ok()) return fail(FailureCode::cloud_invalid_config);
    // Compared as the row stores it; a row written by this system holds the normalised form.
    Result<CloudConfig> normal = cloud_config_normalize(*row_config);
    // A configuration that cannot be normalised is still compared, in the form the row holds.
    const CloudConfig& own = normal.ok() ? normal.value() : row_config.value();
    // The same user id on another backend is a different account, so such a row is passed over,
    // not refused.
    if (own.backend_url != config.backend_url) continue;
    if (user_id != context.user_id || user_id != context.workspace_id) return fail(FailureCode::cloud_invalid_session);
    // The credential id is derived from the row's own configuration, so a row with an older
    // Supabase URL can still be taken over.
    if (credential_owner(own, user_id) != owner) return fail(FailureCode::cloud_invalid_session);
    // Two rows can match when they share the user and backend but differ in the Supabase URL.
    // Neither is preferred, so the sign-in fails.
    if (candidate) return fail(FailureCode::cloud_invalid_config);
    candidate = std::move(owner);
  }
  return candidate;
}

}  // namespace

// The owner is chosen in three steps: the account already bound to this workspace, then an unbound
// account that fits, and otherwise the scope key as a new owner. An existing owner id is thus kept
// when the credential changes.
Result<CloudAccount> cloud_account_upsert(Connection& conn, const CloudConfig& config, const CloudGrant& grant) {
  // The request is made before the transaction begins, so no transaction stays open while the
  // network is awaited.
  AccountContext context = ZARP_TRY(cloud_account_context(config, grant.access_token));
  const std::string credential_id = credential_owner(config, grant.user_id);
  const std::string scope_key = workspace_owner(config.backend_url, context.user_id, context.workspace_id);
  // Stored before the rows that name this credential; if it fails, the tables are untouched.
  ZARP_TRY_STATUS(cloud_session_store(
      credential_id, Session{grant.access_token, grant.refresh_token, grant.expires_at, grant.user_id}));

  db::sqlite::Transaction tx = ZARP_TRY(conn.begin());
  std::vector<Row> bound =
      ZARP_TRY(conn.query_all("SELECT owner FROM cloud_account_bindings WHERE scope_key=?1", {Value(scope_key)}));
  std::string owner;
  if (!bound.empty()) {
    owner = ZARP_TRY(db::sqlite::row_get_text(bound.front(), 0));
  } else {
    std::optional<std::string> adopted = ZARP_TRY(adoptable_owner(conn, config, credential_id, context));
    owner = adopted ? std::move(*adopted) : scope_key;
  }
  ZARP_TRY(conn.execute(
      "INSERT INTO cloud_accounts(owner,user_id,email,config) VALUES(?1,?2,?3,?4) ON CONFLICT(owner) DO UPDATE SET "
      "user_id=excluded.user_id,email=excluded.email,config=excluded.config",
      {Value(owner), Value(context.user_id), Value(grant.email), Value(cloud_config_text(config))}));
  // On conflict only the subject and credential change. The scope key and workspace of an existing
  // binding stay as they were, since they identify what the owner stands for.
  ZARP_TRY(
      conn.execute("INSERT INTO cloud_account_bindings(owner,scope_key,user_id,workspace_id,subject,credential_id) "
                   "VALUES(?1,?2,?3,?4,?5,?6) ON CONFLICT(owner) DO UPDATE SET "
                   "subject=excluded.subject,credential_id=excluded.credential_id",
                   {Value(owner), Value(scope_key), Value(context.user_id), Value(context.workspace_id),
                    Value(grant.user_id), Value(credential_id)}));
  ZARP_TRY_STATUS(tx.commit());

  // Built from the values just committed, without a second read.
  CloudAccount account;
  account.owner = std::move(owner);
  account.user_id = context.user_id;
  account.email = grant.email;
  account.config = config;
  account.subject = grant.user_id;
  account.credential_id = credential_id;
  account.binding = CloudBinding{context.workspace_id, scope_key};
  return account;
}

}  // namespace zarp::cloud_auth
