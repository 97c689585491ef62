/*
 * Shared steps for a request to the cloud backend: opening a ready database, getting an account
 * with a valid session, and checking the owner again after a wait.
 */
#include "zarp/cloud_auth/backend_attempt.h"

#include "zarp/cloud_account/db_ready.h"
#include "zarp/db/main_database.h"
#include "zarp/net/http.h"

namespace zarp::cloud_auth {

Result<db::sqlite::Connection> open_cloud_database() {
  db::sqlite::Connection conn = ZARP_TRY(db::db_open());
  ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
  return conn;
}

Result<AttemptCredentials> attempt_credentials(const std::string& owner, bool force_refresh) {
  db::sqlite::Connection conn = ZARP_TRY(db::db_open());
  // The owner is checked first, so no session is fetched or refreshed for one that is not active.
  ZARP_TRY_STATUS(ensure_active_owner(conn, owner));
  CloudAccount account = ZARP_TRY(cloud_account_load(conn, owner));
  Session session = ZARP_TRY(cloud_session_valid(account.session_owner(), force_refresh));
  return AttemptCredentials{std::move(account), std::move(session)};
}

Status ensure_still_active(const std::string& owner) {
  db::sqlite::Connection conn = ZARP_TRY(db::db_open());
  return ensure_active_owner(conn, owner);
}

std::string visible_content_type(const net::Reply& reply) {
  std::optional<std::string_view> value = reply.header("content-type");
  if (!value) return {};
  for (char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab and bytes 32 to 126 pass; one other byte, such as C3, empties the whole value, as if the
    // header were missing.
    if (byte != '\t' && (byte < 32 || byte > 126)) return {};
  }
  return std::string(*value);
}

}  // namespace zarp::cloud_auth
