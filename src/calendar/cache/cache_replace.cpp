// cache_replace_window: the window replace with its revision check, the
// protection of locally written rows and the unchanged-window shortcut.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/crypto.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/cache_revisions.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/cache/window_fingerprints.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kCountWindowRows =
    "SELECT COUNT(*) FROM remote_events WHERE provider = ?1 AND calendar_id = ?2 AND start_ms < ?3 AND end_ms > ?4 "
    "AND account = ?5";

constexpr std::string_view kDeleteWindow =
    "DELETE FROM remote_events WHERE provider = ?1 AND calendar_id = ?2 AND start_ms < ?3 AND end_ms > ?4 "
    "AND local_write_ms <= ?5 AND account = ?6";

// A row written locally after the fetch started (local_write_ms > ?15) keeps
// every value; provider, calendar and account of an existing row never change.
// The event's JSON (?17) goes only into a row whose local_write_ms ends up at
// most ?15 (a row not kept local, when ?15 is not negative); any other row
// keeps the JSON it had, a new one none. A row given a JSON that differs from
// the one it had, or a new row with JSON, gets a freshly drawn json_version
// (schema_sql.h); a row that keeps its text keeps its version, or gets one
// when an earlier build wrote it without.
#define ZARP_KEEP_LOCAL(column) \
  column " = CASE WHEN remote_events.local_write_ms > ?15 THEN remote_events." column " ELSE excluded." column " END"
constexpr std::string_view kUpsertRow =
    "INSERT INTO remote_events (id, provider, calendar_id, calendar_title, title, \"start\", \"end\", start_ms, end_ms, "
    "all_day, location, link, color, time_zone, local_write_ms, account, event_json, json_version) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 0, ?16, CASE WHEN ?15 >= 0 THEN ?17 END, "
    "CASE WHEN ?15 >= 0 THEN random() END) "
    "ON CONFLICT(id) DO UPDATE SET " ZARP_KEEP_LOCAL("calendar_title") ", " ZARP_KEEP_LOCAL("title") ", "
    ZARP_KEEP_LOCAL("\"start\"") ", " ZARP_KEEP_LOCAL("\"end\"") ", " ZARP_KEEP_LOCAL("start_ms") ", "
    ZARP_KEEP_LOCAL("end_ms") ", " ZARP_KEEP_LOCAL("all_day") ", " ZARP_KEEP_LOCAL("location") ", "
    ZARP_KEEP_LOCAL("link") ", " ZARP_KEEP_LOCAL("color") ", " ZARP_KEEP_LOCAL("time_zone") ", "
    "event_json = CASE WHEN remote_events.local_write_ms > ?15 OR ?15 < 0 THEN remote_events.event_json "
    "ELSE excluded.event_json END, "
    "json_version = CASE WHEN remote_events.local_write_ms > ?15 OR ?15 < 0 THEN remote_events.json_version "
    "WHEN remote_events.event_json IS excluded.event_json THEN COALESCE(remote_events.json_version, random()) "
    "ELSE random() END, "
    "local_write_ms = CASE WHEN remote_events.local_write_ms > ?15 THEN remote_events.local_write_ms ELSE 0 END";
#undef ZARP_KEEP_LOCAL

// Each event's JSON, in order, and the window's fingerprint text: the JSON
// array of all of them.
struct EventTexts {
  std::vector<std::string> events;
  std::string all;
};

EventTexts event_texts(const std::vector<RemoteEvent>& events) {
  EventTexts texts;
  texts.events.reserve(events.size());
  size_t size = 2;
  for (const RemoteEvent& event : events) {
    texts.events.push_back(remote_event_to_json(event));
    size += texts.events.back().size() + 1;
  }
  texts.all.reserve(size);
  texts.all += '[';
  for (size_t i = 0; i < texts.events.size(); ++i) {
    if (i > 0) texts.all += ',';
    texts.all += texts.events[i];
  }
  texts.all += ']';
  return texts;
}

struct ReplaceWindow {
  std::string_view provider;
  std::string_view key;  // the account key
  std::string_view calendar_id;
  std::string_view start;
  std::string_view end;
  const std::vector<RemoteEvent>& events;
  std::vector<std::string>& event_texts;  // each event's JSON, moved into its row
  int64_t fetch_start_ms;
  int64_t expected_revision;
};

Status upsert_event(db::Connection& conn, const ReplaceWindow& w, const RemoteEvent& event, std::string&& json) {
  std::optional<int64_t> start_ms = cache_time_ms(event.start);
  if (!start_ms) return fail(errors::kCacheEventStart);
  std::optional<int64_t> end_ms = cache_time_ms(event.end);
  if (!end_ms) return fail(errors::kCacheEventEnd);
  if (*end_ms < *start_ms) return fail(errors::kCacheEventRange);
  // A zero-length Dida365 task must still overlap a window that starts at it.
  int64_t stored_end = (w.provider == "dida" && *end_ms == *start_ms) ? *start_ms + 1 : *end_ms;
  std::string row_id = cache_row_id(w.key, event.id);

  db::sqlite::Statement* upsert = ZARP_TRY(conn.prepare_cached(kUpsertRow));
  ZARP_TRY(upsert->execute({std::move(row_id), std::string(w.provider), event.calendarId, event.calendarTitle,
                            event.title, event.start, event.end, *start_ms, stored_end, int64_t{event.allDay ? 1 : 0},
                            db::sqlite::text_or_null(event.location), db::sqlite::text_or_null(event.link),
                            db::sqlite::text_or_null(event.color), db::sqlite::text_or_null(event.timeZone),
                            w.fetch_start_ms, std::string(w.key), std::move(json)}));
  return ok();
}

// The window's rows replaced in one transaction of the connection's default
// (immediate) kind; any failure rolls it back and leaves the previous rows.
Status replace_window_rows(db::Connection& conn, const ReplaceWindow& w) {
  if (w.key.empty()) return ok();
  std::optional<int64_t> w0 = cache_time_ms(w.start);
  std::optional<int64_t> w1 = cache_time_ms(w.end);
  if (!w0 || !w1) return fail(errors::kCacheWindowUnwritable);

  db::Transaction tx = ZARP_TRY(conn.begin());
  int64_t revision = ZARP_TRY(read_calendar_revision(conn, w.provider, w.key, w.calendar_id));
  if (revision != w.expected_revision) return fail(errors::kCacheChanged);
  ZARP_TRY(conn.execute(kDeleteWindow, {std::string(w.provider), std::string(w.calendar_id), *w1, *w0, w.fetch_start_ms,
                                        std::string(w.key)}));
  for (size_t i = 0; i < w.events.size(); ++i)
    ZARP_TRY_STATUS(upsert_event(conn, w, w.events[i], std::move(w.event_texts[i])));
  return tx.commit();
}

// The shortcut of an unchanged window: true when nothing needs writing.
Result<bool> window_unchanged(db::Connection& conn, const ReplaceWindow& w) {
  if (w.key.empty()) return true;
  int64_t revision = ZARP_TRY(read_calendar_revision(conn, w.provider, w.key, w.calendar_id));
  if (revision != w.expected_revision) return fail(errors::kCacheChanged);
  std::optional<int64_t> w0 = cache_time_ms(w.start);
  std::optional<int64_t> w1 = cache_time_ms(w.end);
  if (!w0 || !w1) return false;
  std::vector<db::Row> rows = ZARP_TRY(conn.query_all(
      kCountWindowRows, {std::string(w.provider), std::string(w.calendar_id), *w1, *w0, std::string(w.key)}));
  int64_t count = 0;
  if (!rows.empty()) count = ZARP_TRY(db::row_get_integer(rows.front(), 0));
  return count == static_cast<int64_t>(w.events.size());
}

}  // namespace

Status cache_replace_window(const CacheSnapshot& snapshot, std::string_view calendar_id, std::string_view window_start,
                            std::string_view window_end, const std::vector<RemoteEvent>& events,
                            int64_t fetch_start_ms) {
  auto entry = std::find_if(snapshot.revisions.begin(), snapshot.revisions.end(),
                            [&](const auto& pair) { return pair.first == calendar_id; });
  if (entry == snapshot.revisions.end()) return fail(errors::kCacheChanged);

  return db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    std::string key = cache_account_key(snapshot.account);
    std::string window_key = window_key_text(snapshot.provider, key, calendar_id, window_start, window_end);
    EventTexts texts = event_texts(events);
    WindowFingerprint fingerprint{sha256(texts.all), entry->second};
    ReplaceWindow window{snapshot.provider, key,          calendar_id, window_start, window_end, events, texts.events,
                         fetch_start_ms,    entry->second};

    std::optional<WindowFingerprint> last = window_fingerprints().find(window_key);
    if (last && *last == fingerprint) {
      bool unchanged = ZARP_TRY(window_unchanged(conn, window));
      if (unchanged) return ok();
    }
    ZARP_TRY_STATUS(replace_window_rows(conn, window));
    window_fingerprints().store(window_key, fingerprint);
    db::sync_remote_database();
    return ok();
  });
}

}  // namespace zarp::calendar
