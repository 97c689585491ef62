/*
 * Hands out a Google access token, renewing and storing it when it is close to expiry.
 * google_access_token holds the token lock throughout, so renewals in this process run one at a
 * time. The authorization lock is taken inside it, separately for reading and for saving, and is
 * free during the network request. The generation and stored text from the read therefore travel
 * to the save, where a changed generation stops the write.
 */
#include "zarp/calendar/google/google_tokens.h"

#include <filesystem>
#include <variant>

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/google/google_requests.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/net/net_settings.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar::google {
namespace {

// Only access_token is required. The other fields may be missing, and google_access_token then
// keeps old values or applies a default lifetime.
Result<TokenResponse> token_response_from_value(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct TokenResponse"));
  TokenResponse r;
  r.access_token = ZARP_TRY(get_required<std::string>(value, "access_token"));
  r.refresh_token = ZARP_TRY(get_optional<std::string>(value, "refresh_token"));
  r.expires_in = ZARP_TRY(get_optional<int64_t>(value, "expires_in"));
  r.scope = ZARP_TRY(get_optional<std::string>(value, "scope"));
  return r;
}

bool legacy_file_exists(const GoogleEnv& env) {
  auto path = credentials::legacy_google_auth_path(env.places);
  std::error_code ec;
  // The error_code form does not throw on a file system error; the file then counts as absent.
  return path && std::filesystem::exists(*path, ec);
}

struct StoredRecord {
  uint64_t generation;
  credentials::StoredGoogleSecret stored;
};

// Steps under the authorization lock: the generation, the legacy move, the
// stored record exactly as stored.
Result<StoredRecord> read_stored_record(const GoogleEnv& env) {
  ProviderAuthLock& lock = google_auth_lock();
  auto guard = lock.mutex.lock();
  if (!guard) return fail(calendar::errors::kAuthLockPoisoned);
  const uint64_t generation = lock.generation;
  // This must precede the read below, so that the read sees the record after the move.
  if (legacy_file_exists(env)) ZARP_TRY(credentials::google_credentials_load_locked(env.places));
  auto stored = ZARP_TRY(credentials::google_secret_read(env.places));
  return StoredRecord{generation, std::move(stored)};
}

}  // namespace

Result<TokenResponse> read_token_response(std::string_view body) {
  return read_json_text<TokenResponse>(body, token_response_from_value);
}

// The object is never freed, so the lock stays usable while other statics are destroyed at exit.
ProviderAuthLock& google_auth_lock() {
  static ProviderAuthLock* lock = new ProviderAuthLock{credentials::google_auth_mutex()};
  return *lock;
}

credentials::PoisonMutex& google_token_lock() {
  static credentials::PoisonMutex* mutex = new credentials::PoisonMutex();
  return *mutex;
}

// Both account checks come before the expiry test, so a record for the wrong account is neither
// returned nor renewed.
Result<GoogleSecret> google_access_token(const std::optional<std::string>& expected_account, const GoogleEnv& env) {
  auto token_guard = google_token_lock().lock();
  if (!token_guard) return fail(errors::kTokenLockPoisoned);
  StoredRecord read = ZARP_TRY(read_stored_record(env));
  const GoogleSecret& old = read.stored.secret;
  ZARP_TRY_STATUS(account_changed_error(expected_account, old.email));
  ZARP_TRY_STATUS(calendar_account_guard(old.email));
  // The token must outlast the next 60 seconds. With expires_at 1000 it is reused at 939 but
  // renewed at 940.
  if (now_seconds(env) + 60 < old.expires_at) return old;

  TokenResponse reply = ZARP_TRY(google_refresh_request(old));
  // The renewed record starts as a copy, because Google often leaves the refresh token out of a
  // renewal reply; a missing or blank scope likewise keeps the old one.
  GoogleSecret renewed = old;
  renewed.access_token = reply.access_token;
  if (reply.refresh_token) renewed.refresh_token = *reply.refresh_token;
  if (auto scope = non_blank_text(reply.scope)) renewed.scope = *scope;
  renewed.expires_at = token_expires_at(reply.expires_in, env);
  // If saving fails, the new token is not returned either, so callers never work with one that was
  // not stored.
  ZARP_TRY_STATUS(google_save_refreshed_token(read.generation, read.stored.text, renewed, env));
  return renewed;
}

// Sends the form without the retry loop used for GETs. A body that cannot be read and one that
// cannot be parsed share the same error prefix.
Result<TokenResponse> google_token_request(const FormPairs& pairs) {
  net::Outcome outcome = net::send_form(google_request(net::net_settings().services.google_oauth_token), pairs);
  auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || net::is_status_failure(*reply)) return fail(google_error_message(outcome));
  auto body = net::http_body_read_limited(*reply);
  if (!body) return fail(errors::kUnreadableTokenReply + body.error());
  auto response = read_token_response(*body);
  if (!response) return fail(errors::kUnreadableTokenReply + response.error());
  return response;
}

Result<TokenResponse> google_refresh_request(const GoogleSecret& record) {
  return google_token_request({{"client_id", record.client_id},
                               {"client_secret", record.client_secret},
                               {"refresh_token", record.refresh_token},
                               {"grant_type", "refresh_token"}});
}

// A missing lifetime counts as one hour: at second 1000 the result is 4600.
int64_t token_expires_at(std::optional<int64_t> expires_in, const GoogleEnv& env) {
  return now_seconds(env) + expires_in.value_or(3600);
}

std::optional<std::string> non_blank_text(std::optional<std::string> text) {
  if (!text || is_blank(*text)) return std::nullopt;
  return text;
}

Status google_save_refreshed_token(uint64_t generation, std::string_view stored_text, const GoogleSecret& record,
                                   const GoogleEnv& env) {
  ProviderAuthLock& lock = google_auth_lock();
  auto guard = lock.mutex.lock();
  if (!guard) return fail(calendar::errors::kAuthLockPoisoned);
  // The comparison and the write share one hold of the lock, so code that changes the generation
  // under this lock cannot slip between them.
  if (lock.generation != generation) return fail(calendar::errors::kAuthChanged);
  return credentials::credential_write_if_unchanged(env.places.store, env.places.service, credentials::kGoogleAccount,
                                                    stored_text, credentials::google_secret_to_json(record));
}

}  // namespace zarp::calendar::google
