#include "zarp/calendar/dida/dida_provider.h"

#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/dida/dida_feed.h"
#include "zarp/calendar/dida/dida_feed_cache.h"
#include "zarp/calendar/dida/dida_feed_fetch.h"
#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/calendar/provider/auth_locks.h"
#include "zarp/calendar/provider/clock.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {

Result<CalendarWindowResult> dida_subscription_events(std::string_view start, std::string_view end,
                                                      const std::vector<std::string>& calendar_ids,
                                                      const std::optional<std::string>& expected_account) {
  DidaSubscription subscription = ZARP_TRY(load_dida_subscription());
  ZARP_TRY_STATUS(account_changed_error(expected_account, subscription.account));
  ZARP_TRY_STATUS(check_dida_calendar_ids(calendar_ids));
  if (calendar_ids.empty()) return CalendarWindowResult{};
  DidaWindow window = ZARP_TRY(check_dida_window(start, end));
  CacheSnapshot snapshot = ZARP_TRY(cache_snapshot(kDidaProvider, subscription.account, calendar_ids));
  int64_t fetch_start = unix_now_ms();
  std::vector<RemoteEvent> events = ZARP_TRY(fetch_dida_feed_events(subscription, window));
  // A connect to another link while we downloaded: its account must never
  // receive the old feed's events.
  DidaSubscription now = ZARP_TRY(load_dida_subscription());
  if (now.account != subscription.account) return fail(errors::kDidaSwitched);
  ZARP_TRY_STATUS(cache_replace_window(snapshot, kDidaCalendarId, start, end, events, fetch_start));
  return CalendarWindowResult{std::move(events), calendar_ids, {}};
}

Result<std::vector<RemoteCalendar>> dida_calendars(const std::optional<std::string>& expected_account) {
  DidaSubscription subscription = ZARP_TRY(load_dida_subscription());
  ZARP_TRY_STATUS(account_changed_error(expected_account, subscription.account));
  return std::vector<RemoteCalendar>{dida_subscription_calendar()};
}

Result<CalendarConnection> dida_connect(std::string_view subscription_link) {
  std::string link = ZARP_TRY(dida_subscription_url(subscription_link));
  ProviderAuthLock& lock = dida_auth_lock();
  uint64_t ticket = ZARP_TRY(bump_calendar_auth_generation(lock));
  std::string label = dida_account_label(link);

  DidaFeedDownload download = ZARP_TRY(fetch_dida_feed(link, std::nullopt, std::nullopt));
  const DidaFeedBody* body = std::get_if<DidaFeedBody>(&download);
  if (!body) return fail(errors::kDidaUnexpected);
  auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  ZARP_TRY(dida_feed_events(*body->body, dida_validation_window(tz::Instant{now, 0}), computer_time_zone_name()));

  ZARP_TRY_STATUS(commit_calendar_auth(lock, ticket, [&] {
    return credentials::credential_write(credentials::app_service(), kDidaCredentialAccount,
                                         dida_subscription_to_json({link, label}));
  }));
  return CalendarConnection{label, {dida_subscription_calendar()}, std::nullopt};
}

}  // namespace zarp::calendar
