/*
 * Fetches the list of remote calendars for a provider's signed-in account. Each function ties its
 * work to the auth generation: it gets the generation with or before the sign-in, makes the
 * request, then checks that the generation has not moved. The functions take no lock around the
 * request themselves, so a disconnect can happen meanwhile, and the final check then discards the
 * list.
 */
#include "zarp/calendar/accounts/calendar_lists.h"

#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/generic_caldav/caldav_provider.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_calendars.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/outlook/outlook_graph.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/calendar/provider/auth_locks.h"

namespace zarp::calendar {
namespace {

// kAuthChanged when the generation moved since `before`.
Status unchanged_since(ProviderAuthLock& lock, uint64_t before) {
  // Any difference counts as a change. If the generation itself cannot be read, that error is
  // returned instead.
  if (ZARP_TRY(read_calendar_auth_generation(lock)) != before) return fail(errors::kAuthChanged);
  return ok();
}

}  // namespace

Result<std::vector<RemoteCalendar>> caldav_calendars_blocking(const std::optional<std::string>& expected_account) {
  // Must be read before the connection is loaded. If it reads 4 and a disconnect then makes it 5,
  // the last check sees 5 and fails; read after loading, it would miss a change in between.
  const uint64_t generation = ZARP_TRY(read_calendar_auth_generation(caldav_auth_lock()));
  CaldavConnection connection = ZARP_TRY(caldav_load_connection());
  // Checked before the request, so an account the caller did not expect is never asked for its
  // calendars.
  ZARP_TRY_STATUS(account_changed_error(expected_account, caldav_account_label(connection)));
  std::vector<RemoteCalendar> calendars = ZARP_TRY(caldav_list_calendars(connection));
  ZARP_TRY_STATUS(unchanged_since(caldav_auth_lock(), generation));
  return calendars;
}

Result<std::vector<RemoteCalendar>> google_calendars_blocking(const std::optional<std::string>& expected_account,
                                                              const google::GoogleEnv& env) {
  ProviderAuthLock& lock = google::google_auth_lock();
  const uint64_t generation = ZARP_TRY(read_calendar_auth_generation(lock));
  credentials::GoogleSecret secret = ZARP_TRY(google::google_access_token(expected_account, env));
  std::vector<RemoteCalendar> calendars = ZARP_TRY(google::google_list_calendars(secret.access_token, env)).calendars;
  // The granted scope limits the whole account, so without write access even a calendar the user
  // owns is marked read-only. The flag is only ever lowered here, never raised.
  if (!google_scopes_allow_write(secret.scope))
    for (RemoteCalendar& calendar : calendars) calendar.writable = false;
  ZARP_TRY_STATUS(unchanged_since(lock, generation));
  return calendars;
}

Result<std::vector<RemoteCalendar>> outlook_calendars_blocking(const std::optional<std::string>& expected_account,
                                                               const outlook::OutlookEnv& env) {
  // The token brings the generation it belongs to, so there is no separate read beforehand as for
  // the other providers.
  outlook::OutlookToken token = ZARP_TRY(outlook::outlook_access_token(expected_account, env));
  std::vector<RemoteCalendar> calendars = ZARP_TRY(outlook::outlook_list_calendars(token.credential));
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(token.generation));
  return calendars;
}

Result<std::vector<RemoteCalendar>> icloud_calendars_task(const std::optional<std::string>& expected_account) {
  const uint64_t generation = ZARP_TRY(read_calendar_auth_generation(icloud_auth_lock()));
  credentials::ICloudLogin login = ZARP_TRY(icloud_load_login());
  ZARP_TRY_STATUS(account_changed_error(expected_account, login.apple_id));
  std::vector<RemoteCalendar> calendars =
      ZARP_TRY(icloud_list_calendars(login.apple_id, login.app_password, login.home));
  ZARP_TRY_STATUS(unchanged_since(icloud_auth_lock(), generation));
  return calendars;
}

}  // namespace zarp::calendar
