#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cache_test_db.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/cache/saved_event_cache.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/db/schema.h"

namespace zarp::calendar {
namespace {

using testing::make_event;

constexpr const char* kReadStart = "2026-03-01";
constexpr const char* kReadEnd = "2026-03-08";

class CachedRead : public ::testing::Test {
 public:
  void SetUp() override { setenv("TZ", "Asia/Shanghai", 1); }
  void fill(const std::string& provider, const std::string& account, const std::string& calendar,
            const std::vector<RemoteEvent>& events) {
    auto s = cache_snapshot(provider, account, {calendar});
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(cache_replace_window(*s, calendar, kReadStart, kReadEnd, events, 0).ok());
  }
  testing::CacheTestDb db;
};

TEST_F(CachedRead, CollectsProvidersInTheirFixedOrder) {
  RemoteEvent d =
      make_event("d", "2026-03-02T09:00:00+08:00", "2026-03-02T10:00:00+08:00", "dida", "dida-subscription");
  RemoteEvent c =
      make_event("c", "2026-03-02T09:00:00+08:00", "2026-03-02T10:00:00+08:00", "caldav", "https://dav/cal/");
  RemoteEvent g = make_event("g", "2026-03-04", "2026-03-05", "google", "primary");
  RemoteEvent a = make_event("a", "2026-03-02T09:00:00", "2026-03-02T10:00:00", "apple", "home");
  fill("dida", "dida-feed:0a", "dida-subscription", {d});
  fill("caldav", "me @ https://dav/", "https://dav/cal/", {c});
  fill("google", "Me@Gmail.com", "primary", {g});
  fill("apple", "me@icloud.com", "home", {a});
  fill("google", "other@gmail.com", "primary", {make_event("x", "2026-03-04", "2026-03-05", "google", "primary")});

  CachedEventsRequest request{kReadStart, kReadEnd, {}, {}, {}, {}, {}};
  request.apple = {{"home"}, std::string("me@icloud.com")};
  request.google = {{"primary", "unknown"}, std::string(" me@gmail.com ")};
  request.caldav = {{"https://dav/cal/"}, std::string("me @ https://dav/")};
  request.dida = {{"dida-subscription"}, std::string("dida-feed:0a")};
  auto events = cached_events_read(request);
  ASSERT_TRUE(events.ok()) << events.error();
  EXPECT_EQ(testing::event_values(*events), (std::vector<RemoteEvent>{a, g, c, d}));

  // No expected account, or no calendars: nothing for that provider.
  request.google.expected_account.reset();
  request.caldav.calendar_ids.clear();
  EXPECT_EQ(testing::event_values(*cached_events_read(request)), (std::vector<RemoteEvent>{a, d}));
}

TEST_F(CachedRead, SkipsRowsWithoutUsableJsonAndRefusesForeignKinds) {
  fill("apple", "me@icloud.com", "home",
       {make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "home"),
        make_event("b", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z", "apple", "home"),
        make_event("c", "2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z", "apple", "home")});
  db.exec("UPDATE remote_events SET event_json = NULL WHERE title = 'Event a'");
  db.exec("UPDATE remote_events SET event_json = '{\"id\":1}' WHERE title = 'Event b'");
  CachedEventsRequest request{kReadStart, kReadEnd, {}, {}, {}, {}, {}};
  request.apple = {{"home"}, std::string("me@icloud.com")};
  auto events = cached_events_read(request);
  ASSERT_TRUE(events.ok());
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0]->id, "c");

  db.exec("UPDATE remote_events SET event_json = X'07' WHERE title = 'Event c'");
  EXPECT_EQ(cached_events_read(request).error(), "日程字段类型不对: Blob([7])");

  request.end = "next week";
  EXPECT_EQ(cached_events_read(request).error(), "无法读取本地日程范围");
}

TEST_F(CachedRead, EachReadSeesTheRowsAsTheyAreThen) {
  RemoteEvent a = make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "home");
  RemoteEvent b = make_event("b", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z", "apple", "home");
  fill("apple", "me@icloud.com", "home", {a, b});
  CachedEventsRequest request{kReadStart, kReadEnd, {}, {}, {}, {}, {}};
  request.apple = {{"home"}, std::string("me@icloud.com")};
  auto sorted = [&] {
    auto events = cached_events_read(request);
    EXPECT_TRUE(events.ok()) << events.error();
    std::vector<RemoteEvent> list = events.ok() ? testing::event_values(*events) : std::vector<RemoteEvent>{};
    std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    return list;
  };
  EXPECT_EQ(sorted(), (std::vector<RemoteEvent>{a, b}));

  // Changed by another connection between two reads: a local write, a removal.
  RemoteEvent renamed = a;
  renamed.title = "Renamed";
  db.write_local_row("apple", "me@icloud.com", renamed, 5);
  db.exec("DELETE FROM remote_events WHERE title = 'Event b'");
  EXPECT_EQ(sorted(), (std::vector<RemoteEvent>{renamed}));

  // A failed read leaves nothing behind that spoils the next one.
  db.exec("UPDATE remote_events SET event_json = X'07'");
  EXPECT_FALSE(cached_events_read(request).ok());
  db.write_local_row("apple", "me@icloud.com", a, 6);
  EXPECT_EQ(sorted(), (std::vector<RemoteEvent>{a}));

  // A revision moved by a writer shows in the next read's snapshot, not as a change.
  db.bump_revision("apple", "me@icloud.com", "home");
  EXPECT_EQ(sorted(), (std::vector<RemoteEvent>{a}));
}

// Events of every length around the week of kReadStart (Shanghai time), stored
// in "home" and "work"; gives what a read of {"work", "home", "work"} finds,
// in order: home before work, each by start, end and then stored order.
// `by_earlier_build`: the rows as a build before the JSON version wrote them
// (every column but the version, by plain SQL on the test's connection, which
// works on any layout), instead of by the window replace.
std::vector<RemoteEvent> fill_every_length(CachedRead& test, bool by_earlier_build = false) {
  auto ev = [](const char* id, const char* start, const char* end, const char* calendar = "home") {
    return make_event(id, start, end, "apple", calendar);
  };
  RemoteEvent years = ev("years", "2024-01-01", "2028-01-01");                          // longer than any bounded span
  RemoteEvent quarter = ev("quarter", "2026-01-15T00:00:00Z", "2026-04-15T00:00:00Z");  // began 6 weeks before
  RemoteEvent fortnight = ev("fortnight", "2026-02-20", "2026-03-03");
  RemoteEvent two_days = ev("two-days", "2026-02-28", "2026-03-02");
  RemoteEvent overnight = ev("overnight", "2026-02-28T20:00:00+08:00", "2026-03-01T10:00:00+08:00");
  // A weekly series' occurrences: rows of their own with the series' id.
  RemoteEvent first = ev("weekly_20260302", "2026-03-02T09:00:00+08:00", "2026-03-02T10:00:00+08:00");
  RemoteEvent twin = ev("twin", "2026-03-02T09:00:00+08:00", "2026-03-02T10:00:00+08:00");
  RemoteEvent second = ev("weekly_20260309", "2026-03-09T09:00:00+08:00", "2026-03-09T10:00:00+08:00");
  for (RemoteEvent* occurrence : {&first, &second}) occurrence->recurringEventId = "weekly";
  RemoteEvent last_day = ev("last-day", "2026-03-07", "2026-03-08");
  RemoteEvent work = ev("standup", "2026-03-03T09:00:00+08:00", "2026-03-03T09:15:00+08:00", "work");
  // Outside: ended as the week starts, a long one ended before it, begins as it ends.
  RemoteEvent ended = ev("ended", "2026-02-28T23:00:00+08:00", "2026-03-01T00:00:00+08:00");
  RemoteEvent long_gone = ev("long-gone", "2025-01-01", "2026-02-27");
  RemoteEvent next_week = ev("next-week", "2026-03-08", "2026-03-09");
  const std::vector<RemoteEvent> home = {second, quarter,  ended,     first,     twin,     overnight,
                                         years,  two_days, long_gone, fortnight, last_day, next_week};
  if (by_earlier_build) {
    for (const RemoteEvent& event : home)
      test.db.write_local_row("apple", cache_account_key("me@icloud.com"), event, 0);
    test.db.write_local_row("apple", cache_account_key("me@icloud.com"), work, 0);
  } else {
    test.fill("apple", "me@icloud.com", "home", home);
    test.fill("apple", "me@icloud.com", "work", {work});
  }
  return {years, quarter, fortnight, two_days, overnight, first, twin, last_day, work};
}

std::vector<RemoteEvent> read_every_length() {
  CachedEventsRequest request{kReadStart, kReadEnd, {}, {}, {}, {}, {}};
  request.apple = {{"work", "home", "work"}, std::string("me@icloud.com")};
  auto events = cached_events_read(request);
  EXPECT_TRUE(events.ok()) << events.error();
  return events.ok() ? testing::event_values(*events) : std::vector<RemoteEvent>{};
}

TEST_F(CachedRead, FindsEveryEventOverlappingTheWindowWhateverItsLength) {
  std::vector<RemoteEvent> expected = fill_every_length(*this);
  EXPECT_EQ(read_every_length(), expected);
}

// The layout of the builds before the JSON version: no version column, no
// trigger, the span index without the version.
void use_the_layout_before_the_json_version(testing::CacheTestDb& db) {
  db.exec("DROP TRIGGER remote_events_json_version");
  db.exec("DROP INDEX remote_events_span_version");
  db.exec("ALTER TABLE remote_events DROP COLUMN json_version");
  db.exec(
      "CREATE INDEX remote_events_span_window ON remote_events(provider, account, calendar_id, span_class, start_ms, "
      "end_ms)");
}

// The first open of the process's database migrates it; an older layout made
// after that stays until the test migrates it itself.
void open_the_cache_before_changing_its_layout() {
  ASSERT_TRUE(cache_snapshot("apple", "me@icloud.com", {"home"}).ok());
}

constexpr const char* kCacheIndexes =
    "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') "
    "AND name LIKE 'remote_events_%' ORDER BY name)";

TEST_F(CachedRead, ACacheWrittenBeforeTheSpanIndexReadsTheSameEventsOnceOpened) {
  // The layout of the builds before: no span class, the window index bounded
  // from above only.
  open_the_cache_before_changing_its_layout();
  use_the_layout_before_the_json_version(db);
  db.exec("DROP INDEX remote_events_span_window");
  db.exec("ALTER TABLE remote_events DROP COLUMN span_class");
  db.exec(
      "CREATE INDEX remote_events_account_window ON remote_events(provider, account, calendar_id, start_ms, end_ms)");
  std::vector<RemoteEvent> expected = fill_every_length(*this, true);

  ASSERT_TRUE(db::schema_migrate(db.conn).ok());
  EXPECT_EQ(db.text(kCacheIndexes), "remote_events_json_version remote_events_span_version remote_events_window");
  EXPECT_EQ(read_every_length(), expected);
}

// Rows written without a version are read by their text, before and after
// the memo knows them; once rewritten they carry one and read the same.
TEST_F(CachedRead, ACacheWrittenBeforeTheJsonVersionReadsTheSameEventsOnceOpened) {
  open_the_cache_before_changing_its_layout();
  use_the_layout_before_the_json_version(db);
  std::vector<RemoteEvent> expected = fill_every_length(*this, true);

  ASSERT_TRUE(db::schema_migrate(db.conn).ok());
  EXPECT_EQ(db.text(kCacheIndexes), "remote_events_json_version remote_events_span_version remote_events_window");
  EXPECT_EQ(db.count("json_version IS NOT NULL"), 0);
  for (int round = 0; round < 2; ++round) EXPECT_EQ(read_every_length(), expected) << "round " << round;

  // A changed text of such a row, written by hand, reads as changed.
  RemoteEvent renamed = expected[0];
  renamed.title = "Renamed";
  db.exec("UPDATE remote_events SET event_json = '" + remote_event_to_json(renamed) + "' WHERE title = 'Event years'");
  std::vector<RemoteEvent> changed = expected;
  changed[0] = renamed;
  EXPECT_EQ(read_every_length(), changed);

  // Rewritten by the current writer: every row with JSON has a version.
  expected = fill_every_length(*this);
  EXPECT_EQ(db.count("json_version IS NULL AND event_json IS NOT NULL"), 0);
  for (int round = 0; round < 2; ++round) EXPECT_EQ(read_every_length(), expected) << "round " << round;
}

// Whoever writes a row's JSON, the row's version moves with it, and only with
// it: a read after any of these writes answers the row's text of that moment.
TEST_F(CachedRead, EveryWriteOfARowsJsonGivesItAnotherVersion) {
  RemoteEvent a = make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "home");
  fill("apple", "me@icloud.com", "home", {a});
  CachedEventsRequest request{kReadStart, kReadEnd, {}, {}, {}, {}, {}};
  request.apple = {{"home"}, std::string("me@icloud.com")};
  auto version = [&] { return db.text("SELECT json_version FROM remote_events"); };
  auto read = [&] {
    auto events = cached_events_read(request);
    EXPECT_TRUE(events.ok()) << events.error();
    return events.ok() ? testing::event_values(*events) : std::vector<RemoteEvent>{};
  };
  ASSERT_TRUE(version());
  ASSERT_EQ(read(), std::vector<RemoteEvent>{a});

  auto with_title = [&](const char* title) {
    RemoteEvent e = a;
    e.title = title;
    return e;
  };
  struct Write {
    const char* what;
    std::function<void()> write;
    RemoteEvent after;
    bool moves;
  };
  const RemoteEvent b = with_title("B"), c = with_title("C"), d = with_title("D"), e = with_title("E");
  const std::vector<Write> writes = {
      {"another column by hand", [&] { db.exec("UPDATE remote_events SET location = 'Room 2'"); }, a, false},
      {"the same text by hand", [&] { db.exec("UPDATE remote_events SET event_json = event_json || ''"); }, a, false},
      {"the text by hand", [&] { db.exec("UPDATE remote_events SET event_json = '" + remote_event_to_json(b) + "'"); },
       b, true},
      {"the text and the old version by hand",
       [&] {
         db.exec("UPDATE remote_events SET event_json = '" + remote_event_to_json(c) +
                 "', json_version = json_version");
       },
       c, true},
      {"a window replace", [&] { fill("apple", "me@icloud.com", "home", {d}); }, d, true},
      {"a saved event", [&] { cache_saved_event(e, "me@icloud.com"); }, e, true},
      {"the same saved event again", [&] { cache_saved_event(e, "me@icloud.com"); }, e, false},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    std::optional<std::string> before = version();
    w.write();
    ASSERT_TRUE(version());
    EXPECT_EQ(version() != before, w.moves);
    EXPECT_EQ(read(), std::vector<RemoteEvent>{w.after});
  }
}

}  // namespace
}  // namespace zarp::calendar
