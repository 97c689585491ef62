#include "zarp/calendar/generic_caldav/caldav_provider.h"

#include <algorithm>

#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/caldav/utc_stamp.h"
#include "zarp/calendar/generic_caldav/caldav_request.h"
#include "zarp/calendar/provider/auth_locks.h"
#include "zarp/calendar/provider/clock.h"
#include "zarp/calendar/recurrence/expand.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {

Result<std::vector<RemoteCalendar>> caldav_list_calendars(const CaldavConnection& connection) {
  std::string reply = ZARP_TRY(
      caldav_request(connection, connection.home, "PROPFIND", connection.direct ? 0 : 1, caldav_calendar_list_body()));
  return caldav_calendar_list(reply, connection.server, connection.home);
}

Result<CaldavWindowBounds> caldav_window_bounds(std::string_view start, std::string_view end) {
  std::string start_stamp = ZARP_TRY(caldav_utc_stamp(start));
  std::string end_stamp = ZARP_TRY(caldav_utc_stamp(end));
  Result<tz::Instant> start_instant = parse_event_instant(start);
  Result<tz::Instant> end_instant = parse_event_instant(end);
  if (!(start_stamp < end_stamp) || !start_instant.ok() || !end_instant.ok()) return fail(errors::kCaldavBadWindow);
  return CaldavWindowBounds{std::move(start_stamp), std::move(end_stamp), *start_instant, *end_instant};
}

namespace {

// One calendar of a window fetch: its events, or the failure of this
// calendar alone.
Result<std::vector<RemoteEvent>> fetch_calendar(const CaldavConnection& connection, const RemoteCalendar& calendar,
                                                const CaldavWindowBounds& bounds, const std::string& label,
                                                const CacheSnapshot& snapshot, std::string_view start,
                                                std::string_view end, int64_t fetch_start) {
  std::string reply = ZARP_TRY(caldav_request(connection, calendar.id, "REPORT", 1,
                                              caldav_calendar_query_body(bounds.start_stamp, bounds.end_stamp)));
  CaldavCalendarRef ref{calendar.id, calendar.title, calendar.color};
  std::vector<RemoteEvent> events = ZARP_TRY(
      caldav_events_from_report(reply, ref, CaldavWindow{bounds.start, bounds.end}, computer_time_zone_name()));
  ZARP_TRY_STATUS(caldav_check_account(label));
  ZARP_TRY_STATUS(cache_replace_window(snapshot, calendar.id, start, end, events, fetch_start));
  return events;
}

}  // namespace

Result<CalendarWindowResult> caldav_events_window(std::string_view start, std::string_view end,
                                                  const std::vector<std::string>& calendar_ids,
                                                  const std::optional<std::string>& expected_account) {
  CaldavConnection connection = ZARP_TRY(caldav_load_connection());
  std::string label = caldav_account_label(connection);
  ZARP_TRY_STATUS(account_changed_error(expected_account, label));
  CaldavWindowBounds bounds = ZARP_TRY(caldav_window_bounds(start, end));
  std::vector<RemoteCalendar> calendars = ZARP_TRY(caldav_list_calendars(connection));
  CacheSnapshot snapshot = ZARP_TRY(cache_snapshot(kCaldavProvider, label, calendar_ids));
  int64_t fetch_start = unix_now_ms();

  CalendarWindowResult result;
  for (const std::string& id : calendar_ids) {
    auto calendar =
        std::find_if(calendars.begin(), calendars.end(), [&](const RemoteCalendar& c) { return c.id == id; });
    if (calendar == calendars.end()) {
      result.failures.push_back({id, "CalDAV", errors::kCaldavCalendarMissing});
      continue;
    }
    Result<std::vector<RemoteEvent>> events =
        fetch_calendar(connection, *calendar, bounds, label, snapshot, start, end, fetch_start);
    if (!events.ok()) {
      result.failures.push_back({id, calendar->title, events.error()});
      continue;
    }
    result.successfulCalendarIds.push_back(id);
    for (RemoteEvent& event : events.value()) result.events.push_back(std::move(event));
  }
  ZARP_TRY_STATUS(caldav_check_account(label));
  ZARP_TRY_STATUS(cache_verify_snapshot(snapshot));
  return result;
}

Result<CalendarConnection> caldav_connect_flow(std::string_view server_text, std::string_view username,
                                               std::string_view password) {
  std::string server = ZARP_TRY(caldav_server_url(server_text)).href();
  std::string user = ZARP_TRY(caldav_check_login(username, password));
  ProviderAuthLock& lock = caldav_auth_lock();
  uint64_t ticket = ZARP_TRY(bump_calendar_auth_generation(lock));
  CaldavConnection connection{server, user, std::string(password), server, false};

  std::string reply = ZARP_TRY(caldav_request(connection, server, "PROPFIND", 0, caldav_discovery_body()));
  CaldavDiscovery step = ZARP_TRY(caldav_discover_step(server, reply));
  if (step.kind == CaldavDiscovery::Kind::principal) {
    std::string principal_reply =
        ZARP_TRY(caldav_request(connection, step.address, "PROPFIND", 0, caldav_discovery_body()));
    connection.home = ZARP_TRY(caldav_home_from_principal(server, step.address, principal_reply));
    connection.direct = false;
  } else {
    connection.home = step.address;
    connection.direct = step.server_lists_calendars;
  }
  std::vector<RemoteCalendar> calendars = ZARP_TRY(caldav_list_calendars(connection));
  if (calendars.empty()) return fail(errors::kCaldavNoCalendars);

  ZARP_TRY_STATUS(commit_calendar_auth(lock, ticket, [&] {
    return credentials::credential_write(credentials::app_service(), kCaldavCredentialAccount,
                                         caldav_connection_to_json(connection));
  }));
  return CalendarConnection{caldav_account_label(connection), std::move(calendars), std::nullopt};
}

}  // namespace zarp::calendar
