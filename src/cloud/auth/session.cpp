/*
 * Turns a session into JSON text and back, and keeps that text in the credential store under the
 * caller's credential id. The refresh path reads the stored text, checks whose session it is,
 * trades the refresh token for a new grant and writes the result back against the exact text it
 * read. That text therefore travels beside the parsed session from the read to the write. Sign-in
 * and logout write and delete without such a comparison.
 */
#include "zarp/cloud_auth/session.h"

#include <array>
#include <chrono>

#include "zarp/base/record_members.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/credentials/store.h"
#include "zarp/runtime/contained.h"

namespace zarp::cloud_auth {

namespace {

// Reading and writing share this table, so the two forms cannot drift apart. Since each key is
// required, adding or renaming one makes sessions already stored read as CLOUD_INVALID_SESSION.
constexpr std::array<records::Member<Session>, 4> kSessionMembers{{
    {"access_token", records::Presence::required, records::read_field<&Session::access_token>,
     records::write_field<&Session::access_token>},
    {"refresh_token", records::Presence::required, records::read_field<&Session::refresh_token>,
     records::write_field<&Session::refresh_token>},
    {"expires_at", records::Presence::required, records::read_field<&Session::expires_at>,
     records::write_field<&Session::expires_at>},
    {"user_id", records::Presence::required, records::read_field<&Session::user_id>,
     records::write_field<&Session::user_id>},
}};
static_assert(records::keys_need_no_escaping(kSessionMembers));

// A credential-store step that throws (its work died) answers the store's
// unavailability, like a store that cannot be reached.
template <typename F>
auto store_step(F&& step) -> decltype(step()) {
  return runtime::catch_everything(step, [] { return fail(FailureCode::cloud_credential_store_unavailable); });
}

}  // namespace

std::string session_json(const Session& session) {
  std::string out;
  records::write_members<Session>(out, kSessionMembers, session);
  return out;
}

Result<Session> session_from_text(std::string_view text) {
  Result<Json> value = parse_json(text);
  if (!value.ok() || !value->is_object()) return fail(FailureCode::cloud_invalid_session);
  Result<Session> session = records::read_record(*value, "Session", kSessionMembers);
  // The record reader's own message, which would name the field at fault, gives way to the one
  // code callers expect.
  if (!session.ok()) return fail(FailureCode::cloud_invalid_session);
  return session;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Result<StoredSession> cloud_session_read(std::string_view credential_id) {
  Result<std::optional<std::string>> read = store_step([&]() -> Result<std::optional<std::string>> {
    credentials::ReadResult r = credentials::credential_read(credentials::cloud_session_service(), credential_id);
    if (!r.ok()) return fail(FailureCode::cloud_credential_store_unavailable);
    return std::move(r).value();
  });
  if (!read.ok()) return read.failure();
  if (!read->has_value()) return fail(FailureCode::cloud_login_required);
  std::string text = std::move(**read);
  // Parsed while `text` is still whole; the return below moves it away.
  Session session = ZARP_TRY(session_from_text(text));
  return StoredSession{std::move(text), std::move(session)};
}

Result<Session> cloud_session_valid(const SessionOwner& owner, bool force, const UnixClock& now) {
  StoredSession stored = ZARP_TRY(cloud_session_read(owner.credential_id));
  // Comes before the expiry test, so that another user's session is neither returned nor has its
  // refresh token sent.
  if (stored.session.user_id != owner.subject) return fail(FailureCode::cloud_invalid_session);
  // With now() at 1000, an expiry of 1061 is returned as stored, while 1060 is refreshed.
  if (!force && stored.session.expires_at > now() + 60) return stored.session;

  Json body = Json::object();
  body["refresh_token"] = stored.session.refresh_token;
  CloudGrant grant = ZARP_TRY(cloud_token_grant(owner.config, kGrantRefresh, body, now));
  if (grant.user_id != owner.subject) return fail(FailureCode::cloud_invalid_session);
  Session fresh{grant.access_token, grant.refresh_token, grant.expires_at, grant.user_id};
  const std::string text = session_json(fresh);
  // A failed write ends the call here, so the new tokens are not handed out unless they were
  // stored.
  ZARP_TRY_STATUS(store_step([&]() -> Status {
    // The store's own texts pass through: "保存的授权已变化，请刷新连接后重试" when
    // another command replaced the session meanwhile (that newer one stays).
    return credentials::credential_write_if_unchanged(credentials::cloud_session_service(), owner.credential_id,
                                                      stored.text, text);
  }));
  return fresh;
}

// Replaces whatever the id held, with no check of the earlier text.
Status cloud_session_store(std::string_view credential_id, const Session& session) {
  const std::string text = session_json(session);
  return store_step([&]() -> Status {
    return credentials::credential_write(credentials::cloud_session_service(), credential_id, text);
  });
}

Status cloud_session_delete(std::string_view credential_id) {
  return store_step(
      [&]() -> Status { return credentials::credential_delete(credentials::cloud_session_service(), credential_id); });
}

}  // namespace zarp::cloud_auth
