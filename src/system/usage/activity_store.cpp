#include "zarp/usage/activity_store.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <system_error>
#include <tuple>
#include <unordered_map>

namespace zarp::usage {

namespace {

using db::sqlite::Connection;
using db::sqlite::Value;

constexpr std::int64_t kHourMs = 3'600'000;

constexpr const char* kSchema =
    "PRAGMA journal_mode = WAL;"
    "CREATE TABLE IF NOT EXISTS window_events (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL,"
    " end_ms INTEGER NOT NULL, app TEXT NOT NULL, bundle TEXT NOT NULL DEFAULT '',"
    " title TEXT NOT NULL DEFAULT '', site TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS window_events_range ON window_events (end_ms, start_ms);"
    "CREATE TABLE IF NOT EXISTS afk_events (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL,"
    " end_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS afk_events_range ON afk_events (end_ms, start_ms);";

constexpr const char* kRangeWhere = " WHERE end_ms > ?1 AND start_ms < ?2 ORDER BY start_ms";

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Cuts [start, end) at local hour boundaries and hands each piece on.
template <typename Add>
void walk_hours(std::int64_t start, std::int64_t end, Add&& add) {
  std::int64_t t = start;
  while (t < end) {
    const std::int64_t next = next_hour_boundary(t);
    const std::int64_t piece_end = std::min(end, next);
    add(local_hour_start(t), piece_end - t);
    t = piece_end;
  }
}

}  // namespace

std::int64_t local_hour_start(std::int64_t t) {
  const std::int64_t seconds = floor_div(t, 1000);
  const std::time_t as_time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (static_cast<std::int64_t>(as_time) != seconds || localtime_r(&as_time, &local) == nullptr)
    return floor_div(t, kHourMs) * kHourMs;
  const std::int64_t into_second = t - seconds * 1000;
  return t - into_second - (static_cast<std::int64_t>(local.tm_min) * 60 + local.tm_sec) * 1000;
}

std::int64_t next_hour_boundary(std::int64_t t) {
  return std::max(local_hour_start(local_hour_start(t) + 3'660'000), t + 1);
}

Result<Connection> open_activity_store(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // a missing folder fails the open below
  db::sqlite::OpenOptions options;
  options.busy_timeout = std::chrono::seconds(3);
  options.default_kind = db::sqlite::BeginKind::deferred;
  Connection connection = ZARP_TRY(Connection::open(folder / kStoreFile, options));
  ZARP_TRY_STATUS(connection.execute_batch(kSchema));
  return connection;
}

Result<ActivityRange> read_activity_range(const std::filesystem::path& folder, std::int64_t start, std::int64_t end) {
  Connection connection = ZARP_TRY(open_activity_store(folder));
  ActivityRange range;
  const std::vector<Value> bounds{Value{start}, Value{end}};
  auto windows = ZARP_TRY(connection.query_all(
      std::string("SELECT MAX(start_ms, ?1), MIN(end_ms, ?2), app, bundle, title, site FROM window_events") +
          kRangeWhere,
      bounds));
  for (const auto& row : windows) {
    WindowInterval w;
    w.start = ZARP_TRY(db::sqlite::row_get_integer(row, 0));
    w.end = ZARP_TRY(db::sqlite::row_get_integer(row, 1));
    w.app = ZARP_TRY(db::sqlite::row_get_text(row, 2));
    w.bundle = ZARP_TRY(db::sqlite::row_get_text(row, 3));
    w.title = ZARP_TRY(db::sqlite::row_get_text(row, 4));
    w.site = ZARP_TRY(db::sqlite::row_get_text(row, 5));
    range.window.push_back(std::move(w));
  }
  auto aways = ZARP_TRY(connection.query_all(
      std::string("SELECT MAX(start_ms, ?1), MIN(end_ms, ?2) FROM afk_events") + kRangeWhere, bounds));
  for (const auto& row : aways) {
    AwayInterval a;
    a.start = ZARP_TRY(db::sqlite::row_get_integer(row, 0));
    a.end = ZARP_TRY(db::sqlite::row_get_integer(row, 1));
    range.away.push_back(a);
  }
  return range;
}

ActivitySummary summarize_range(const ActivityRange& range) {
  using Key = std::tuple<std::string, std::string, std::string, std::string, std::int64_t>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::size_t h = std::hash<std::string>{}(std::get<0>(key));
      const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
      mix(std::hash<std::string>{}(std::get<1>(key)));
      mix(std::hash<std::string>{}(std::get<2>(key)));
      mix(std::hash<std::string>{}(std::get<3>(key)));
      mix(std::hash<std::int64_t>{}(std::get<4>(key)));
      return h;
    }
  };
  // Hashed: the cost follows the rows of the range, not an ordering of all keys.
  std::unordered_map<Key, std::int64_t, KeyHash> totals;
  for (const auto& w : range.window)
    walk_hours(w.start, w.end, [&](std::int64_t hour, std::int64_t ms) {
      totals[Key{w.app, w.bundle, w.title, w.site, hour}] += ms;
    });
  std::map<std::int64_t, std::int64_t> away;
  for (const auto& a : range.away)
    walk_hours(a.start, a.end, [&](std::int64_t hour, std::int64_t ms) { away[hour] += ms; });
  ActivitySummary summary;
  for (const auto& [key, ms] : totals)
    if (ms > 0)
      summary.rows.push_back(
          {std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), std::get<4>(key), ms});
  std::stable_sort(summary.rows.begin(), summary.rows.end(), [](const SummaryRow& a, const SummaryRow& b) {
    return a.hour != b.hour ? a.hour < b.hour : a.ms > b.ms;
  });
  for (const auto& [hour, ms] : away) summary.away.push_back({hour, ms});
  return summary;
}

Result<ActivitySummary> summarize_activity(const std::filesystem::path& folder, std::int64_t start, std::int64_t end) {
  ActivityRange range = ZARP_TRY(read_activity_range(folder, start, end));
  return summarize_range(range);
}

Status clear_activity(const std::filesystem::path& folder, Tracker& tracker) {
  Connection connection = ZARP_TRY(open_activity_store(folder));
  std::lock_guard write(tracker.store_write_lock);
  {
    std::lock_guard state(tracker.state_lock);
    ++tracker.state.generation;
  }
  return connection.execute_batch("DELETE FROM window_events; DELETE FROM afk_events;");
}

}  // namespace zarp::usage
