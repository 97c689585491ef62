/*
 * Fetches the events of a time window for a set of calendars, adds the repeat rule to occurrences
 * of a series, and replaces that window in the event cache. One token and one cache snapshot are
 * taken at the start and checked again between the slow steps, so a changed sign-in or cache stops
 * the fetch. Trouble with a single calendar is recorded in the result while the others go on.
 * Series rules come from their own cache first and then from a small group of threads.
 */
#include "zarp/calendar/outlook/outlook_window.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "zarp/base/json_read.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_recurrence.h"
#include "zarp/calendar/outlook/outlook_graph.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/calendar/repeat/series_rule_cache.h"
#include "zarp/runtime/contained.h"

namespace zarp::calendar::outlook {
namespace {

// The repeat rule of one series: from its master's "recurrence", none when
// the master is gone (404) or has none. A failed request gives nothing.
std::optional<SeriesRepeat> fetch_series_rule(const std::string& calendar_id, const std::string& series_id,
                                              const std::string& token) {
  Result<std::string> address = outlook_event_url(calendar_id, series_id);
  if (!address.ok()) return std::nullopt;
  auto master = outlook_graph_request(token, "GET", *address + "?$select=recurrence");
  if (!master.ok()) return std::nullopt;
  SeriesRepeat rule;
  // A 404 arrives as an empty value and still returns a rule, only without a repeat. The caller
  // can cache that answer, unlike a failed request.
  if (*master && master->value().is_object()) {
    if (const Json* recurrence = find_member(master->value(), "recurrence"))
      rule.repeat = outlook_repeat_from_graph(*recurrence);
  }
  return rule;
}

// Gives every occurrence of a series the series' repeat rule.
void fill_series_rules(std::vector<RemoteEvent>& events, const std::string& calendar_id, const std::string& account_key,
                       const std::string& token) {
  // One point in time serves all lookups and stores of this call.
  const auto now = std::chrono::steady_clock::now();
  auto key_of = [&](const std::string& series) {
    return SeriesRuleKey{kOutlookProvider, account_key, calendar_id, series};
  };
  std::map<std::string, std::optional<SeriesRepeat>> table;  // none: no rule, read-only
  std::vector<std::string> queued;
  for (const RemoteEvent& event : events) {
    // Each series is handled once: ten occurrences of one series cost one lookup and at most one
    // request.
    if (!event.recurringEventId || table.count(*event.recurringEventId)) continue;
    const std::string& series = *event.recurringEventId;
    if (auto cached = series_rule_cache_lookup(key_of(series), now)) {
      table[series] = *cached;
      continue;
    }
    // The empty entry marks the series as seen. It is also what remains when the series is over
    // the limit or its request fails, which leaves its events read-only.
    table[series] = std::nullopt;
    // Series beyond the limit are not stored in the rule cache, so a later fetch can still ask for
    // them.
    if (queued.size() < kOutlookSeriesPerCalendar) queued.push_back(series);
  }

  if (!queued.empty()) {
    // The counter gives each index to exactly one worker. With three series and two workers,
    // whoever finishes first takes index 2.
    std::atomic<std::size_t> next{0};
    std::mutex results_mutex;
    // The workers write only to this list, under its mutex. The table and the rule cache are
    // updated by the calling thread after the join.
    std::vector<std::pair<std::string, SeriesRepeat>> results;
    auto worker = [&] {
      for (std::size_t i = next++; i < queued.size(); i = next++) {
        std::optional<SeriesRepeat> rule = fetch_series_rule(calendar_id, queued[i], token);
        if (!rule) continue;  // not cached: asked again by the next fetch
        std::lock_guard lock(results_mutex);
        results.emplace_back(queued[i], std::move(*rule));
      }
    };
    std::vector<std::thread> workers;
    // No more threads than queued series: two series start at most two.
    for (std::size_t i = 0; i < std::min(queued.size(), kOutlookSeriesWorkers); ++i)
      workers.push_back(runtime::start_thread("outlook-series", worker));
    // The workers use this function's locals by reference, so they must end before those are read
    // or destroyed.
    for (std::thread& w : workers) w.join();
    for (auto& [series, rule] : results) {
      series_rule_cache_store(key_of(series), rule, now);
      table[series] = std::move(rule);
    }
  }

  for (RemoteEvent& event : events) {
    if (!event.recurringEventId) continue;
    // The first loop made an entry for each series, so this lookup finds one and adds nothing.
    const std::optional<SeriesRepeat>& entry = table[*event.recurringEventId];
    const bool has_rule = entry && entry->repeat;
    event.repeat = has_rule ? entry->repeat : std::nullopt;
    // A rule with has_exdate is still shown in the event but cannot be edited.
    event.repeatReadOnly = !has_rule || entry->has_exdate;
  }
}

// One calendar's events of the window, with their series rules.
Result<std::vector<RemoteEvent>> fetch_calendar(const RemoteCalendar& calendar, const std::string& start,
                                                const std::string& end, const OutlookCredential& credential) {
  std::string address = ZARP_TRY(outlook_calendar_view_url(calendar.id, start, end));
  std::vector<Json> items = ZARP_TRY(outlook_get_all_pages(address, credential.access_token));
  // The pages are already joined, so the conversion gets one array. An item list that fails to
  // convert fails this calendar before its series rules are requested.
  std::vector<RemoteEvent> events =
      ZARP_TRY(outlook_events_from_graph(Json(std::move(items)), calendar, credential.account));
  fill_series_rules(events, calendar.id, cache_account_key(credential.account), credential.access_token);
  return events;
}

}  // namespace

Result<CalendarWindowResult> outlook_fetch_event_window(const std::string& start, const std::string& end,
                                                        const std::vector<std::string>& calendar_ids,
                                                        const std::optional<std::string>& expected_account,
                                                        const OutlookEnv& env) {
  // The fetch start comes first: a local write after it survives the window
  // replace (docs/calendar-sync.md).
  const int64_t fetch_start = env.now_ms();
  OutlookToken token = ZARP_TRY(outlook_access_token(expected_account, env));
  const OutlookCredential& credential = token.credential;
  // Taken before the calendar requests, so that cache changes during them show up in the later
  // checks.
  CacheSnapshot snapshot = ZARP_TRY(cache_snapshot(kOutlookProvider, credential.account, calendar_ids));
  std::vector<RemoteCalendar> calendars = ZARP_TRY(outlook_list_calendars(credential));

  CalendarWindowResult result;
  for (const std::string& id : calendar_ids) {
    // A changed sign-in or snapshot found here ends the whole fetch, because the remaining
    // calendars would be affected as well.
    ZARP_TRY_STATUS(outlook_check_auth_generation(token.generation));
    ZARP_TRY_STATUS(cache_verify_snapshot(snapshot));
    auto calendar =
        std::find_if(calendars.begin(), calendars.end(), [&](const RemoteCalendar& c) { return c.id == id; });
    if (calendar == calendars.end()) {
      // There is no title for a calendar missing from the account's list, so its id is used in
      // that place.
      result.failures.push_back({id, id, errors::kCalendarGone});
      continue;
    }
    Result<std::vector<RemoteEvent>> events = fetch_calendar(*calendar, start, end, credential);
    // Each step runs only if the one before it succeeded, so the events are not touched after a
    // failed fetch and nothing is stored after a failed check. The first failure is the one
    // recorded for the calendar.
    Status stored = events.ok() ? outlook_check_auth_generation(token.generation) : Status(events.failure());
    if (stored.ok()) stored = cache_verify_snapshot(snapshot);
    if (stored.ok()) stored = cache_replace_window(snapshot, id, start, end, *events, fetch_start);
    if (!stored.ok()) {
      result.failures.push_back({id, calendar->title, stored.error()});
      continue;
    }
    result.successfulCalendarIds.push_back(id);
    // Moved out only after the cache has been given the events; the other order would store
    // emptied ones.
    std::move(events->begin(), events->end(), std::back_inserter(result.events));
  }
  // Covers a change during the last calendar, and also an empty list of ids, for which the loop
  // makes no check.
  ZARP_TRY_STATUS(outlook_check_auth_generation(token.generation));
  ZARP_TRY_STATUS(cache_verify_snapshot(snapshot));
  return result;
}

Result<std::vector<RemoteEvent>> outlook_events_task(const std::string& start, const std::string& end,
                                                     const std::vector<std::string>& calendar_ids,
                                                     const std::optional<std::string>& expected_account,
                                                     const OutlookEnv& env) {
  return events_or_first_failure(ZARP_TRY(outlook_fetch_event_window(start, end, calendar_ids, expected_account, env)));
}

}  // namespace zarp::calendar::outlook
