#include "zarp/calendar/google/google_calendars.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_requests.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/google/wire_records.h"
#include "zarp/calendar/provider/clock.h"
#include "zarp/calendar/repeat/series_rule_cache.h"
#include "zarp/runtime/contained.h"

namespace zarp::calendar::google {
namespace {

constexpr const char* kProvider = "google";

// One page of a Google listing read into its record.
template <typename Record>
Result<Record> get_page(const std::string& address, const std::string& token, const GoogleEnv& env,
                        Result<Record> (*read)(std::string_view)) {
  std::string body = ZARP_TRY(google_get_body(address, token, env));
  auto record = read(body);
  if (!record) return fail(errors::kUnreadableCalendarReply + record.error());
  return record;
}

RemoteCalendar to_remote_calendar(const CalendarListEntry& entry) {
  RemoteCalendar c;
  c.id = entry.id;
  c.title = entry.summary.value_or(entry.id);
  c.color = entry.backgroundColor;
  c.timeZone = entry.timeZone;
  c.primary = entry.primary.value_or(false);
  c.writable = entry.accessRole == "owner" || entry.accessRole == "writer";
  return c;
}

std::string with_page_token(std::string address, const std::optional<std::string>& token) {
  if (token) address += "&pageToken=" + encode_path_segment(*token);
  return address;
}

Result<std::vector<RemoteEvent>> fetch_calendar_events(const RemoteCalendar& calendar, const std::string& start,
                                                       const std::string& end, const std::string& token,
                                                       const GoogleEnv& env) {
  const std::string first = ZARP_TRY(google_calendar_path(calendar.id)) +
                            "?singleEvents=true&orderBy=startTime&maxResults=" + std::to_string(kEventsPageSize) +
                            "&timeMin=" + encode_path_segment(start) + "&timeMax=" + encode_path_segment(end);
  std::vector<RemoteEvent> events;
  std::optional<std::string> page_token;
  for (int page = 1; page <= kEventsMaxPages; ++page) {
    EventList list =
        ZARP_TRY(get_page<EventList>(with_page_token(first, page_token), token, env, read_event_list_json));
    auto mapped = google_events_to_remote(std::move(list.items).value_or(std::vector<GEvent>{}), calendar);
    std::move(mapped.begin(), mapped.end(), std::back_inserter(events));
    if (!list.nextPageToken) return events;
    page_token = std::move(list.nextPageToken);
  }
  return fail(errors::kTooManyEvents);
}

// Gives every occurrence of a recurring series the series' repeat rule, from
// the series rule cache or from up to 50 series requests (6 at a time).
void fill_series_rules(std::vector<RemoteEvent>& events, const RemoteCalendar& calendar, const std::string& account_key,
                       const std::string& token, const GoogleEnv& env) {
  const auto now = std::chrono::steady_clock::now();
  std::map<std::string, std::optional<SeriesRepeat>> rules;  // none: no rule, read-only
  std::vector<std::string> to_fetch;
  auto key_of = [&](const std::string& series) { return SeriesRuleKey{kProvider, account_key, calendar.id, series}; };
  for (const auto& event : events) {
    if (!event.recurringEventId || rules.count(*event.recurringEventId)) continue;
    const std::string& series = *event.recurringEventId;
    if (auto cached = series_rule_cache_lookup(key_of(series), now)) {
      rules[series] = *cached;
    } else {
      rules[series] = std::nullopt;
      if (to_fetch.size() < kSeriesPerCalendar) to_fetch.push_back(series);
    }
  }

  if (!to_fetch.empty()) {
    std::atomic<std::size_t> next{0};
    std::mutex results_mutex;
    std::vector<std::pair<std::string, SeriesRepeat>> results;
    auto worker = [&] {
      for (std::size_t i = next++; i < to_fetch.size(); i = next++) {
        auto path = google_event_path(calendar.id, to_fetch[i]);
        if (!path) continue;  // an id that cannot be a path segment: no rule
        auto value = google_get_json(*path + "?fields=recurrence,start", token, env);
        if (!value) continue;  // not cached: tried again on the next fetch
        SeriesRepeat repeat = google_series_start(*value, calendar);
        std::lock_guard lock(results_mutex);
        results.emplace_back(to_fetch[i], std::move(repeat));
      }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < std::min(to_fetch.size(), kSeriesWorkers); ++i)
      workers.push_back(runtime::start_thread("google-series", worker));
    for (auto& w : workers) w.join();
    for (auto& [series, repeat] : results) {
      series_rule_cache_store(key_of(series), repeat, now);
      rules[series] = std::move(repeat);
    }
  }

  for (auto& event : events) {
    if (!event.recurringEventId) continue;
    const auto& found = rules[*event.recurringEventId];
    const bool has_rule = found && found->repeat;
    event.repeat = has_rule ? found->repeat : std::nullopt;
    event.repeatReadOnly = has_rule ? found->has_exdate : true;
  }
}

}  // namespace

Result<GoogleCalendarList> google_list_calendars(const std::string& access_token, const GoogleEnv& env) {
  const std::string first = std::string(google_calendar_api_base()) +
                            "/users/me/calendarList?maxResults=" + std::to_string(kCalendarListPageSize);
  GoogleCalendarList out;
  std::optional<std::string> page_token;
  for (int page = 1; page <= kCalendarListMaxPages; ++page) {
    CalendarList list = ZARP_TRY(
        get_page<CalendarList>(with_page_token(first, page_token), access_token, env, read_calendar_list_json));
    for (const auto& entry : list.items.value_or(std::vector<CalendarListEntry>{})) {
      if (entry.primary.value_or(false)) out.primary_id = entry.id;
      if (entry.accessRole == "freeBusyReader") continue;
      out.calendars.push_back(to_remote_calendar(entry));
    }
    if (!list.nextPageToken) break;
    page_token = std::move(list.nextPageToken);
  }
  std::stable_sort(out.calendars.begin(), out.calendars.end(),
                   [](const RemoteCalendar& a, const RemoteCalendar& b) { return a.title < b.title; });
  return out;
}

Result<CalendarWindowResult> google_events_window(const std::string& start, const std::string& end,
                                                  const std::vector<std::string>& calendar_ids,
                                                  const std::optional<std::string>& expected_account,
                                                  const GoogleEnv& env) {
  CalendarWindowResult result;
  if (calendar_ids.empty()) return result;
  const int64_t fetch_start = env.now_ms();
  GoogleSecret secret = ZARP_TRY(google_access_token(expected_account, env));
  CacheSnapshot snapshot = ZARP_TRY(cache_snapshot(kProvider, secret.email, calendar_ids));
  GoogleCalendarList list = ZARP_TRY(google_list_calendars(secret.access_token, env));
  const std::string account_key = cache_account_key(secret.email);

  for (const auto& id : calendar_ids) {
    auto found = std::find_if(list.calendars.begin(), list.calendars.end(), [&](const auto& c) { return c.id == id; });
    if (found == list.calendars.end()) {
      result.failures.push_back({id, id, errors::kCalendarGone});
      continue;
    }
    auto events = fetch_calendar_events(*found, start, end, secret.access_token, env);
    if (!events) {
      result.failures.push_back({id, found->title, events.error()});
      continue;
    }
    fill_series_rules(*events, *found, account_key, secret.access_token, env);
    auto stored = cache_replace_window(snapshot, id, start, end, *events, fetch_start);
    if (!stored) {
      result.failures.push_back({id, found->title, stored.error()});
      continue;
    }
    result.successfulCalendarIds.push_back(id);
    std::move(events->begin(), events->end(), std::back_inserter(result.events));
  }
  ZARP_TRY_STATUS(cache_verify_snapshot(snapshot));
  return result;
}

std::string combined_window_failure(const std::vector<CalendarWindowFailure>& failures) {
  std::string text = errors::kWindowIncompleteOpen;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i > 0) text += "、";
    text += "「" + failures[i].title + "」";
  }
  text += errors::kWindowIncompleteMiddle;
  if (!failures.empty()) text += failures.front().error;
  return text;
}

Result<std::vector<RemoteEvent>> google_events(const std::string& start, const std::string& end,
                                               const std::vector<std::string>& calendar_ids,
                                               const std::optional<std::string>& expected_account,
                                               const GoogleEnv& env) {
  CalendarWindowResult result = ZARP_TRY(google_events_window(start, end, calendar_ids, expected_account, env));
  if (!result.failures.empty()) return fail(combined_window_failure(result.failures));
  return std::move(result.events);
}

}  // namespace zarp::calendar::google
