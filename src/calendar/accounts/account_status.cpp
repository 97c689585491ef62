/*
 * Tells from the stored credentials whether a calendar account is connected. Nothing stored is an
 * ordinary answer, while a store that cannot be read or a damaged entry is an error, so a fault is
 * not shown as a signed-out account. Outlook and Google answer with a full status; CalDAV and Dida
 * answer with just the account, or nothing.
 */
#include "zarp/calendar/accounts/account_status.h"

#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/calendar/generic_caldav/caldav_connection.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/outlook_credential.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {

Result<CalendarConnectionStatus> outlook_status_task(const outlook::OutlookEnv& env) {
  std::optional<outlook::StoredOutlookCredential> stored = ZARP_TRY(outlook::outlook_find_credential(env));
  // The third field is true for Outlook even without a sign-in, whereas Google derives it from the
  // stored client id.
  if (!stored) return CalendarConnectionStatus{std::nullopt, false, true, false};
  const outlook::OutlookCredential& c = stored->credential;
  // Connected depends on the refresh token alone, so an expired access token does not matter, and
  // a stored entry with an empty refresh token still shows its account but counts as not
  // connected.
  return CalendarConnectionStatus{c.account, !c.refresh_token.empty(), true, outlook_can_write_calendars(c.scope)};
}

Result<CalendarConnectionStatus> google_status_task(const google::GoogleEnv& env) {
  std::optional<credentials::GoogleSecret> secret = ZARP_TRY(credentials::google_credentials_find(env.places));
  if (!secret) return CalendarConnectionStatus{};
  std::optional<std::string> email;
  // An empty address is reported as no address, without affecting the other fields.
  if (!secret->email.empty()) email = secret->email;
  return CalendarConnectionStatus{email, !secret->refresh_token.empty(), !secret->client_id.empty(),
                                  google_scopes_allow_write(secret->scope)};
}

Result<std::optional<std::string>> caldav_status_task() {
  credentials::ReadResult read = credentials::credential_read(credentials::app_service(), kCaldavCredentialAccount);
  if (!read.ok()) return fail(errors::kCaldavCredentialsUnreadable);
  // The read has two layers, a result and an optional inside it. Both must be checked before
  // **read takes the text out.
  if (!read->has_value()) return std::optional<std::string>();
  Result<CaldavConnection> connection = caldav_connection_from_json(**read);
  if (!connection.ok()) return fail(errors::kCaldavConnectionDamaged);
  return std::optional<std::string>(caldav_account_label(*connection));
}

Result<std::optional<std::string>> dida_status_task() {
  credentials::ReadResult read = credentials::credential_read(credentials::app_service(), kDidaCredentialAccount);
  if (!read.ok()) return fail(errors::kDidaCredentialLocked);
  if (!read->has_value()) return std::optional<std::string>();
  Result<DidaSubscription> subscription = dida_subscription_from_json(**read);
  if (!subscription.ok()) return fail(errors::kDidaStoredInvalid);
  return std::optional<std::string>(subscription->account);
}

}  // namespace zarp::calendar
