/*
 * Carries out the cloud account commands: authenticated requests, sign-in, logout, listing, and
 * switching the active workspace owner. Each command opens its own connection and answers with
 * JSON. Accounts come from cloud_account_load or cloud_account_upsert, sessions from the session
 * store, and workspace changes go through switch_workspace_owner. Requests are allowed only for
 * the active owner and logout only for an inactive one, so the caller has to switch away before
 * logging out.
 */
#include "zarp/cloud_auth/account_commands.h"

#include "zarp/base/utf8.h"
#include "zarp/base/wall_clock.h"
#include "zarp/cloud_account/db_ready.h"
#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/cloud_auth/session.h"
#include "zarp/cloud_workspace/queue_import.h"
#include "zarp/cloud_workspace/workspace_switch.h"
#include "zarp/db/main_database.h"

namespace zarp::cloud_auth {

namespace {

using db::sqlite::Connection;
using db::sqlite::Row;

Result<Connection> open_ready_database() {
  Connection conn = ZARP_TRY(db::db_open());
  ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
  return conn;
}

// The stored session must be the one granted to the account: its user is the
// subject the authentication service named, which need not be the user id
// of the account's workspace. No refresh here.
Status check_session_subject(const CloudAccount& account) {
  const StoredSession stored = ZARP_TRY(cloud_session_read(account.credential_id));
  if (stored.session.user_id != account.subject) return fail(FailureCode::cloud_invalid_session);
  return ok();
}

}  // namespace

// The owner must be active before the request is sent and again when the reply arrives. Route and
// body are checked before a session is asked for, so an invalid request sends nothing to its
// route.
Result<Json> run_cloud_request(const std::string& owner, const std::string& method, const std::string& path,
                               const std::optional<Json>& body) {
  Connection conn = ZARP_TRY(open_ready_database());
  ZARP_TRY_STATUS(ensure_active_owner(conn, owner));
  CloudAccount account = ZARP_TRY(cloud_account_load(conn, owner));
  std::string url = ZARP_TRY(cloud_route_check(account.config.backend_url, method, path));
  std::optional<std::string> body_text;
  // A JSON null counts as no body, so a GET or DELETE that passes null is accepted.
  if (body && !body->is_null()) {
    body_text = dump_json(*body);
    if (body_text->size() > kCloudBodyLimit) return fail(FailureCode::cloud_invalid_body);
    if (method == "GET" || method == "DELETE") return fail(FailureCode::cloud_invalid_body);
  }
  // There are at most two attempts. A 401 on the first leads to a second with a session requested
  // anew; whatever status that one brings is returned, a further 401 included.
  for (int attempt = 1;; ++attempt) {
    Session session = ZARP_TRY(cloud_session_valid(account.session_owner(), attempt == 2));
    // Built again for each attempt, because the bearer token may have changed.
    net::Request request = cloud_http_request(method, url);
    set_bearer(request, session.access_token);
    if (body_text) {
      request.headers.push_back({"Content-Type", "application/json"});
      request.body = *body_text;
    }
    net::Outcome outcome = cloud_sender()(request);
    // A transport failure is returned at once; only a 401 reply leads to a second attempt.
    if (const auto* failure = std::get_if<net::TransportFailure>(&outcome)) return cloud_transport_failure(*failure);
    CloudReply reply = ZARP_TRY(read_cloud_reply(std::get<net::Reply>(outcome)));
    // A reply for an account that stopped being the active one meanwhile is dropped.
    ZARP_TRY_STATUS(ensure_active_owner(conn, owner));
    if (reply.status == 401 && attempt == 1) continue;
    return cloud_reply_json(reply);
  }
}

Result<Json> run_cloud_logout(const std::string& owner) {
  Connection conn = ZARP_TRY(open_ready_database());
  Status active = ensure_active_owner(conn, owner);
  if (active.ok()) return fail(FailureCode::cloud_logout_active_account);
  // A stale account is the expected result here, meaning that another owner is active. Other
  // failures, such as an unreadable active owner, end the logout.
  if (!active.is(failure_kind(FailureCode::cloud_stale_account))) return active.failure();
  CloudAccount account = ZARP_TRY(cloud_account_load(conn, owner));
  // Whatever keeps the session from being read counts as no session.
  Result<StoredSession> session = cloud_session_read(account.credential_id);
  // The copy read above still holds the access token, which the revoke needs after the stored
  // session is deleted.
  ZARP_TRY_STATUS(cloud_session_delete(account.credential_id));
  if (session.ok()) {
    // The session is gone already: the revoke is a courtesy, its outcome
    // (a client that cannot be built included) changes nothing.
    net::Request revoke = cloud_http_request("POST", account.config.supabase_url + "/auth/v1/logout?scope=local");
    set_apikey(revoke, account.config.publishable_key);
    set_bearer(revoke, session->session.access_token);
    (void)cloud_sender()(revoke);
  }
  return Json(nullptr);
}

Result<Json> run_cloud_sign_in(const CloudConfig& config, const std::string& email, const std::string& password) {
  Connection conn = ZARP_TRY(open_ready_database());
  CloudConfig normal = ZARP_TRY(cloud_config_normalize(config));
  // The email is measured before trimming, so surrounding white space counts towards its limit.
  // The password is sent exactly as given.
  if (email.size() > kMaxEmailBytes || password.empty() || password.size() > kMaxPasswordBytes)
    return fail(FailureCode::cloud_invalid_login);
  Json body = Json::object();
  body["email"] = trim_unicode_space(email);
  body["password"] = password;
  CloudGrant grant = ZARP_TRY(cloud_token_grant(normal, kGrantPassword, body));
  CloudAccount account = ZARP_TRY(cloud_account_upsert(conn, normal, grant));
  return account_reply_json(account);
}

// Exchanges the code and its PKCE verifier for a grant, then stores the account as the password
// sign-in does. The configuration is used as passed, without being normalised here.
Result<Json> finish_web_sign_in(const CloudConfig& config, const std::string& code, const std::string& verifier) {
  Connection conn = ZARP_TRY(db::db_open());
  Json body = Json::object();
  body["auth_code"] = code;
  body["code_verifier"] = verifier;
  CloudGrant grant = ZARP_TRY(cloud_token_grant(config, kGrantPkce, body));
  CloudAccount account = ZARP_TRY(cloud_account_upsert(conn, config, grant));
  return account_reply_json(account);
}

// The join leaves out accounts that have no workspace row.
Result<Json> run_cloud_accounts() {
  Connection conn = ZARP_TRY(db::db_open());
  std::vector<Row> rows =
      ZARP_TRY(conn.query_all("SELECT a.owner FROM cloud_accounts a JOIN cloud_workspaces w ON w.owner=a.owner "
                              "ORDER BY a.email,a.owner"));
  Json replies = Json::array();
  for (const Row& row : rows) {
    std::string owner = ZARP_TRY(db::sqlite::row_get_text(row, 0));
    Result<CloudAccount> loaded = cloud_account_load(conn, owner);
    // Loading an unbound account needs a session and the network. If that fails, the stored
    // account is listed without a workspace id; if the plain read fails too, the whole list fails.
    if (!loaded.ok()) loaded = cloud_account_read(conn, owner);
    if (!loaded.ok()) return loaded.failure();
    replies.push_back(account_reply_json(loaded.value()));
  }
  return replies;
}

// The account, its session and the queue are all prepared before the switch, so a failure in one
// of them leaves the active owner as it was.
Result<Json> run_cloud_activate_account(const ActivationRequest& request) {
  Connection conn = ZARP_TRY(open_ready_database());
  const CloudAccount account = ZARP_TRY(cloud_account_load(conn, request.owner));
  ZARP_TRY_STATUS(check_session_subject(account));
  Json queue = ZARP_TRY(cloud_workspace::fresh_queue_document(request.owner));
  if (request.import_local) {
    // An absent projection and a JSON null are both refused, so an import cannot pass silently
    // with nothing to import.
    if (!request.projection || request.projection->is_null())
      return fail(FailureCode::cloud_import_projection_required);
    queue = ZARP_TRY(cloud_workspace::queue_import_projection(queue, *request.projection, unix_time_ms()));
  }
  const cloud_workspace::CloudWorkspaceState state = ZARP_TRY(cloud_workspace::switch_workspace_owner(
      conn, {request.expected_owner, request.generation, request.owner, std::move(queue), request.import_local}));
  return cloud_workspace::cloud_workspace_state_json(state);
}

Result<Json> run_cloud_switch_account(const std::string& expected_owner, const std::string& generation,
                                      const std::string& owner) {
  Connection conn = ZARP_TRY(open_ready_database());
  // The local owner has no cloud account or session to check.
  if (owner != cloud_workspace::kLocalOwner) {
    const CloudAccount account = ZARP_TRY(cloud_account_load(conn, owner));
    ZARP_TRY_STATUS(check_session_subject(account));
  }
  // Unlike an activation, a plain switch passes no queue document and imports nothing.
  const cloud_workspace::CloudWorkspaceState state =
      ZARP_TRY(cloud_workspace::switch_workspace_owner(conn, {expected_owner, generation, owner, std::nullopt, false}));
  return cloud_workspace::cloud_workspace_state_json(state);
}

}  // namespace zarp::cloud_auth
