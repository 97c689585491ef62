// The activity store on real SQLite files: range reads cut to the range, the
// hourly summary in the local time of several zones (a half-hour offset, the
// night the clocks go back), merging, away hours and clearing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "zarp/usage/activity_store.h"

namespace zarp::usage {
namespace {

constexpr std::int64_t kMinute = 60'000;

std::int64_t utc(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

// Runs with TZ set to a zone, and puts the old one back.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~InZone() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

class ActivityStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-usage-XXXXXX";
    root = mkdtemp(pattern);
    folder = root / "scope";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  void add_window(std::int64_t start, std::int64_t end, const std::string& app, const std::string& title = "") {
    auto c = open_activity_store(folder);
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(c->execute("INSERT INTO window_events (start_ms, end_ms, app, bundle, title, site) VALUES (?1, ?2, ?3, "
                           "?4, ?5, ?6)",
                           {start, end, app, std::string("org.") + app, title, std::string()})
                    .ok());
  }
  void add_away(std::int64_t start, std::int64_t end) {
    auto c = open_activity_store(folder);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute("INSERT INTO afk_events (start_ms, end_ms) VALUES (?1, ?2)", {start, end}).ok());
  }

  std::filesystem::path root, folder;
};

TEST_F(ActivityStore, ANewStoreIsEmptyAndReadsCutToTheRange) {
  auto empty = summarize_activity(folder, 0, utc(2030, 1, 1, 0, 0));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->rows.empty());
  EXPECT_TRUE(empty->away.empty());

  const std::int64_t start = utc(2026, 3, 2, 9, 0), end = utc(2026, 3, 2, 10, 0);
  add_window(start - 10 * kMinute, start + 5 * kMinute, "before");
  add_window(start + 20 * kMinute, end + 30 * kMinute, "after");
  add_window(start - 30 * kMinute, start, "ends-at-start");
  add_window(end, end + kMinute, "starts-at-end");
  add_away(start + 5 * kMinute, start + 20 * kMinute);
  auto range = read_activity_range(folder, start, end);
  ASSERT_TRUE(range.ok()) << range.error();
  ASSERT_EQ(range->window.size(), 2u);
  EXPECT_EQ(range->window[0], (WindowInterval{start, start + 5 * kMinute, "before", "org.before", "", ""}));
  EXPECT_EQ(range->window[1].start, start + 20 * kMinute);
  EXPECT_EQ(range->window[1].end, end);
  EXPECT_EQ(range->away, (std::vector<AwayInterval>{{start + 5 * kMinute, start + 20 * kMinute}}));

  // A range whose start is not before its end holds nothing.
  auto none = summarize_activity(folder, end, start);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->rows.empty());
}

TEST_F(ActivityStore, SummaryHoursAreLocalClockHours) {
  struct Case {
    const char* zone;
    std::int64_t start, end;
    std::vector<HourTotal> hours;  // hour start and minutes
  };
  const std::vector<Case> cases = {
      // 09:50-11:10 in Berlin's winter time (UTC+1).
      {"Europe/Berlin",
       utc(2026, 1, 15, 8, 50),
       utc(2026, 1, 15, 10, 10),
       {{utc(2026, 1, 15, 8, 0), 10}, {utc(2026, 1, 15, 9, 0), 60}, {utc(2026, 1, 15, 10, 0), 10}}},
      // The same local times in Kolkata (UTC+5:30): hours begin at half past the UTC hour.
      {"Asia/Kolkata",
       utc(2026, 1, 15, 4, 20),
       utc(2026, 1, 15, 5, 40),
       {{utc(2026, 1, 15, 3, 30), 10}, {utc(2026, 1, 15, 4, 30), 60}, {utc(2026, 1, 15, 5, 30), 10}}},
      // 02:30 summer time to 02:30 winter time the night Berlin's clocks go
      // back: the local hour 02:00 happens twice and gives two keys.
      {"Europe/Berlin",
       utc(2026, 10, 25, 0, 30),
       utc(2026, 10, 25, 1, 30),
       {{utc(2026, 10, 25, 0, 0), 30}, {utc(2026, 10, 25, 1, 0), 30}}},
  };
  for (const auto& c : cases) {
    InZone zone(c.zone);
    ActivityRange range;
    range.window.push_back({c.start, c.end, "Editor", "org.editor", "notes.md", ""});
    range.away.push_back({c.start, c.end});
    const auto summary = summarize_range(range);
    std::vector<HourTotal> rows, away;
    for (const auto& row : summary.rows) {
      EXPECT_EQ(row.app, "Editor");
      EXPECT_EQ(row.title, "notes.md");
      rows.push_back({row.hour, row.ms / kMinute});
    }
    for (const auto& hour : summary.away) away.push_back({hour.hour, hour.ms / kMinute});
    EXPECT_EQ(rows, c.hours) << c.zone;
    EXPECT_EQ(away, c.hours) << c.zone;
  }
}

TEST_F(ActivityStore, RowsOfOneKeyAndHourMergeAndTheLongestComesFirst) {
  InZone zone("UTC");
  const std::int64_t nine = utc(2026, 3, 2, 9, 0);
  add_window(nine, nine + 5 * kMinute, "Editor");
  add_window(nine + 5 * kMinute, nine + 25 * kMinute, "Browser");
  add_window(nine + 25 * kMinute, nine + 45 * kMinute, "Editor");
  add_window(nine + 45 * kMinute, nine + 50 * kMinute, "Editor", "other title");
  auto summary = summarize_activity(folder, nine, nine + 60 * kMinute);
  ASSERT_TRUE(summary.ok());
  ASSERT_EQ(summary->rows.size(), 3u);
  EXPECT_EQ(summary->rows[0].app, "Editor");
  EXPECT_EQ(summary->rows[0].ms, 25 * kMinute);
  EXPECT_EQ(summary->rows[1].app, "Browser");
  EXPECT_EQ(summary->rows[2].title, "other title");
}

TEST_F(ActivityStore, ClearingEmptiesTheStoreAndRaisesTheGenerationEachTime) {
  Tracker tracker;
  add_window(1000, 5000, "Editor");
  add_away(6000, 9000);
  ASSERT_TRUE(clear_activity(folder, tracker).ok());
  ASSERT_TRUE(clear_activity(folder, tracker).ok());
  EXPECT_EQ(tracker.state.generation, 2u);
  auto range = read_activity_range(folder, 0, 100'000);
  ASSERT_TRUE(range.ok());
  EXPECT_TRUE(range->window.empty());
  EXPECT_TRUE(range->away.empty());
}

TEST(LocalHour, OutsideTheCalendarItFallsBackToWholeHours) {
  EXPECT_EQ(local_hour_start(std::numeric_limits<std::int64_t>::min() / 2) % 3'600'000, 0);
  EXPECT_GT(next_hour_boundary(0), 0);
}

}  // namespace
}  // namespace zarp::usage
