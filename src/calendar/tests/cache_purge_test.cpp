// Cache purges and revision bumps of the write layer, and how they stop a
// window fetch that overlapped a write from storing what it read.
#include <gtest/gtest.h>

#include "cache_test_db.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/repeat/series_rule_cache.h"

namespace zarp::calendar {
namespace {

using testing::make_event;

constexpr const char* kAccount = " Me@Example.com ";

class CachePurge : public ::testing::Test {
 protected:
  // Reads the stored revision of one calendar of the test account. "none" means that no row
  // exists, which keeps a calendar that was never changed apart from one with a number.
  std::string revision(const std::string& provider, const std::string& calendar) {
    return db
        .text("SELECT CAST(revision AS TEXT) FROM remote_calendar_revisions WHERE provider = '" + provider +
              "' AND account = 'me@example.com' AND calendar_id = '" + calendar + "'")
        .value_or("none");
  }
  testing::CacheTestDb db;
};

TEST_F(CachePurge, DropsTheCalendarsRowsOfThatAccountAndRaisesItsRevision) {
  // The first row is the one to purge. The other three each differ from it in one part of the key,
  // account, provider or calendar, so a purge that ignored that part would delete too much.
  db.write_local_row("google", "me@example.com",
                     make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "google", "work"), 5);
  db.write_local_row("google", "other@example.com",
                     make_event("b", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "google", "work"), 5);
  db.write_local_row("apple", "me@example.com",
                     make_event("c", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "work"), 5);
  db.write_local_row("google", "me@example.com",
                     make_event("d", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "google", "home"), 5);

  ASSERT_TRUE(purge_calendar_cache("google", "work", kAccount).ok());
  EXPECT_EQ(revision("google", "work"), "1");
  EXPECT_EQ(db.count(), 3);
  EXPECT_EQ(db.count("provider = 'google' AND calendar_id = 'work' AND account = 'me@example.com'"), 0);
  // No rows are left to delete, yet the revision rises again: it marks the change itself, not the
  // number of rows removed.
  ASSERT_TRUE(purge_calendar_cache("google", "work", kAccount).ok());
  EXPECT_EQ(revision("google", "work"), "2");
  EXPECT_EQ(revision("google", "home"), "none");
}

TEST_F(CachePurge, AFetchThatOverlappedThePurgeStoresNothing) {
  // The snapshot has to be taken before the purge, as a fetch does before it reads the remote
  // calendar. It records the revision that the later store is checked against.
  Result<CacheSnapshot> before = cache_snapshot("google", kAccount, {"work"});
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(purge_calendar_cache("google", "work", kAccount).ok());
  Status stored =
      cache_replace_window(*before, "work", "2026-03-01T00:00:00Z", "2026-03-08T00:00:00Z",
                           {make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "google", "work")}, 0);
  // The purge moved the revision after the snapshot, so the fetched event may be older than the
  // write. The store is refused as a whole and the table stays empty.
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), errors::kCacheChanged);
  EXPECT_EQ(db.count(), 0);
}

TEST_F(CachePurge, ForgetsTheRememberedSeriesRulesOfTheCalendarOrOfTheWholeAccount) {
  // Stores and lookups share one moment, so no entry can vanish through age and each missing one
  // is due to the forget call.
  const auto now = std::chrono::steady_clock::now();
  auto store = [&](const std::string& provider, const std::string& account, const std::string& calendar) {
    series_rule_cache_store({provider, account, calendar, "s"}, SeriesRepeat{}, now);
  };
  auto kept = [&](const std::string& provider, const std::string& account, const std::string& calendar) {
    return series_rule_cache_lookup({provider, account, calendar, "s"}, now).has_value();
  };
  store("google", "me@example.com", "work");
  store("google", "me@example.com", "home");
  store("google", "other@example.com", "work");
  store("outlook", "me@example.com", "work");
  // Forgets one calendar: the entries for home, for the other account and for outlook differ in
  // one part each and must remain.
  forget_calendar_memo("google", kAccount, std::string("work"));
  EXPECT_FALSE(kept("google", "me@example.com", "work"));
  EXPECT_TRUE(kept("google", "me@example.com", "home"));
  EXPECT_TRUE(kept("google", "other@example.com", "work"));
  EXPECT_TRUE(kept("outlook", "me@example.com", "work"));
  // Without a calendar, all of the account's calendars at this provider are forgotten, so home
  // goes too, while the other account keeps its entry.
  forget_calendar_memo("google", kAccount, std::nullopt);
  EXPECT_FALSE(kept("google", "me@example.com", "home"));
  EXPECT_TRUE(kept("google", "other@example.com", "work"));
}

}  // namespace
}  // namespace zarp::calendar
