// cached_events_read: a window of every provider's cached events, read
// between a snapshot and its verification on one connection.
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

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
// between two bounds on the start. Only the stored JSON is read for the
// event; start, end and rowid only put the classes back in index order.
constexpr std::string_view kReadClassWindow =
    "SELECT start_ms, end_ms, rowid, event_json FROM remote_events WHERE provider = ?1 AND account = ?2 "
    "AND calendar_id = ?3 AND span_class = ?4 AND start_ms >= ?5 AND start_ms < ?6 AND end_ms > ?7";

// A found row: where the index puts it, and what its JSON read as. A row
// whose JSON is NULL or no longer reads as an event is passed over (no
// event); a row holding another storage class keeps its value for the
// failure, which is reported at its place in the order.
struct WindowRow {
  int64_t start_ms;
  int64_t end_ms;
  int64_t rowid;
  std::shared_ptr<const RemoteEvent> event;
  std::optional<db::Value> foreign;
  // A text the memo did not hold, read once the rows are found.
  std::string unread;
};

// The earliest start an event of span class `span_class` overlapping a
// window from `w0` can have; the last class has no bound.
int64_t earliest_start(size_t span_class, int64_t w0) {
  if (span_class >= db::kEventSpanBoundsMs.size()) return std::numeric_limits<int64_t>::min();
  int64_t bound = db::kEventSpanBoundsMs[span_class];
  return w0 < std::numeric_limits<int64_t>::min() + bound ? std::numeric_limits<int64_t>::min() : w0 - bound;
}

// The texts are read in place and looked up in the memo while SQLite still
// holds them: a kept event costs no copy of its text. Texts the memo does not
// hold are copied out and read after the scan, outside the memo's lock.
Status read_calendar_rows(db::Connection& conn, const ProviderWindow& p, const std::string& key,
                          const std::string& calendar_id, int64_t w0, int64_t w1, std::vector<WindowRow>& rows) {
  db::sqlite::Statement* cursor = ZARP_TRY(conn.prepare_cached(kReadClassWindow));
  for (size_t span_class = 0; span_class < db::kEventSpanClasses; ++span_class) {
    ZARP_TRY_STATUS(cursor->bind({std::string(p.provider), key, calendar_id, static_cast<int64_t>(span_class),
                                  earliest_start(span_class, w0), w1, w0}));
    DecodedEvents::Lookup kept(decoded_events());
    while (ZARP_TRY(cursor->step())) {
      WindowRow out{ZARP_TRY(cursor->column_integer(0)),
                    ZARP_TRY(cursor->column_integer(1)),
                    ZARP_TRY(cursor->column_integer(2)),
                    nullptr,
                    std::nullopt,
                    {}};
      if (std::optional<std::string_view> text = cursor->column_text(3)) {
        out.event = kept.find(*text, out.rowid);
        if (!out.event) out.unread = *text;
      } else {
        db::Value value = cursor->column(3);
        if (db::sqlite::is_null(value)) continue;
        out.foreign = std::move(value);
      }
      rows.push_back(std::move(out));
    }
  }
  for (WindowRow& row : rows) {
    if (!row.event && !row.foreign) row.event = decoded_events().read(row.unread, row.rowid);
  }
  return ok();
}

// The calendars in ascending order, each once, as the window index holds
// them; within one, the rows by start, end and rowid, the index's order.
Status read_cached_window(db::Connection& conn, const ProviderWindow& p, int64_t w0, int64_t w1,
                          std::vector<RemoteEvent>& out) {
  std::string key = cache_account_key(p.request->expected_account.value_or(""));
  if (p.request->calendar_ids.empty() || key.empty()) return ok();
  std::vector<std::string> ids = p.request->calendar_ids;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<WindowRow> rows;
  for (const std::string& id : ids) {
    rows.clear();
    ZARP_TRY_STATUS(read_calendar_rows(conn, p, key, id, w0, w1, rows));
    std::sort(rows.begin(), rows.end(), [](const WindowRow& a, const WindowRow& b) {
      return std::tie(a.start_ms, a.end_ms, a.rowid) < std::tie(b.start_ms, b.end_ms, b.rowid);
    });
    out.reserve(out.size() + rows.size());
    for (const WindowRow& row : rows) {
      if (row.foreign) return fail(std::string(errors::kCacheEventJsonKind) + db::sqlite::value_form(*row.foreign));
      // A row whose JSON no longer reads as an event is passed over.
      if (row.event) out.push_back(*row.event);
    }
  }
  return ok();
}

// The snapshots, the windows and the verification, on one connection and in
// one read transaction: SQLite then takes its lock and checks that its cached
// pages are current once, not once for every statement of the read.
Result<std::vector<RemoteEvent>> read_on(db::Connection& conn, const std::array<ProviderWindow, 5>& providers,
                                         int64_t w0, int64_t w1) {
  db::sqlite::Transaction read = ZARP_TRY(conn.begin(db::sqlite::BeginKind::deferred));
  std::array<CacheSnapshot, 5> snapshots;
  for (size_t i = 0; i < providers.size(); ++i) {
    const CachedProviderWindow& r = *providers[i].request;
    snapshots[i] = ZARP_TRY(snapshot_on(conn, providers[i].provider, r.expected_account.value_or(""), r.calendar_ids));
  }
  std::vector<RemoteEvent> events;
  for (const ProviderWindow& p : providers) ZARP_TRY_STATUS(read_cached_window(conn, p, w0, w1, events));
  // Verified in the order dida, caldav, outlook, apple, google.
  for (size_t i : {4, 3, 2, 0, 1}) ZARP_TRY_STATUS(verify_on(conn, snapshots[i]));
  ZARP_TRY_STATUS(read.commit());
  return events;
}

}  // namespace

Result<std::vector<RemoteEvent>> cached_events_read(const CachedEventsRequest& request) {
  std::optional<int64_t> w0 = cache_time_ms(request.start);
  std::optional<int64_t> w1 = cache_time_ms(request.end);
  if (!w0 || !w1) return fail(errors::kCacheWindowUnreadable);
  const std::array<ProviderWindow, 5> providers{{{"apple", &request.apple},
                                                 {"google", &request.google},
                                                 {"outlook", &request.outlook},
                                                 {"caldav", &request.caldav},
                                                 {"dida", &request.dida}}};

  return db::db_block_on([&]() -> Result<std::vector<RemoteEvent>> {
    db::Connection conn = ZARP_TRY(reader_connections().take());
    Result<std::vector<RemoteEvent>> events = read_on(conn, providers, *w0, *w1);
    // After a failure a statement may still be inside its rows: close it.
    if (events.ok()) reader_connections().give_back(std::move(conn));
    return events;
  });
}

}  // namespace zarp::calendar
