// Schedule changes against snapshot fixtures: known ids, permissions,
// recurring series, and times in a zone with daylight-saving changes.
#include "zarp/agent/propose/schedule_snapshot.h"

#include <gtest/gtest.h>

#include "snapshot_files.h"
#include "zarp/agent/propose/errors.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/base/errors.h"
#include "zarp/testing/json.h"

namespace zarp::agent::propose {
namespace {

namespace tz = calendar::tz;

using zarp::test_support::j;

struct SnapshotCase {
  // The arguments of a whole tool call, not a single element as in the item tests.
  const char* arguments;
  std::string failure;  // empty: accepted
};

// Runs the public entry point rather than the snapshot check itself, so a row has to pass the
// element checks first before the snapshot can decide its outcome.
void run_table(const std::vector<SnapshotCase>& cases, const std::string& snapshot) {
  // Ends this table with a single failure when there is no snapshot text, instead of one
  // misleading failure per row.
  ASSERT_FALSE(snapshot.empty());
  for (const SnapshotCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    auto proposal = proposal_tool_call(j(c.arguments), snapshot);
    if (c.failure.empty()) EXPECT_TRUE(proposal) << proposal.error();
    else if (proposal) ADD_FAILURE() << "accepted";
    else EXPECT_EQ(proposal.error(), c.failure);
  }
}

// Puts the id into the shared message, so the rows prove which id was reported and not merely that
// one was unknown.
std::string unknown(std::string_view id) { return format_text(errors::kUnknownScheduleId, {id}); }

// Permissions are read from the snapshot item, not from the request. An external event may have
// its time changed but not its category, and cannot be deleted. A recurring delete needs an item
// that belongs to a series, and two deletes in one call may not name the same series: series-a on
// two days is refused, series-a with series-b is accepted. Ids are trimmed before they are
// compared, so "plain" and " plain " collide.
TEST(CheckScheduleSnapshot, IdsPermissionsAndRecurringSeries) {
  run_table(
      {
          {R"({"updates":[{"id":"remembered","title":"x"}]})", unknown("remembered")},
          {R"({"deletes":["remembered"]})", unknown("remembered")},
          {R"({"recurringDeletes":[{"id":"remembered","scope":"all"}]})", unknown("remembered")},
          // Updates are looked up before deletes.
          {R"({"deletes":["gone-d"],"updates":[{"id":"gone-u","title":"x"}]})", unknown("gone-u")},
          // The first item of an id is the one that counts.
          {R"({"deletes":["local-1"]})", ""},
          {R"({"recurringDeletes":[["series-a:2025-03-10","this"],["series-a:2025-03-11","following"]]})",
           errors::kRecurringSeries},
          {R"({"recurringDeletes":[["series-a:2025-03-10","this"],["series-b:2025-03-10","all"]]})", ""},
          {R"({"recurringDeletes":[["series-no-flag","all"]]})", errors::kRecurringSeries},
          {R"({"recurringDeletes":[["series-remote","all"]]})", errors::kRecurringSeries},
          {R"({"recurringDeletes":[["local-1","all"]]})", errors::kRecurringSeries},
          {R"({"deletes":["google:ev1"]})", "日程 google:ev1 是外部活动，当前工具只支持删除本地日程"},
          {R"({"deletes":["caldav:ev2"]})", "日程 caldav:ev2 是外部活动，当前工具只支持删除本地日程"},
          {R"({"updates":[{"id":"google:ev1","startMin":630}]})", ""},
          {R"({"updates":[{"id":"google:ev1","category":"life"}]})", errors::kExternalCategory},
          {R"({"deletes":["timebox-no-flags"]})",
           "日程 timebox-no-flags 在当前读取范围中不允许修改或删除，请刷新日历并核对写入权限"},
          {R"({"updates":[{"id":"locked","title":"x"}]})",
           "日程 locked 在当前读取范围中不允许修改或删除，请刷新日历并核对写入权限"},
          {R"({"deletes":["plain"]})", ""},
          {R"({"updates":[{"id":"plain","category":"life"}]})", ""},
          {R"({"updates":[{"id":"odd-kind","title":"x"}]})", errors::kScheduleSnapshotInvalid},
          {R"({"deletes":["odd-kind"]})", errors::kScheduleSnapshotInvalid},
          {R"({"updates":[{"id":"plain","title":"x"}],"deletes":[" plain "]})", errors::kUpdateAndDelete},
      },
      snapshot_file("schedule.json"));
}

// Fields an update leaves out are taken from the stored item before start and end are compared.
// That is why startMin 700 alone can fail on local-1 while 599 passes. An all-day event accepts
// dates, or the full span 0 to 1440, but no other minutes such as 60.
TEST(CheckScheduleSnapshot, DaysOfMovedItemsAndAllDayEvents) {
  run_table(
      {
          // A single-day block takes its end day along...
          {R"({"updates":[{"id":"local-1","date":"2025-03-12"}]})", ""},
          // ...and cannot be stretched over two.
          {R"({"updates":[{"id":"local-1","date":"2025-03-12","endDate":"2025-03-13"}]})", errors::kLocalSpansDays},
          {R"({"updates":[{"id":"local-1","startMin":700}]})", errors::kEndNotAfterStart},
          {R"({"updates":[{"id":"local-1","startMin":599}]})", ""},
          // A multi-day event keeps its span when its start moves.
          {R"({"updates":[{"id":"trip","date":"2025-03-20"}]})", ""},
          {R"({"updates":[{"id":"trip","endDate":"2025-03-10"}]})", errors::kEndNotAfterStart},
          {R"({"updates":[{"id":"holiday","date":"2025-03-12","endDate":"2025-03-14"}]})", ""},
          {R"({"updates":[{"id":"holiday","endDate":"2025-03-09"}]})", errors::kAllDayDatesOnly},
          {R"({"updates":[{"id":"holiday","startMin":60}]})", errors::kAllDayDatesOnly},
          {R"({"updates":[{"id":"holiday","startMin":0,"endMin":1440,"endDate":"2025-03-12"}]})", ""},
          // Without a day of its own an item's times are not compared.
          {R"({"updates":[{"id":"no-date","startMin":700,"endMin":800}]})", ""},
      },
      snapshot_file("schedule.json"));
}

TEST(CheckScheduleSnapshot, WithoutAZoneMinutesAndDaysAreCompared) {
  // There is no timeZone key, so day and minute are compared as plain numbers.
  const std::string snapshot = R"({"items":[
      {"id":"trip","date":"2025-03-10","endDate":"2025-03-11","startMin":600,"endMin":700,"canUpdate":true}]})";
  // 23:00 to 01:00 passes when the end day is the 11th and fails when it is the 10th, because the
  // day is compared before the minute. The block at 02:00 on 9 March passes here, although New
  // York has no such time that day: without a zone there are no gaps to find.
  run_table(
      {
          {R"({"updates":[{"id":"trip","startMin":1380,"endMin":60,"endDate":"2025-03-11"}]})", ""},
          {R"({"updates":[{"id":"trip","startMin":1380,"endMin":60,"endDate":"2025-03-10"}]})",
           errors::kEndNotAfterStart},
          {R"({"blocks":[{"title":"a","date":"2025-03-09","startMin":120,"endMin":180}]})", ""},
      },
      snapshot);
}

TEST(CheckScheduleSnapshot, TheZoneOfTheSnapshot) {
  // These are pieces of JSON text, quotes included, so that null and a number can be tried beside
  // strings. A zone that is present but unusable is an error; it is not treated as absent.
  for (const char* zone : {R"("Mars/Olympus")", "null", "5", R"("")"}) {
    SCOPED_TRACE(zone);
    const std::string snapshot = std::string(R"({"timeZone":)") + zone + R"(,"items":[]})";
    // A new block refers to no stored item, so the empty item list is no obstacle and the zone is
    // the one thing left to fail.
    auto proposal =
        proposal_tool_call(j(R"({"blocks":[{"title":"a","date":"2025-03-09","startMin":1,"endMin":2}]})"), snapshot);
    ASSERT_FALSE(proposal);
    EXPECT_EQ(proposal.error(), errors::kTimeZoneInvalid);
  }
  auto zone = snapshot_time_zone(j(R"({"timeZone":"UTC"})"));
  ASSERT_TRUE(zone);
  // Two layers are tested: the result tells whether the snapshot was readable, and the optional
  // inside tells whether it names a zone. A missing key is a success with an empty optional.
  EXPECT_TRUE(zone->has_value());
  auto none = snapshot_time_zone(j(R"({"items":[]})"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

// On 9 March clocks jump from 02:00 to 03:00, so minute 120 does not exist whether it is the start
// or the end of a block, while 180 does. On 2 November 01:00 to 01:59 happens twice, so minutes 60
// and 90 are ambiguous and a new block has no earlier offset to settle them. Minute 120 is unique
// again, and 1440 stands for the next midnight.
TEST(CheckBlocksTimeZone, NewYorkSkipsAndRepeatsAnHour) {
  const std::string snapshot = snapshot_file("new_york.json");
  run_table(
      {
          {R"({"blocks":[{"title":"a","date":"2025-03-09","startMin":120,"endMin":180}]})",
           "所选时间 2025-03-09 02:00 在 America/New_York 不存在（时区切换），请选择其他时间"},
          {R"({"blocks":[{"title":"a","date":"2025-03-09","startMin":60,"endMin":120}]})",
           "所选时间 2025-03-09 02:00 在 America/New_York 不存在（时区切换），请选择其他时间"},
          {R"({"blocks":[{"title":"a","date":"2025-03-09","startMin":180,"endMin":240}]})", ""},
          {R"({"blocks":[{"title":"a","date":"2025-11-02","startMin":90,"endMin":180}]})",
           "所选时间 2025-11-02 01:30 在 America/New_York 出现两次，且没有可沿用的原始时区偏移。请选择不重复的时间"},
          {R"({"blocks":[{"title":"a","date":"2025-11-02","startMin":120,"endMin":1440}]})", ""},
          // The second block fails: the first is fine.
          {R"({"blocks":[{"title":"a","date":"2025-11-03","startMin":90,"endMin":180},
                        {"title":"b","date":"2025-11-02","startMin":60,"endMin":180}]})",
           "所选时间 2025-11-02 01:00 在 America/New_York 出现两次，且没有可沿用的原始时区偏移。请选择不重复的时间"},
      },
      snapshot);
}

// An update, unlike a new block, can borrow the offset of the stored event's time to settle a
// repeated hour. It cannot rescue a skipped one: 02:30 on 9 March is refused even with a
// reference.
TEST(CheckScheduleSnapshot, NewYorkUpdatesTakeTheOffsetOfTheirReferenceTime) {
  run_table(
      {
          // Summer time start: 01:30 on the day of the change is its first pass.
          {R"({"updates":[{"id":"summer-call","date":"2025-11-02","startMin":90,"endMin":150}]})", ""},
          // A winter event's offset picks the second pass.
          {R"({"updates":[{"id":"winter-call","date":"2025-11-02","startMin":90,"endMin":150}]})", ""},
          // No reference: nothing settles which 01:30 is meant.
          {R"({"updates":[{"id":"no-reference","date":"2025-11-02","startMin":90}]})",
           "所选时间 2025-11-02 01:30 在 America/New_York 出现两次，且没有可沿用的原始时区偏移。请选择不重复的时间"},
          {R"({"updates":[{"id":"summer-call","date":"2025-03-09","startMin":150,"endMin":200}]})",
           "所选时间 2025-03-09 02:30 在 America/New_York 不存在（时区切换），请选择其他时间"},
      },
      snapshot_file("new_york.json"));
}

// Folds both outcomes into one string, so that the table needs a single expected column; the
// prefix keeps an error from passing for a time.
std::string utc(const Result<tz::Instant>& instant) {
  return instant ? tz::utc_to_rfc3339(*instant) : "failed: " + instant.error();
}

TEST(LocalToInstant, ReferenceTimesChooseKeepAndCarry) {
  const tz::Zone ny = tz::find_zone("America/New_York");
  // Stops the test here if the zone cannot be found, since the rows below all depend on it.
  ASSERT_NE(ny, nullptr);
  struct InstantCase {
    const char* day;
    uint32_t minute;
    // No value means the item has no earlier time to go by.
    std::optional<std::string_view> reference;
    std::string expected;  // UTC, or the failure
  };
  // 01:30 on 2 November is 05:30 UTC at -04:00 and 06:30 UTC at -05:00. The third reference is
  // 23:00 UTC on 19 October, when New York was at -04:00, so its own +02:00 plays no part and the
  // result is 05:30. Seconds carry over only while the clock minute is unchanged: 540 keeps
  // 17.250, 541 starts at zero. Minute 1440 is midnight of the next day, which is 04:00 UTC in
  // summer.
  const std::vector<InstantCase> cases{
      {"2025-11-02", 90, "2025-10-20T01:00:00-04:00", "2025-11-02T05:30:00+00:00"},
      {"2025-11-02", 90, "2025-12-01T01:00:00-05:00", "2025-11-02T06:30:00+00:00"},
      // The zone's offset at the reference instant decides, not the one written in it.
      {"2025-11-02", 90, "2025-10-20T01:00:00+02:00", "2025-11-02T05:30:00+00:00"},
      // The same local minute keeps the reference exactly, seconds included.
      {"2025-06-02", 540, "2025-06-02T09:00:17.250-04:00", "2025-06-02T13:00:17.250+00:00"},
      // The same clock time on another day carries the seconds over.
      {"2025-06-03", 540, "2025-06-02T09:00:17.250-04:00", "2025-06-03T13:00:17.250+00:00"},
      {"2025-06-03", 541, "2025-06-02T09:00:17.250-04:00", "2025-06-03T13:01:00+00:00"},
      // A blank between date and time is read too; an unreadable one is no reference.
      {"2025-06-02", 540, "2025-06-02 09:00:17-04:00", "2025-06-02T13:00:17+00:00"},
      {"2025-06-02", 540, "yesterday", "2025-06-02T13:00:00+00:00"},
      {"2025-06-02", 1440, std::nullopt, "2025-06-03T04:00:00+00:00"},
      {"2025-06-02", 1441, std::nullopt, "failed: 时间要落在 0 点到 24 点之间"},
  };
  for (const InstantCase& c : cases) {
    // A missing reference is shown as an empty string, since a trace cannot print the optional
    // directly.
    SCOPED_TRACE(std::string(c.day) + " " + std::to_string(c.minute) + " " + std::string(c.reference.value_or("")));
    EXPECT_EQ(utc(local_to_instant(c.day, c.minute, ny, c.reference)), c.expected);
  }
}

// Neither row sends a minute: the first gives just a day and the second just a title. The start
// and end that are compared must therefore come from the stored event.
TEST(CheckScheduleSnapshot, UpdatesKeepTheSecondsOfTheirReferenceTimes) {
  // A 28-second event moved to the next day: with the seconds dropped its
  // start and end would be the same minute.
  run_table({{R"({"updates":[{"id":"short-call","date":"2025-06-03"}]})", ""},
             {R"({"updates":[{"id":"odd-seconds","title":"同一时间"}]})", ""}},
            snapshot_file("new_york.json"));
}

TEST(CheckScheduleSnapshot, ABrokenSnapshotOrOneWithoutItems) {
  // The text "{" is not valid JSON, so the lookup of the id is not reached and the snapshot itself
  // is reported.
  auto broken = proposal_tool_call(j(R"({"deletes":["x"]})"), "{");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), errors::kScheduleSnapshotInvalid);
  // A new block names no stored item, yet the snapshot still has to parse, because its time zone
  // is needed to check the block.
  auto blocks = proposal_tool_call(j(R"({"blocks":[{"title":"a","date":"2025-03-09","startMin":1,"endMin":2}]})"), "{");
  ASSERT_FALSE(blocks);
  EXPECT_EQ(blocks.error(), errors::kScheduleSnapshotInvalid);
  // A snapshot without "items" is valid and counts as holding none, so the failure is the unknown
  // id and not a broken snapshot.
  auto no_items = proposal_tool_call(j(R"({"deletes":["x"]})"), R"({"timeZone":"UTC"})");
  ASSERT_FALSE(no_items);
  EXPECT_EQ(no_items.error(), unknown("x"));
}

}  // namespace
}  // namespace zarp::agent::propose
