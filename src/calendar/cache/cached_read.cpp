// cached_events_read: a window of every provider's cached events, read
// between a snapshot and its verification on one connection.
#include <array>

#include "reader_connections.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/cache_revisions.h"
#include "zarp/calendar/cache/decoded_events.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/db/blocking_steps.h"

namespace zarp::calendar {
namespace {

struct ProviderWindow {
  std::string_view provider;
  const CachedProviderWindow* request;
};

// Only the stored JSON is read: an event is answered from it alone, and the
// other columns would be copied out of every row for nothing.
std::string read_window_sql(size_t id_count) {
  std::string sql = "SELECT event_json FROM remote_events WHERE provider = ? AND account = ? AND calendar_id IN (";
  for (size_t i = 0; i < id_count; ++i) sql += i == 0 ? "?" : ", ?";
  sql += ") AND start_ms < ? AND end_ms > ?";
  return sql;
}

Status read_cached_window(db::Connection& conn, const ProviderWindow& p, int64_t w0, int64_t w1,
                          std::vector<RemoteEvent>& out) {
  const std::vector<std::string>& ids = p.request->calendar_ids;
  std::string key = cache_account_key(p.request->expected_account.value_or(""));
  if (ids.empty() || key.empty()) return ok();
  std::vector<db::Value> values;
  values.reserve(ids.size() + 4);
  values.emplace_back(std::string(p.provider));
  values.emplace_back(key);
  for (const std::string& id : ids) values.emplace_back(id);
  values.emplace_back(w1);
  values.emplace_back(w0);
  db::sqlite::Statement* cursor = ZARP_TRY(conn.prepare_cached(read_window_sql(ids.size())));
  ZARP_TRY_STATUS(cursor->bind(values));
  for (;;) {
    std::optional<db::Row> row = ZARP_TRY(cursor->next());
    if (!row) return ok();
    const db::Value* json = ZARP_TRY(db::sqlite::row_get_value(*row, 0));
    if (db::sqlite::is_null(*json)) continue;
    const std::string* text = std::get_if<std::string>(json);
    if (!text) return fail(std::string(errors::kCacheEventJsonKind) + db::sqlite::value_form(*json));
    // A row whose JSON no longer reads as an event is passed over.
    if (std::optional<RemoteEvent> event = decoded_events().read(*text)) out.push_back(std::move(*event));
  }
}

// The snapshots, the windows and the verification, on one connection.
Result<std::vector<RemoteEvent>> read_on(db::Connection& conn, const std::array<ProviderWindow, 5>& providers,
                                         int64_t w0, int64_t w1) {
  std::array<CacheSnapshot, 5> snapshots;
  for (size_t i = 0; i < providers.size(); ++i) {
    const CachedProviderWindow& r = *providers[i].request;
    snapshots[i] = ZARP_TRY(snapshot_on(conn, providers[i].provider, r.expected_account.value_or(""), r.calendar_ids));
  }
  std::vector<RemoteEvent> events;
  for (const ProviderWindow& p : providers) ZARP_TRY_STATUS(read_cached_window(conn, p, w0, w1, events));
  // Verified in the order dida, caldav, outlook, apple, google.
  for (size_t i : {4, 3, 2, 0, 1}) ZARP_TRY_STATUS(verify_on(conn, snapshots[i]));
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
