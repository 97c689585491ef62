// cached_events_read: a window of every provider's cached events, read
// between a snapshot and its verification on one connection.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "reader_connections.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/cache_revisions.h"
#include "zarp/calendar/cache/decoded_events.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/event_spans.h"

namespace zarp::calendar {
namespace {

struct ProviderWindow {
  std::string_view provider;
  const CachedProviderWindow* request;
};

// One span class of one calendar: its rows that overlap the window, found
// between two bounds on the start. Start, end and rowid put the classes back
// in index order; a row with a JSON version (schema_sql.h) is looked up in the
// memo by rowid and version, all read from the index, so SQLite reads the
// row itself (for its JSON) only when it has no version.
constexpr std::string_view kReadClassWindow =
    "SELECT start_ms, end_ms, rowid, json_version, CASE WHEN json_version IS NULL THEN event_json END "
    "FROM remote_events WHERE provider = ?1 AND account = ?2 AND calendar_id = ?3 AND span_class = ?4 "
    "AND start_ms >= ?5 AND start_ms < ?6 AND end_ms > ?7";

// The JSON of the rows between two rowids, for the found rows whose version
// the memo did not know. Unread rowids at most kUnreadRowidGap apart are read
// in one walk over the rows between them (a fetch writes a window's rows one
// after another, so the rows it changed mostly sit next to each other), which
// costs less than a seek from the root for each; the rows between them that
// were not asked for are stepped over.
constexpr std::string_view kReadRowsJson =
    "SELECT rowid, event_json FROM remote_events WHERE rowid >= ?1 AND rowid <= ?2";
constexpr uint64_t kUnreadRowidGap = 4;

// A found row: where the index puts it, and what its JSON read as. A row
// whose JSON is NULL or no longer reads as an event is passed over (no
// event); a row holding another storage class keeps its value for the
// failure (`foreign`, an index into the read's foreign values), which is
// reported at its place in the order.
struct WindowRow {
  int64_t start_ms;
  int64_t end_ms;
  int64_t rowid;
  std::shared_ptr<const RemoteEvent> event;
  int32_t foreign = -1;
};

// A found row the memo did not answer during the scan: read once the rows are
// found, outside the memo's lock. A row with a version has its JSON read by
// rowid; one without has its text copied here.
struct UnreadRow {
  size_t row;  // index into the calendar's rows
  std::optional<int64_t> version;
  std::string text;
};

// The earliest start an event of span class `span_class` overlapping a
// window from `w0` can have; the last class has no bound.
int64_t earliest_start(size_t span_class, int64_t w0) {
  if (span_class >= db::kEventSpanBoundsMs.size()) return std::numeric_limits<int64_t>::min();
  int64_t bound = db::kEventSpanBoundsMs[span_class];
  return w0 < std::numeric_limits<int64_t>::min() + bound ? std::numeric_limits<int64_t>::min() : w0 - bound;
}

// An unread row's JSON as SQLite holds it, read in the same transaction as
// its version: looked up in (or read into) the memo, or kept as a foreign value.
void take_row_json(const db::sqlite::Statement& rows_json, const UnreadRow& u, std::vector<WindowRow>& rows,
                   std::vector<db::Value>& foreign) {
  WindowRow& row = rows[u.row];
  if (std::optional<std::string_view> text = rows_json.column_text(1)) {
    row.event = decoded_events().read(*text, row.rowid, u.version);
  } else if (db::Value value = rows_json.column(1); !db::sqlite::is_null(value)) {
    row.foreign = static_cast<int32_t>(foreign.size());
    foreign.push_back(std::move(value));
  }
}

// The JSON of each unread row: a copied text is read into the memo; a row
// with a version has its JSON read by rowid, in runs of nearby rowids.
Status read_unread_rows(db::Connection& conn, std::vector<UnreadRow>& unread, std::vector<WindowRow>& rows,
                        std::vector<db::Value>& foreign) {
  std::vector<const UnreadRow*> versioned;
  for (const UnreadRow& u : unread) {
    if (u.version) {
      versioned.push_back(&u);
    } else {
      rows[u.row].event = decoded_events().read(u.text, rows[u.row].rowid);
    }
  }
  if (versioned.empty()) return ok();
  auto rowid = [&](size_t i) { return rows[versioned[i]->row].rowid; };
  std::sort(versioned.begin(), versioned.end(),
            [&](const UnreadRow* a, const UnreadRow* b) { return rows[a->row].rowid < rows[b->row].rowid; });
  db::sqlite::Statement* rows_json = ZARP_TRY(conn.prepare_cached(kReadRowsJson));
  for (size_t first = 0; first < versioned.size();) {
    size_t last = first;
    // Unsigned: the rowids ascend, and any two of them are apart by less than 2^64.
    while (last + 1 < versioned.size() &&
           static_cast<uint64_t>(rowid(last + 1)) - static_cast<uint64_t>(rowid(last)) <= kUnreadRowidGap)
      ++last;
    ZARP_TRY_STATUS(rows_json->bind({rowid(first), rowid(last)}));
    // Both walk up by rowid; a row asked for that is not there is passed over.
    size_t next = first;
    while (next <= last && ZARP_TRY(rows_json->step())) {
      int64_t at = ZARP_TRY(rows_json->column_integer(0));
      while (next <= last && rowid(next) < at) ++next;
      if (next <= last && rowid(next) == at) take_row_json(*rows_json, *versioned[next++], rows, foreign);
    }
    first = last + 1;
  }
  return rows_json->bind({});  // leaves no statement inside its rows
}

// The rows are looked up in the memo while SQLite still holds them: a kept
// event costs no copy of its text, and one with a version no read of its row.
// The rest are read after the scan, outside the memo's lock.
Status read_calendar_rows(db::Connection& conn, const ProviderWindow& p, const std::string& key,
                          const std::string& calendar_id, int64_t w0, int64_t w1, std::vector<WindowRow>& rows,
                          std::vector<UnreadRow>& unread, std::vector<db::Value>& foreign) {
  db::sqlite::Statement* cursor = ZARP_TRY(conn.prepare_cached(kReadClassWindow));
  for (size_t span_class = 0; span_class < db::kEventSpanClasses; ++span_class) {
    ZARP_TRY_STATUS(cursor->bind({std::string(p.provider), key, calendar_id, static_cast<int64_t>(span_class),
                                  earliest_start(span_class, w0), w1, w0}));
    DecodedEvents::Lookup kept(decoded_events());
    while (ZARP_TRY(cursor->step())) {
      WindowRow out{ZARP_TRY(cursor->column_integer(0)), ZARP_TRY(cursor->column_integer(1)),
                    ZARP_TRY(cursor->column_integer(2)), nullptr};
      std::optional<int64_t> version = ZARP_TRY(cursor->column_optional_integer(3));
      if (version) {
        out.event = kept.find_version(out.rowid, *version);
        if (!out.event) unread.push_back({rows.size(), version, {}});
      } else if (std::optional<std::string_view> text = cursor->column_text(4)) {
        out.event = kept.find(*text, out.rowid);
        if (!out.event) unread.push_back({rows.size(), std::nullopt, std::string(*text)});
      } else {
        db::Value value = cursor->column(4);
        if (db::sqlite::is_null(value)) continue;
        out.foreign = static_cast<int32_t>(foreign.size());
        foreign.push_back(std::move(value));
      }
      rows.push_back(std::move(out));
    }
  }
  return read_unread_rows(conn, unread, rows, foreign);
}

// The calendars in ascending order, each once, as the window index holds
// them; within one, the rows by start, end and rowid, the index's order.
Status read_cached_window(db::Connection& conn, const ProviderWindow& p, int64_t w0, int64_t w1, CachedEvents& out) {
  std::string key = cache_account_key(p.request->expected_account.value_or(""));
  if (p.request->calendar_ids.empty() || key.empty()) return ok();
  std::vector<std::string> ids = p.request->calendar_ids;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<WindowRow> rows;
  std::vector<UnreadRow> unread;
  std::vector<db::Value> foreign;
  for (const std::string& id : ids) {
    rows.clear();
    unread.clear();
    foreign.clear();
    ZARP_TRY_STATUS(read_calendar_rows(conn, p, key, id, w0, w1, rows, unread, foreign));
    std::sort(rows.begin(), rows.end(), [](const WindowRow& a, const WindowRow& b) {
      return std::tie(a.start_ms, a.end_ms, a.rowid) < std::tie(b.start_ms, b.end_ms, b.rowid);
    });
    out.reserve(out.size() + rows.size());
    for (WindowRow& row : rows) {
      if (row.foreign >= 0)
        return fail(std::string(errors::kCacheEventJsonKind) + db::sqlite::value_form(foreign[row.foreign]));
      // A row whose JSON no longer reads as an event is passed over.
      if (row.event) out.push_back(std::move(row.event));
    }
  }
  return ok();
}

// The snapshots, the windows and the verification, on one connection and in
// one read transaction: SQLite then takes its lock and checks that its cached
// pages are current once, not once for every statement of the read.
Result<CachedEvents> read_on(db::Connection& conn, const std::array<ProviderWindow, 5>& providers, int64_t w0,
                             int64_t w1) {
  db::sqlite::Transaction read = ZARP_TRY(conn.begin(db::sqlite::BeginKind::deferred));
  std::array<CacheSnapshot, 5> snapshots;
  for (size_t i = 0; i < providers.size(); ++i) {
    const CachedProviderWindow& r = *providers[i].request;
    snapshots[i] = ZARP_TRY(snapshot_on(conn, providers[i].provider, r.expected_account.value_or(""), r.calendar_ids));
  }
  CachedEvents events;
  for (const ProviderWindow& p : providers) ZARP_TRY_STATUS(read_cached_window(conn, p, w0, w1, events));
  // Verified in the order dida, caldav, outlook, apple, google.
  for (size_t i : {4, 3, 2, 0, 1}) ZARP_TRY_STATUS(verify_on(conn, snapshots[i]));
  ZARP_TRY_STATUS(read.commit());
  return events;
}

}  // namespace

Result<CachedEvents> cached_events_read(const CachedEventsRequest& request) {
  std::optional<int64_t> w0 = cache_time_ms(request.start);
  std::optional<int64_t> w1 = cache_time_ms(request.end);
  if (!w0 || !w1) return fail(errors::kCacheWindowUnreadable);
  const std::array<ProviderWindow, 5> providers{{{"apple", &request.apple},
                                                 {"google", &request.google},
                                                 {"outlook", &request.outlook},
                                                 {"caldav", &request.caldav},
                                                 {"dida", &request.dida}}};

  return db::db_block_on([&]() -> Result<CachedEvents> {
    db::Connection conn = ZARP_TRY(reader_connections().take());
    Result<CachedEvents> events = read_on(conn, providers, *w0, *w1);
    // After a failure a statement may still be inside its rows: close it.
    if (events.ok()) reader_connections().give_back(std::move(conn));
    return events;
  });
}

}  // namespace zarp::calendar
