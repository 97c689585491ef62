/*
 * Hands out Outlook access tokens, renewing the stored credential through the token endpoint when
 * it is close to expiry. Two process-wide locks are involved: the refresh lock is taken first and
 * held across the network call, while the auth lock is held briefly around the generation number
 * and the credential store. The generation read with the credential travels with the token, so
 * that later steps can detect that the sign-in changed in the meantime.
 */
#include "zarp/calendar/outlook/outlook_tokens.h"

#include <limits>
#include <variant>

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/credentials/store.h"
#include "zarp/net/http.h"
#include "zarp/net/net_settings.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar::outlook {
namespace {

// The result points into the reply, so the reply must outlive it. A reply that is valid JSON but
// no object gives null.
const std::string* reply_text(const Json& reply, std::string_view key) {
  return reply.is_object() ? find_text_member(reply, key) : nullptr;
}

// "expires_in" when it is an integer within the signed 64-bit range.
int64_t lifetime_of(const Json& reply) {
  const Json* value = reply.is_object() ? find_member(reply, "expires_in") : nullptr;
  // A string such as "3600" or a fraction is no integer and gets the default lifetime.
  if (value == nullptr || !value->is_number_integer()) return kDefaultTokenLifetimeSeconds;
  // Unsigned values are checked first because one above the signed maximum would not survive the
  // conversion. Negative values take the last return unchanged.
  if (value->is_number_unsigned()) {
    const uint64_t n = value->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return kDefaultTokenLifetimeSeconds;
    return static_cast<int64_t>(n);
  }
  return value->get<int64_t>();
}

// Clamps instead of overflowing: the maximum minus 10, plus 300, gives the maximum. Overflow needs
// two operands of the same sign, so the sign of b alone tells which end was passed.
int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

// Both values come from one hold of the auth lock, so the generation belongs to this credential.
// The save later compares the stored text with what the store then holds.
struct ReadUnderLock {
  uint64_t generation;
  StoredOutlookCredential stored;
};

Result<ReadUnderLock> read_generation_and_credential(const OutlookEnv& env) {
  ProviderAuthLock& lock = outlook_auth_lock();
  auto guard = lock.mutex.lock();
  if (!guard) return fail(calendar::errors::kAuthLockPoisoned);
  const uint64_t generation = lock.generation;
  StoredOutlookCredential stored = ZARP_TRY(outlook_load_credential(env));
  return ReadUnderLock{generation, std::move(stored)};
}

}  // namespace

// Allocated once and not destroyed, so threads still running at process exit can use the lock. The
// mutex is created first because the lock object is built from it.
ProviderAuthLock& outlook_auth_lock() {
  static credentials::PoisonMutex* mutex = new credentials::PoisonMutex();
  static ProviderAuthLock* lock = new ProviderAuthLock{*mutex};
  return *lock;
}

// Separate from the auth lock, so a slow token request does not block a generation check.
credentials::PoisonMutex& outlook_refresh_lock() {
  static credentials::PoisonMutex* mutex = new credentials::PoisonMutex();
  return *mutex;
}

Result<OutlookToken> outlook_access_token(const std::optional<std::string>& expected_account, const OutlookEnv& env) {
  // Held until return, so callers refresh one after the other. A caller that waited reads the
  // credential afterwards and can find the one just renewed.
  auto refresh_guard = outlook_refresh_lock().lock();
  if (!refresh_guard) return fail(errors::kAuthMoved);
  ReadUnderLock read = ZARP_TRY(read_generation_and_credential(env));
  const OutlookCredential& old = read.stored.credential;
  // Both account checks run before a token is returned or a refresh is sent.
  ZARP_TRY_STATUS(account_changed_error(expected_account, old.account));
  ZARP_TRY_STATUS(calendar_account_guard(old.account));

  // The comparison is strict: a token that expires exactly at now plus the margin is renewed.
  if (old.expires_at > saturating_add(unix_now_secs(env), kRefreshMarginSeconds)) {
    // The auth lock was released after the read, so the generation is compared again before the
    // token is handed out.
    ZARP_TRY_STATUS(outlook_check_auth_generation(read.generation));
    return OutlookToken{old, read.generation};
  }

  // Write scopes are requested again only when the stored scope has them, so a refresh does not
  // widen a read-only sign-in.
  const char* scope = outlook_can_write_calendars(old.scope) ? kOutlookWriteScopes : kOutlookReadScopes;
  Json reply = ZARP_TRY(outlook_token_post({{"client_id", old.client_id},
                                            {"grant_type", "refresh_token"},
                                            {"refresh_token", old.refresh_token},
                                            {"scope", scope}}));
  OutlookCredential renewed = ZARP_TRY(outlook_token_from_reply(reply, old, env));
  // Saved before it is returned: if the save fails, the caller gets the failure and not the
  // renewed token.
  ZARP_TRY_STATUS(outlook_save_refreshed_credential(read.generation, read.stored.text, renewed, env));
  return OutlookToken{std::move(renewed), read.generation};
}

// The lock is released on return, so the answer holds for that moment only. Callers therefore
// repeat the check around their slow steps.
Status outlook_check_auth_generation(uint64_t generation) {
  ProviderAuthLock& lock = outlook_auth_lock();
  auto guard = lock.mutex.lock();
  if (!guard) return fail(calendar::errors::kAuthLockPoisoned);
  if (lock.generation != generation) return fail(errors::kAuthMoved);
  return ok();
}

Result<Json> outlook_token_post(const FormPairs& pairs) {
  net::Request request;
  request.method = "POST";
  request.url = net::net_settings().services.microsoft_oauth_token;
  request.total_timeout = std::chrono::seconds(30);
  request.connect_timeout = std::chrono::seconds(10);
  request.max_redirects = 0;
  net::Outcome outcome = net::send_form(std::move(request), pairs);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  // A network failure and an error status give the same failure text; the reply's error body is
  // not read.
  if (reply == nullptr || net::is_status_failure(*reply)) return fail(errors::kTokenRefused);
  Result<std::string> body = net::http_body_read_limited(*reply);
  if (!body.ok()) return fail(errors::kTokenReplyInvalid);
  Result<Json> value = parse_json(*body);
  if (!value.ok()) return fail(errors::kTokenReplyInvalid);
  return value;
}

// On a refresh, the previous credential fills in a refresh token or scope that the reply leaves
// out. Without a previous one, a missing refresh token is a failure.
Result<OutlookCredential> outlook_token_from_reply(const Json& reply, const std::optional<OutlookCredential>& previous,
                                                   const OutlookEnv& env) {
  const int64_t now = unix_now_secs(env);
  OutlookCredential c;
  const std::string* access = reply_text(reply, "access_token");
  if (access == nullptr) return fail(errors::kNoAccessToken);
  c.access_token = *access;

  if (const std::string* refresh = reply_text(reply, "refresh_token")) {
    c.refresh_token = *refresh;
  } else if (previous) {
    c.refresh_token = previous->refresh_token;
  } else {
    return fail(errors::kNoRefreshToken);
  }

  if (const std::string* scope = reply_text(reply, "scope")) {
    c.scope = *scope;
  } else if (previous) {
    c.scope = previous->scope;
  }
  // Checks the scope in effect, whether it came from the reply or was carried over.
  if (!outlook_scope_can_read(c.scope)) return fail(errors::kNoCalendarScope);

  c.expires_at = saturating_add(now, lifetime_of(reply));
  c.account = previous ? previous->account : std::string();
  c.client_id = previous ? previous->client_id : env.client_id;
  return c;
}

// The generation check and the write share one hold of the auth lock, so a generation change made
// under that lock cannot slip in between them. The write also depends on the store still holding
// stored_text.
Status outlook_save_refreshed_credential(uint64_t generation, std::string_view stored_text,
                                         const OutlookCredential& credential, const OutlookEnv& env) {
  ProviderAuthLock& lock = outlook_auth_lock();
  auto guard = lock.mutex.lock();
  if (!guard) return fail(calendar::errors::kAuthLockPoisoned);
  if (lock.generation != generation) return fail(calendar::errors::kAuthChanged);
  return credentials::credential_write_if_unchanged(env.places.store, env.places.service, kOutlookCredentialAccount,
                                                    stored_text, outlook_credential_json(credential));
}

}  // namespace zarp::calendar::outlook
