// The usage page's month: `summarize_activity` over 200,000 window rows of a
// 30-day month (with away rows), against a bare SQLite read of the same rows
// through the store's range statement, which is the floor the summary adds its
// hourly walk to.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include "zarp/usage/activity_store.h"

namespace {

// Times a month's activity summary and a plain SQL scan over one shared store. The store is built
// on the first call to month(), ahead of the timed loop, and its folder is deleted at normal
// program exit. The summary is given the folder, while the scan opens the database file directly,
// so opening and preparing count towards its time.
constexpr std::int64_t kMonthStart = 1'772'323'200'000;  // 2026-03-01T00:00:00Z
constexpr std::int64_t kMonthMs = 30LL * 24 * 3'600'000;
constexpr int kRows = 200'000;

struct MonthStore {
  std::filesystem::path root, folder;
  MonthStore() {
    char pattern[] = "/tmp/zarp-usage-bench-XXXXXX";
    root = mkdtemp(pattern);
    folder = root / "scope";
    auto connection = zarp::usage::open_activity_store(folder);
    if (!connection) std::abort();
    sqlite3* db = connection->raw();
    // One transaction spans all the inserts; otherwise each would commit separately.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO window_events (start_ms, end_ms, app, bundle, title, site) VALUES (?1, ?2, ?3, "
                       "?4, ?5, ?6)",
                       -1, &insert, nullptr);
    const char* apps[] = {"Terminal", "Google Chrome", "Editor", "Slack", "Files", "Music", "Figma", "Mail"};
    // Exactly 2,592,000,000 / 200,000 = 12,960 ms, so rows touch without gaps and the last ends at
    // the month's end.
    const std::int64_t step = kMonthMs / kRows;  // about 13 s per row
    for (int i = 0; i < kRows; ++i) {
      const std::int64_t start = kMonthStart + i * step;
      const std::string app = apps[i % 8];
      // As 8 divides 40, a window number always meets the same app: rows 9 and 49 are both "Google
      // Chrome window 9", giving 40 distinct titles.
      const std::string title = app + " window " + std::to_string(i % 40);
      sqlite3_bind_int64(insert, 1, start);
      sqlite3_bind_int64(insert, 2, start + step);
      // SQLite copies these strings because they die with the iteration, while bindings survive a
      // reset; the site literals below need no copy.
      sqlite3_bind_text(insert, 3, app.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, app.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 6, i % 3 == 0 ? "example.org" : "", -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (int day = 0; day < 30; ++day) {
      // Away time runs from 12:00 to 13:00 UTC each day, overlapping window rows that carry on
      // through it.
      const std::int64_t start = kMonthStart + day * 86'400'000LL + 12 * 3'600'000LL;
      const std::string sql = "INSERT INTO afk_events (start_ms, end_ms) VALUES (" + std::to_string(start) + ", " +
                              std::to_string(start + 3'600'000) + ")";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~MonthStore() { std::filesystem::remove_all(root); }
};

MonthStore& month() {
  static MonthStore store;
  return store;
}

void BM_UsageSummaryOfAMonth(benchmark::State& state) {
  // Fixes local time whatever the machine's zone; the range includes 29 March 2026, a 23-hour day
  // in Berlin.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  MonthStore& store = month();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto summary = zarp::usage::summarize_activity(store.folder, kMonthStart, kMonthStart + kMonthMs);
    if (!summary) state.SkipWithError(summary.error().c_str());
    rows = summary->rows.size();
    benchmark::DoNotOptimize(summary);
  }
  state.counters["summary_rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_UsageSummaryOfAMonth)->Unit(benchmark::kMillisecond);

void BM_BareSqliteReadOfTheSameRows(benchmark::State& state) {
  MonthStore& store = month();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((store.folder / "usage.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* read = nullptr;
    // Rows overlapping the range are clipped to it; rows that only touch an edge are left out.
    // Here the clipping changes nothing, and the durations add up to kMonthMs.
    sqlite3_prepare_v2(db,
                       "SELECT MAX(start_ms, ?1), MIN(end_ms, ?2), app, bundle, title, site FROM window_events "
                       "WHERE end_ms > ?1 AND start_ms < ?2 ORDER BY start_ms",
                       -1, &read, nullptr);
    sqlite3_bind_int64(read, 1, kMonthStart);
    sqlite3_bind_int64(read, 2, kMonthStart + kMonthMs);
    std::int64_t total = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
      total += sqlite3_column_int64(read, 1) - sqlite3_column_int64(read, 0);
      // Columns 2 to 5 are the texts, read for their lengths without copying them out.
      for (int c = 2; c < 6; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(read, c));
    }
    sqlite3_finalize(read);
    sqlite3_close(db);
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BareSqliteReadOfTheSameRows)->Unit(benchmark::kMillisecond);

}  // namespace
