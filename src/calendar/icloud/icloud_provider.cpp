/*
 * Connects an iCloud account and reads its calendars and event windows over CalDAV. Connecting
 * follows the chain from the well-known address to the principal, the calendar home and the
 * calendar list, and saves the login only once that list has entries. A window fetch takes a cache
 * snapshot first, reads tags and colours for the whole home, then handles the calendars one by
 * one, from the memo or by a REPORT. One calendar's failure is recorded beside the others' events,
 * but a snapshot that no longer verifies fails the whole window.
 */
#include "zarp/calendar/icloud/icloud_provider.h"

#include <filesystem>
#include <system_error>

#include "zarp/base/errors.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/calendar/caldav/icloud_replies.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/caldav/utc_stamp.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/icloud/icloud_request.h"
#include "zarp/calendar/provider/auth_locks.h"
#include "zarp/calendar/provider/clock.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/credentials/store.h"
#include "zarp/net/net_settings.h"

namespace zarp::calendar {

Result<credentials::ICloudLogin> icloud_load_login() {
  return credentials::icloud_credentials_load([](std::string_view account) { return calendar_account_guard(account); });
}

namespace {

// Calendars without a colour get no entry, so a later lookup misses and leaves the event's colour
// as it was.
std::map<std::string, std::string> calendar_colors(const std::vector<RemoteCalendar>& calendars) {
  std::map<std::string, std::string> colors;
  for (const RemoteCalendar& c : calendars)
    if (c.color) colors[c.id] = *c.color;
  return colors;
}

// What the calendars of one window fetch share. The login, the snapshot and both time texts are
// borrowed and must outlive this object. Colours and tags are keyed by calendar address; both stay
// empty until the tag request has been answered.
struct WindowFetch {
  const credentials::ICloudLogin& login;
  std::string_view start;
  std::string_view end;
  std::string start_stamp;
  std::string end_stamp;
  const CacheSnapshot& snapshot;
  int64_t fetch_start;
  std::map<std::string, std::string> colors;
  std::map<std::string, std::string> tags;
};

// The repeat rules of the window's recurring series, one multiget per 100
// resources; false when some of them could not be read.
bool apply_series(const WindowFetch& f, const std::string& calendar, const std::string& reply,
                  std::vector<RemoteEvent>& events) {
  bool complete = true;
  std::vector<std::string> hrefs = icloud_series_hrefs(reply, calendar);
  std::map<std::string, SeriesRepeat> series;
  // At 100 per slice, 250 resources go out as 0-99, 100-199 and 200-249; std::min keeps the last
  // slice inside the vector.
  for (size_t from = 0; from < hrefs.size(); from += kIcloudMultigetSlice) {
    std::vector<std::string> slice(
        hrefs.begin() + static_cast<std::ptrdiff_t>(from),
        hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), from + kIcloudMultigetSlice)));
    Result<std::string> body = icloud_multiget_body(slice);
    if (!body.ok()) {
      // A failed slice does not stop the rest: the rules that were read are still applied, and the
      // false result keeps the window out of the memo.
      complete = false;
      continue;
    }
    Result<std::string> multiget = icloud_request(f.login.apple_id, f.login.app_password, calendar, "REPORT", 1, *body);
    if (!multiget.ok()) {
      complete = false;
      continue;
    }
    for (auto& [uid, repeat] : icloud_parse_series(*multiget, computer_time_zone_name()))
      series[uid] = std::move(repeat);
  }
  icloud_apply_series(events, series);
  return complete;
}

// One calendar of the window: its events, stored in the cache, or its failure.
Result<std::vector<RemoteEvent>> fetch_calendar(const WindowFetch& f, const std::string& calendar) {
  std::string memo_key = icloud_window_memo_key(f.login.apple_id, calendar, f.start, f.end);
  auto tag = f.tags.find(calendar);
  std::vector<RemoteEvent> events;
  bool complete = false;
  std::optional<IcloudWindowMemoEntry> memo;
  // Without a tag there is nothing to prove a memo entry current, so the memo is neither read here
  // nor stored below.
  if (tag != f.tags.end()) memo = icloud_window_memo_find(memo_key);
  if (memo && memo->tag == tag->second) {
    events = std::move(memo->events);
    complete = true;
  } else {
    std::string reply = ZARP_TRY(icloud_request(f.login.apple_id, f.login.app_password, calendar, "REPORT", 1,
                                                caldav_calendar_query_body(f.start_stamp, f.end_stamp)));
    std::string title = icloud_report_displayname(reply).value_or(kIcloudFallbackTitle);
    events = ZARP_TRY(icloud_parse_report(reply, calendar, title, computer_time_zone_name()));
    complete = apply_series(f, calendar, reply, events);
  }
  // Applied to memo hits as well, because a colour may have changed since the entry was stored.
  if (auto color = f.colors.find(calendar); color != f.colors.end())
    for (RemoteEvent& e : events) e.color = color->second;
  // Runs for memo hits too, so the cached window is rewritten whichever way the events were
  // obtained.
  ZARP_TRY_STATUS(cache_replace_window(f.snapshot, calendar, f.start, f.end, events, f.fetch_start));
  // The tag was read before the events. If the calendar changed in between, the entry carries the
  // older tag, and the next fetch sees a different one and reads again. An incomplete series read
  // is left out so that the next fetch retries it.
  if (tag != f.tags.end() && complete) icloud_window_memo_store(memo_key, {tag->second, events});
  return events;
}

}  // namespace

// Drops white space and five kinds of dash, the ASCII hyphen and four Unicode ones, since a pasted
// password may carry any of them. "abcd-efgh ijkl–mnop" becomes the 16 letters alone. Other
// characters are copied with all their bytes.
std::string normalize_app_password(std::string_view password) {
  std::string out;
  for (size_t pos = 0; pos < password.size();) {
    DecodedChar c = decode_utf8_at(password, pos);
    bool dash = c.code_point == U'-' || c.code_point == U'\u2010' || c.code_point == U'\u2011' ||
                c.code_point == U'\u2013' || c.code_point == U'\u2014';
    if (!dash && !is_unicode_white_space(c.code_point)) out.append(password.substr(pos, c.length));
    pos += c.length;
  }
  return out;
}

// Also refreshes the colour memo for the account, so listing calendars has an effect on later
// window fetches whose tag request fails.
Result<std::vector<RemoteCalendar>> icloud_list_calendars(std::string_view apple_id, std::string_view password,
                                                          std::string_view home) {
  std::string reply =
      ZARP_TRY(icloud_request(apple_id, password, home, "PROPFIND", 1, icloud_calendars_propfind_body()));
  std::vector<RemoteCalendar> calendars = ZARP_TRY(icloud_parse_calendars(reply, home));
  icloud_color_memo_store(apple_id, calendar_colors(calendars));
  return calendars;
}

Result<CalendarWindowResult> icloud_events_window(std::string_view start, std::string_view end,
                                                  const std::vector<std::string>& calendar_ids,
                                                  const std::optional<std::string>& expected_account) {
  // Checked for the whole list before the login is loaded, because each id is later used as a
  // request address that receives the password. One bad id fails the call.
  for (const std::string& id : calendar_ids)
    if (!is_icloud_host(id)) return fail(errors::kIcloudBadCalendarAddress);
  // Taken before any request, so the time handed to the cache is not later than the data it
  // describes.
  int64_t fetch_start = unix_now_ms();
  credentials::ICloudLogin login = ZARP_TRY(icloud_load_login());
  ZARP_TRY_STATUS(account_changed_error(expected_account, login.apple_id));
  CacheSnapshot snapshot = ZARP_TRY(cache_snapshot(kIcloudProvider, login.apple_id, calendar_ids));
  WindowFetch f{login,       start, end, ZARP_TRY(caldav_utc_stamp(start)), ZARP_TRY(caldav_utc_stamp(end)), snapshot,
                fetch_start, {},    {}};

  // A failed tag request only costs the memo and fresh colours.
  Result<std::string> tags =
      icloud_request(login.apple_id, login.app_password, login.home, "PROPFIND", 1, icloud_ctag_propfind_body());
  if (tags.ok()) {
    f.colors = icloud_calendar_colors(*tags, login.home);
    icloud_color_memo_store(login.apple_id, f.colors);
    f.tags = caldav_property_map(*tags, login.home, kCalendarServerNs, "getctag");
  } else {
    // The tags stay empty on this path, so each calendar is fetched in full and only the colours
    // come from the memo.
    f.colors = icloud_color_memo_find(login.apple_id);
  }

  CalendarWindowResult result;
  for (const std::string& id : calendar_ids) {
    Result<std::vector<RemoteEvent>> events = fetch_calendar(f, id);
    if (!events.ok()) {
      result.failures.push_back({id, kIcloudFallbackTitle, events.error()});
      continue;
    }
    result.successfulCalendarIds.push_back(id);
    for (RemoteEvent& e : events.value()) result.events.push_back(std::move(e));
  }
  // Failures were recorded with a fallback title. The extra listing is made only when there is one
  // to name, and if it fails too, the fallback stays.
  if (!result.failures.empty()) {
    Result<std::vector<RemoteCalendar>> listed = icloud_list_calendars(login.apple_id, login.app_password, login.home);
    if (listed.ok())
      for (CalendarWindowFailure& failure : result.failures)
        for (const RemoteCalendar& c : *listed)
          if (c.id == failure.calendarId) failure.title = c.title;
  }
  // Comes after the last calendar, so a change to the snapshot at any point of the fetch discards
  // the collected result instead of returning outdated events.
  ZARP_TRY_STATUS(cache_verify_snapshot(snapshot));
  return result;
}

// Being not connected is a normal answer here; other load errors are passed on, so callers can
// tell the two apart.
Result<IcloudStatus> icloud_status() {
  Result<credentials::ICloudLogin> login = icloud_load_login();
  if (login.ok()) return IcloudStatus{login->apple_id, true, true, false};
  if (login.is(credentials::kinds::kNotConnected)) return IcloudStatus{std::nullopt, true, false, false};
  return login.failure();
}

Result<CalendarConnection> icloud_connect(std::string_view apple_id_text, std::string_view password_text) {
  std::string apple_id(trim_unicode_white_space(apple_id_text));
  std::string password = normalize_app_password(password_text);
  // The length is counted in bytes, so 254 is the longest accepted.
  if (apple_id.find('@') == std::string::npos || apple_id.size() >= 255) return fail(errors::kIcloudNeedEmail);
  // Measured after normalizing: 16 letters typed in four groups with dashes are 19 characters long
  // but count as 16.
  if (password.size() < 8 || password.size() > 64) return fail(errors::kIcloudBadPassword);
  // Drawn before the network requests and handed to icloud_save_login at the end, which ties the
  // commit to the generation of this attempt.
  uint64_t ticket = ZARP_TRY(bump_calendar_auth_generation(icloud_auth_lock()));

  std::string well_known = net::net_settings().services.icloud_caldav_well_known;
  std::string reply =
      ZARP_TRY(icloud_request(apple_id, password, well_known, "PROPFIND", 0, icloud_principal_propfind_body()));
  std::optional<std::string> principal_href = caldav_find_href_property(reply, kDavNs, "current-user-principal");
  if (!principal_href) return fail(errors::kIcloudNoPrincipal);
  std::string principal = caldav_resolve_href(well_known, *principal_href);

  std::string home_reply =
      ZARP_TRY(icloud_request(apple_id, password, principal, "PROPFIND", 0, icloud_home_propfind_body()));
  std::optional<std::string> home_href = caldav_find_href_property(home_reply, kCaldavNs, "calendar-home-set");
  if (!home_href) return fail(errors::kIcloudNoHome);
  std::string home = caldav_resolve_href(principal, *home_href);

  std::vector<RemoteCalendar> calendars = ZARP_TRY(icloud_list_calendars(apple_id, password, home));
  // An empty list stops here, before the save, so the stored login is not replaced by one that has
  // no calendars to show.
  if (calendars.empty()) return fail(errors::kIcloudNoCalendars);
  ZARP_TRY_STATUS(icloud_save_login(ticket, {apple_id, password, home}));
  // Write indexes built under the previous login must not serve the new one.
  icloud_forget_write_indexes();
  return CalendarConnection{apple_id, std::move(calendars), std::nullopt};
}

// Writes the login, then removes the older login file if there is one. Both steps run inside
// commit_calendar_auth, under the generation the caller drew.
Status icloud_save_login(uint64_t generation, const credentials::ICloudLogin& login) {
  return commit_calendar_auth(icloud_auth_lock(), generation, [&]() -> Status {
    ZARP_TRY_STATUS(credentials::credential_write(credentials::app_service(), credentials::kICloudAccount,
                                                  credentials::icloud_login_to_json(login)));
    if (std::optional<std::filesystem::path> legacy = credentials::legacy_icloud_auth_path()) {
      std::error_code error;
      // Fails only when the removal reports an error. If the file vanishes between the two calls,
      // remove returns false with no error, and that counts as done.
      if (std::filesystem::exists(*legacy, error) && !std::filesystem::remove(*legacy, error) && error)
        return fail(credentials::errors::kICloudLegacyNotRemoved + os_error_text(error.value()));
    }
    return ok();
  });
}

}  // namespace zarp::calendar
