/*
 * Exercises the event cache against a test database: windows of remote events are written under a
 * snapshot and read back by account and calendar. A caller first takes a snapshot, which notes
 * each calendar's revision, then fetches, then replaces the window; the replace is refused when a
 * revision has moved since. Rows written locally after the fetch began outlive the replace, and a
 * window whose list has not changed is skipped with the help of in-memory fingerprints. The last
 * tests cover the fingerprint map alone and the blocking database helpers.
 */
#include "zarp/calendar/cache/event_cache.h"

#include <gtest/gtest.h>

#include "cache_test_db.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/window_fingerprints.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/db/blocking_steps.h"

#include <thread>

namespace zarp::calendar {
namespace {

using testing::make_event;

// The account as a user might type it and the key it is stored under: trimmed and lower-cased.
// Passing the raw form to the snapshot and the read checks that both normalize it to the same key.
constexpr const char* kAccount = " Me@iCloud.com ";
constexpr const char* kKey = "me@icloud.com";
constexpr const char* kStart = "2026-03-01T00:00:00Z";
constexpr const char* kEnd = "2026-03-08T00:00:00Z";
// The start time of a fetch, compared with the local_write_ms of a row. Tests use values one above
// and one below it to hit both sides.
constexpr int64_t kFetchStart = 1'000'000;

// Fixes the provider, account, calendar and window so that a test names only what it varies.
// GoogleTest builds a new fixture for each test, so every test gets its own db member.
class EventCache : public ::testing::Test {
 protected:
  // All-day events carry a date without an offset. A fixed zone keeps their place in the window
  // independent of the machine.
  void SetUp() override { setenv("TZ", "UTC", 1); }
  CacheSnapshot snapshot(const std::vector<std::string>& ids = {"cal"}) {
    auto s = cache_snapshot("apple", kAccount, ids);
    EXPECT_TRUE(s.ok()) << s.error();
    return s.value();
  }
  Status replace(const CacheSnapshot& s, const std::vector<RemoteEvent>& events, int64_t fetch_start = kFetchStart) {
    return cache_replace_window(s, "cal", kStart, kEnd, events, fetch_start);
  }
  // Reads through the public cache call and not by SQL, so the account key, the overlap rule and
  // the decoding of the stored event are all part of what is compared.
  std::vector<RemoteEvent> read(const std::string& start = kStart, const std::string& end = kEnd) {
    CachedEventsRequest request{start, end, {}, {}, {}, {}, {}};
    request.apple = {{"cal"}, std::string(kAccount)};
    auto events = cached_events_read(request);
    EXPECT_TRUE(events.ok()) << events.error();
    // A failed read is recorded above and yields an empty list, so the test goes on without
    // touching a missing value.
    return events.ok() ? testing::event_values(*events) : std::vector<RemoteEvent>{};
  }
  testing::CacheTestDb db;
};

TEST_F(EventCache, ReplaceStoresRowsThatReadBackAsTheEvents) {
  // The offset matters below: 09:00+01:00 is 08:00 UTC, stored as start_ms 1772438400000, and the
  // end is 3600000 ms later. The event read back still has its original offset text.
  RemoteEvent timed = make_event("a", "2026-03-02T09:00:00+01:00", "2026-03-02T10:00:00+01:00");
  timed.location = "Room 1";
  timed.timeZone = "Europe/Berlin";
  timed.attendees = {{"x@example.com", "X", std::nullopt, "accepted", std::nullopt, std::nullopt, std::nullopt}};
  RemoteEvent all_day = make_event("b", "2026-03-03", "2026-03-04");
  CacheSnapshot s = snapshot();
  EXPECT_EQ(s.account, kKey);
  // A calendar that was never written has revision 0, and the snapshot lists it all the same.
  ASSERT_EQ(s.revisions, (std::vector<std::pair<std::string, int64_t>>{{"cal", 0}}));
  ASSERT_TRUE(replace(s, {timed, all_day}).ok());

  EXPECT_EQ(read(), (std::vector<RemoteEvent>{timed, all_day}));
  // The row id is a JSON array of the account key and the event id, so the same event id under two
  // accounts gives two rows.
  EXPECT_EQ(db.text("SELECT account || '|' || start_ms || '|' || end_ms || '|' || all_day || '|' || location || '|' || "
                    "time_zone || '|' || local_write_ms FROM remote_events WHERE id = '[\"me@icloud.com\",\"a\"]'"),
            "me@icloud.com|1772438400000|1772442000000|0|Room 1|Europe/Berlin|0");
  // A replace does not move the revision, so the snapshot it used stays valid and can serve
  // further windows.
  EXPECT_TRUE(cache_verify_snapshot(s).ok());
}

TEST_F(EventCache, RefusesReplaceWhenTheCalendarMovedSinceTheSnapshot) {
  CacheSnapshot before = snapshot();
  ASSERT_TRUE(replace(before, {make_event("old", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")}).ok());
  // Taken before the revision is bumped, as a fetch would do, so this snapshot is out of date by
  // the time of the replace.
  CacheSnapshot s = snapshot();
  // A local write lands while the fetch is on the network.
  db.bump_revision("apple", kKey, "cal");

  Status refused = replace(s, {make_event("new", "2026-03-02T11:00:00Z", "2026-03-02T12:00:00Z")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "日历正在更新或已发生变化，请刷新后重试。");
  EXPECT_EQ(cache_verify_snapshot(s).error(), errors::kCacheChanged);
  ASSERT_EQ(read().size(), 1u);
  EXPECT_EQ(read()[0].id, "old");

  // Even the unchanged-window shortcut checks the revision.
  CacheSnapshot again = snapshot();
  // Stores a list first so that the identical call below would qualify for the shortcut. Only the
  // bumped revision can make it fail.
  ASSERT_TRUE(replace(again, {make_event("new", "2026-03-02T11:00:00Z", "2026-03-02T12:00:00Z")}).ok());
  db.bump_revision("apple", kKey, "cal");
  EXPECT_EQ(replace(again, {make_event("new", "2026-03-02T11:00:00Z", "2026-03-02T12:00:00Z")}).error(),
            errors::kCacheChanged);

  // A calendar absent from the snapshot has no revision to compare, which counts as changed. The
  // hand-made snapshot with an empty list below fails for the same reason, though its calendar
  // exists.
  EXPECT_EQ(cache_replace_window(snapshot(), "not-snapshotted", kStart, kEnd, {}, kFetchStart).error(),
            errors::kCacheChanged);
  EXPECT_EQ(cache_replace_window(CacheSnapshot{"apple", kKey, {}}, "cal", kStart, kEnd, {}, kFetchStart).error(),
            errors::kCacheChanged);
}

TEST_F(EventCache, LocalWritesAfterTheFetchStartSurvive) {
  RemoteEvent fresh_local = make_event("fresh", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  fresh_local.title = "edited here";
  RemoteEvent stale_local = make_event("stale", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z");
  stale_local.title = "edited long ago";
  RemoteEvent gone = make_event("gone", "2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z");
  // The three write times cover the cases: one after the fetch start, one before it, and 0, the
  // value a replace leaves on its rows.
  db.write_local_row("apple", kKey, fresh_local, kFetchStart + 1);
  db.write_local_row("apple", kKey, stale_local, kFetchStart - 1);
  db.write_local_row("apple", kKey, gone, 0);

  RemoteEvent fresh_remote = fresh_local;
  fresh_remote.title = "server copy";
  RemoteEvent stale_remote = stale_local;
  stale_remote.title = "server copy";
  ASSERT_TRUE(replace(snapshot(), {fresh_remote, stale_remote}).ok());

  // The row is kept whole, including its write time of 1000001, that is kFetchStart + 1. The next
  // replace can then still tell it from a fetched row.
  EXPECT_EQ(
      db.text("SELECT title || '|' || local_write_ms FROM remote_events WHERE id = '[\"me@icloud.com\",\"fresh\"]'"),
      "edited here|1000001");
  // The title column and the stored JSON must both stay local, because reads rebuild the event
  // from the JSON.
  EXPECT_EQ(read_remote_event_json(*db.text("SELECT event_json FROM remote_events WHERE title = 'edited here'"))->title,
            "edited here");
  // A write from before the fetch is already covered by the server's answer, so the server copy
  // wins and the write time goes back to 0.
  EXPECT_EQ(
      db.text("SELECT title || '|' || local_write_ms FROM remote_events WHERE id = '[\"me@icloud.com\",\"stale\"]'"),
      "server copy|0");
  // Inside the window, not written since the fetch began and absent from the fetched list, so the
  // row is deleted.
  EXPECT_EQ(db.count("title = 'Event gone'"), 0);
}

TEST_F(EventCache, StoresEachEventsJsonOnlyInRowsNotKeptLocal) {
  // A row outside the window with the same id is updated in place.
  RemoteEvent moved_local = make_event("moved", "2026-05-01T09:00:00Z", "2026-05-01T10:00:00Z");
  moved_local.title = "edited long ago";
  db.write_local_row("apple", kKey, moved_local, kFetchStart - 1);
  RemoteEvent moved_remote = make_event("moved", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  moved_remote.title = "server copy";
  RemoteEvent added = make_event("added", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z");
  added.location = "Room 2";
  ASSERT_TRUE(replace(snapshot(), {moved_remote, added}).ok());
  EXPECT_EQ(db.text("SELECT event_json FROM remote_events WHERE id = '[\"me@icloud.com\",\"moved\"]'"),
            remote_event_to_json(moved_remote));
  EXPECT_EQ(db.text("SELECT event_json FROM remote_events WHERE id = '[\"me@icloud.com\",\"added\"]'"),
            remote_event_to_json(added));

  // With a negative fetch start no row's local_write_ms (0 after the replace)
  // is at most the fetch start, so no JSON is written: a new row has none and
  // an updated one keeps its old JSON.
  RemoteEvent old_local = make_event("old", "2026-05-02T09:00:00Z", "2026-05-02T10:00:00Z");
  old_local.title = "json stays";
  // The write time -10 is not after the fetch start of -5, so the row does not count as a newer
  // local write and its columns are replaced. That sets local_write_ms to 0, which is above -5,
  // and so the JSON step passes the row over.
  db.write_local_row("apple", kKey, old_local, -10);
  RemoteEvent old_remote = make_event("old", "2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z");
  old_remote.title = "server copy 2";
  RemoteEvent fresh = make_event("fresh", "2026-03-05T09:00:00Z", "2026-03-05T10:00:00Z");
  ASSERT_TRUE(replace(snapshot(), {old_remote, fresh}, -5).ok());
  EXPECT_EQ(
      db.text("SELECT title || '|' || local_write_ms FROM remote_events WHERE id = '[\"me@icloud.com\",\"old\"]'"),
      "server copy 2|0");
  EXPECT_EQ(db.text("SELECT event_json FROM remote_events WHERE id = '[\"me@icloud.com\",\"old\"]'"),
            remote_event_to_json(old_local));
  EXPECT_EQ(db.text("SELECT title FROM remote_events WHERE id = '[\"me@icloud.com\",\"fresh\"]'"), "Event fresh");
  EXPECT_EQ(db.text("SELECT event_json FROM remote_events WHERE id = '[\"me@icloud.com\",\"fresh\"]'"), std::nullopt);
}

TEST_F(EventCache, DeletesOnlyOverlappingRowsOfThisAccountAndCalendar) {
  // The window is half-open: a row that ends exactly at its start or begins exactly at its end
  // does not overlap and must survive.
  db.write_local_row("apple", kKey, make_event("ends-at-start", "2026-02-28T09:00:00Z", kStart), 0);
  db.write_local_row("apple", kKey, make_event("starts-at-end", kEnd, "2026-03-08T10:00:00Z"), 0);
  // Starts the day before but runs one hour into the window, which is enough to be deleted.
  db.write_local_row("apple", kKey, make_event("overlaps", "2026-02-28T09:00:00Z", "2026-03-01T01:00:00Z"), 0);
  db.write_local_row("apple", "other@icloud.com",
                     make_event("other-account", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"), 0);
  db.write_local_row("apple", kKey,
                     make_event("other-cal", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "cal2"), 0);
  db.write_local_row("google", kKey,
                     make_event("other-provider", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "google"), 0);

  // The fetched list may hold an event beyond the window. It is stored all the same, and a read of
  // its own dates finds it.
  RemoteEvent outside = make_event("outside", "2026-05-01T09:00:00Z", "2026-05-01T10:00:00Z");
  ASSERT_TRUE(replace(snapshot(), {outside}).ok());
  EXPECT_EQ(db.count("title = 'Event overlaps'"), 0);
  EXPECT_EQ(db.count("title IN ('Event ends-at-start', 'Event starts-at-end', 'Event other-account', "
                     "'Event other-cal', 'Event other-provider', 'Event outside')"),
            6);
  EXPECT_TRUE(read().empty());  // touching rows are not read either
  EXPECT_EQ(read("2026-05-01T00:00:00Z", "2026-05-02T00:00:00Z"), std::vector<RemoteEvent>{outside});
}

TEST_F(EventCache, ZeroLengthDidaTasksOverlapTheirOwnInstant) {
  // A dida task may have equal start and end. It is stored with an end 1 ms later, so a window
  // that opens at 09:00 sees an end after its start and includes the task.
  RemoteEvent task = make_event("task", "2026-03-02T09:00:00Z", "2026-03-02T09:00:00Z", "dida", "dida-subscription");
  auto dida = cache_snapshot("dida", "dida-feed:abc", {"dida-subscription"});
  ASSERT_TRUE(cache_replace_window(*dida, "dida-subscription", kStart, kEnd, {task}, kFetchStart).ok());
  // The same times under another provider get no extra millisecond. The row ends where the read
  // window begins, so it is not returned.
  RemoteEvent point = make_event("point", "2026-03-02T09:00:00Z", "2026-03-02T09:00:00Z");
  ASSERT_TRUE(replace(snapshot(), {point}).ok());

  CachedEventsRequest request{"2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", {}, {}, {}, {}, {}};
  request.apple = {{"cal"}, std::string(kAccount)};
  request.dida = {{"dida-subscription"}, std::string("dida-feed:abc")};
  auto events = cached_events_read(request);
  ASSERT_TRUE(events.ok());
  // The added millisecond lives only in the column: the event read back still has equal start and
  // end.
  EXPECT_EQ(testing::event_values(*events), std::vector<RemoteEvent>{task});
  EXPECT_EQ(db.text("SELECT end_ms - start_ms FROM remote_events WHERE provider = 'dida'"), "Integer(1)");
}

TEST_F(EventCache, ABadEventFailsTheWholeReplaceAndKeepsTheWindow) {
  RemoteEvent kept = make_event("kept", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  ASSERT_TRUE(replace(snapshot(), {kept}).ok());
  struct Case {
    RemoteEvent event;
    const char* error;
  } cases[] = {
      {make_event("x", "soon", "2026-03-02T10:00:00Z"), "远端日程开始时间无效"},
      {make_event("x", "2026-03-02T09:00:00Z", "later"), "远端日程结束时间无效"},
      {make_event("x", "2026-03-02T09:00:00Z", "2026-03-02T08:00:00Z"), "远端日程时间范围无效"},
  };
  // The valid event comes first in the list, so a replace that wrote events one by one without
  // undoing them would leave it behind.
  RemoteEvent fine = make_event("fine", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z");
  for (const Case& c : cases) {
    Status s = replace(snapshot(), {fine, c.event});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.error);
    EXPECT_EQ(read(), std::vector<RemoteEvent>{kept});
  }
  // An unreadable window bound fails with a message of its own, even when there are no events to
  // write.
  EXPECT_EQ(cache_replace_window(snapshot(), "cal", "today", kEnd, {}, kFetchStart).error(), "无法写入本地日程范围");
}

TEST_F(EventCache, UnchangedWindowIsNotRewrittenUnlessRowsWentMissing) {
  std::vector<RemoteEvent> events{make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"),
                                  make_event("b", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z")};
  CacheSnapshot s = snapshot();
  ASSERT_TRUE(replace(s, events).ok());
  // A change the cache would overwrite on a real rewrite.
  db.exec("UPDATE remote_events SET title = 'untouched' WHERE id = '[\"me@icloud.com\",\"a\"]'");
  // The same list again leaves the altered title alone, which shows that no row was rewritten.
  ASSERT_TRUE(replace(s, events).ok());
  EXPECT_EQ(db.count("title = 'untouched'"), 1);

  // The list still matches what was remembered, but a row is gone. The shortcut must notice that
  // and do the full rewrite, which also overwrites the altered title.
  db.exec("DELETE FROM remote_events WHERE id = '[\"me@icloud.com\",\"b\"]'");
  ASSERT_TRUE(replace(s, events).ok());
  EXPECT_EQ(db.count("title = 'untouched'"), 0);
  EXPECT_EQ(read(), events);

  // An empty list clears the window and is itself remembered.
  ASSERT_TRUE(replace(s, {}).ok());
  EXPECT_TRUE(read().empty());
  EXPECT_TRUE(window_fingerprints().find(window_key_text("apple", kKey, "cal", kStart, kEnd)).has_value());
}

// The account is blank after trimming, so there is no key to store under. The calls succeed and
// write nothing.
TEST_F(EventCache, EmptyAccountWritesNothing) {
  auto s = cache_snapshot("apple", "  ", {"cal"});
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(cache_replace_window(*s, "cal", kStart, kEnd, {make_event("a", kStart, kEnd)}, kFetchStart).ok());
  EXPECT_EQ(db.count(), 0);
}

TEST(WindowFingerprintMap, EmptiesItselfWhenFull) {
  WindowFingerprints map;
  // Fills the map to its limit of 512 windows, each with its loop number as revision, so that a
  // later lookup shows which store won.
  for (int i = 0; i < 512; ++i) map.store(window_key_text("apple", "k", std::to_string(i), "s", "e"), {{}, i});
  EXPECT_EQ(map.size(), 512u);
  map.store(window_key_text("apple", "k", "7", "s", "e"), {{}, 70});  // an existing key only replaces
  EXPECT_EQ(map.size(), 512u);
  EXPECT_EQ(map.find(window_key_text("apple", "k", "7", "s", "e"))->revision, 70);
  // The 513th key does not push out a single entry: the map is cleared and then holds just this
  // one. A forgotten window only costs a rewrite.
  map.store(window_key_text("apple", "k", "new", "s", "e"), {{}, 1});
  EXPECT_EQ(map.size(), 1u);
  EXPECT_FALSE(map.find(window_key_text("apple", "k", "7", "s", "e")).has_value());
  // The key is JSON text, so a quote inside a calendar id is escaped and cannot run into the
  // neighbouring field.
  EXPECT_EQ(window_key_text("apple", "k", "c\"1", "2026-01-01", "2026-02-01"),
            R"(["apple","k","c\"1","2026-01-01","2026-02-01"])");
}

}  // namespace
}  // namespace zarp::calendar

namespace zarp::calendar {
namespace {

TEST_F(EventCache, BlockingStepsRunOnTheCallerAndSyncIsQuietWithoutARemoteCopy) {
  // The thread id is compared inside the step: the work must run on the calling thread, not on a
  // helper.
  std::thread::id caller = std::this_thread::get_id();
  Result<int> value = db::db_block_on([&]() -> Result<int> {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    return 7;
  });
  EXPECT_EQ(*value, 7);
  // A failed step's message comes back word for word, without a prefix.
  EXPECT_EQ(db::db_block_on([]() -> Status { return fail("kept as it is"); }).error(), "kept as it is");

  db::sync_remote_database();  // before any open: nothing to do
  ASSERT_TRUE(replace(snapshot(), {make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")}).ok());
  // The database is open now but has no remote copy, so the sync must leave the stored row as it
  // is.
  db::sync_remote_database();
  EXPECT_EQ(read().size(), 1u);
}

}  // namespace
}  // namespace zarp::calendar
