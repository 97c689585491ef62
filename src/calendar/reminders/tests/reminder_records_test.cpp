/*
 * Checks how due dates, alarm times and whole reminders pass between the store's form and the
 * record's texts. A due date has three forms: a date, a date with a floating time, and a time with
 * an offset; which optional parts are set decides the form written back. The tests go through
 * `parse_due_components` and `due_text` in both directions, then through `alarm_from_remind_at`
 * and `reminder_to_record`. Two results are kept apart throughout: a failed parse, and a
 * successful one that holds no value.
 */
#include <gtest/gtest.h>

#include "reminders_fixture.h"
#include "zarp/calendar/reminders/instant_text.h"
#include "zarp/calendar/reminders/reminder_records.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::DateParts;
using calendar_store::StoreAlarm;
using calendar_store::StoreReminder;
using testing::day_parts;

// Hence the double dereference in the tests: the first opens the Result, the second the optional.
Result<std::optional<DateParts>> due_of(const Json& value) { return parse_due_components(&value); }

TEST(DueText, ThreeFormsSurviveTheRoundTrip) {
  for (const char* text : {"2026-03-01", "2026-03-01T09:30", "2026-03-01T09:30:00+08:00",
                           "2026-03-01T09:30:15.250-05:30", "2026-03-01T09:30:00+00:00"}) {
    auto parts = due_of(Json(text));
    // Both layers are checked before `**parts` is used, since a parse may succeed and still hold
    // no due date.
    ASSERT_TRUE(parts.ok() && *parts) << text;
    EXPECT_EQ(due_text(**parts), text);
  }
  // A "Z" offset and a space separator read the same and write the usual form.
  EXPECT_EQ(due_text(**due_of(Json("2026-03-01 09:30:00Z"))), "2026-03-01T09:30:00+00:00");
}

TEST(DueText, PartsSetByTheText) {
  DateParts date_only = **due_of(Json("2026-03-01"));
  EXPECT_EQ(date_only, day_parts(2026, 3, 1));
  DateParts floating = **due_of(Json("2026-03-01T09:30"));
  EXPECT_EQ(floating.hour, 9);
  EXPECT_EQ(floating.minute, 30);
  // Unset seconds and offset are what mark the floating form. The zoned form below sets seconds
  // and nanoseconds to 0 instead of leaving them out.
  EXPECT_FALSE(floating.second);
  EXPECT_FALSE(floating.utc_offset);
  DateParts zoned = **due_of(Json("2026-03-01T09:30:00+08:00"));
  EXPECT_EQ(zoned.second, 0);
  EXPECT_EQ(zoned.nanosecond, 0);
  EXPECT_EQ(zoned.utc_offset, 8 * 3600);
}

TEST(DueText, BadTextsAndNoText) {
  struct Case {
    Json due;
    std::string_view expected;
  };
  // "2026-02-30" has the right shape but is no calendar day, so the date is at fault. A floating
  // time needs the "T" and takes no seconds, so "2026-03-01 09:30" and "2026-03-01T09:30:00" fail
  // on the time. The last text is 10 characters but 11 bytes, because its final letter takes two.
  for (const Case& c :
       {Case{Json("2026-3-1"), errors::kBadDueDate}, Case{Json("2026-02-30"), errors::kBadDueDate},
        Case{Json("2026-03-01 09:30"), errors::kBadDueTime}, Case{Json("2026-03-01T25:00"), errors::kBadDueTime},
        Case{Json("2026-03-01T09:30:00"), errors::kBadDueTime}, Case{Json("2026-03-0\xC3\xA9"), errors::kBadDueDate}}) {
    auto parts = due_of(c.due);
    ASSERT_FALSE(parts.ok()) << c.due.dump();
    EXPECT_EQ(parts.error(), c.expected) << c.due.dump();
  }
  // A value that is no text means no due date and is not an error, even the number 20260301.
  for (const Json& none : {Json(nullptr), Json(20260301), Json::array()}) {
    auto parts = due_of(none);
    ASSERT_TRUE(parts.ok());
    EXPECT_FALSE(*parts);
  }
  EXPECT_FALSE(*parse_due_components(nullptr));
}

TEST(DueText, StoredPartsThatMakeNoValidTimeFallBackToTheFloatingForm) {
  DateParts parts = day_parts(2026, 2, 30);
  parts.hour = 9;
  parts.utc_offset = 3600;
  // The offset is dropped because February 30 names no instant, and the unset minute is written as
  // 00.
  EXPECT_EQ(due_text(parts), "2026-02-30T09:00");
  parts = day_parts(2026, 3, 1);
  parts.hour = 9;
  parts.minute = 5;
  // An offset of a whole day is out of range, so only the floating time is kept.
  parts.utc_offset = 86'400;
  EXPECT_EQ(due_text(parts), "2026-03-01T09:05");
  // A named zone whose offset has seconds keeps the instant, not the clock.
  parts = day_parts(1930, 6, 1);
  parts.hour = 12;
  parts.utc_offset = 19 * 60 + 32;
  // The offset is 1172 seconds, or 00:19:32, and 12:00:00 there is 11:40:28 UTC. The text can only
  // show +00:19, so its clock reads 11:59:28.
  EXPECT_EQ(due_text(parts), "1930-06-01T11:59:28+00:19");
  // The leap second reads back as written.
  parts = **due_of(Json("2016-12-31T23:59:60.5+00:00"));
  EXPECT_EQ(due_text(parts), "2016-12-31T23:59:60.500+00:00");
}

TEST(RemindAt, AnAlarmAtTheWholeSecond) {
  // The parsed value is a temporary that lasts to the end of this statement, long enough for the
  // call that takes its address.
  auto alarm = alarm_from_remind_at(&*parse_json(R"("2026-03-01T09:30:00.750+08:00")"));
  ASSERT_TRUE(alarm.ok() && *alarm);
  // 09:30:00.750 at +08:00 is 01:30:00.750 UTC; the fraction is cut, not rounded up to the next
  // second.
  EXPECT_EQ(tz::utc_to_rfc3339(**alarm), "2026-03-01T01:30:00+00:00");
  Json bad("tomorrow");
  EXPECT_EQ(alarm_from_remind_at(&bad).error(), errors::kBadRemindAt);
  Json none(nullptr);
  EXPECT_FALSE(*alarm_from_remind_at(&none));
}

TEST(ReminderRecord, EveryKeyFromTheStoredReminder) {
  StoreReminder r;
  r.id = "a1";
  r.title = "Pay rent";
  r.priority = 5;
  // The first alarm has no time and is passed over. The next one supplies `remindAt`, with its .9
  // seconds cut off.
  r.alarms = {StoreAlarm{std::nullopt}, StoreAlarm{read_instant_text("2026-03-01T01:30:00.9Z")},
              StoreAlarm{read_instant_text("2026-03-02T00:00:00Z")}};
  // The bare marker with nothing after it gives an empty `clientId`, not null.
  r.url = "zarp-task:";
  Json record = reminder_to_record(r);
  // Comparing the dumped text fixes the order of the keys as well as their values, and shows which
  // unset fields become null and which an empty text.
  EXPECT_EQ(dump_json(record),
            R"({"id":"a1","externalId":null,"listId":null,"title":"Pay rent","notes":"","due":null,"priority":5,)"
            R"("completed":false,"remindAt":"2026-03-01T01:30:00+00:00","clientId":"","recurrenceRules":[]})");

  r.alarms = {StoreAlarm{std::nullopt}};
  // The marker counts only at the start of the link, so one further inside gives no `clientId`.
  r.url = "https://example.org/zarp-task:x";
  record = reminder_to_record(r);
  EXPECT_TRUE(record["remindAt"].is_null());
  EXPECT_TRUE(record["clientId"].is_null());

  r.url = marker_for("task-7");
  r.notes = "bring keys";
  r.list_id = "list";
  r.external_id = "ext";
  r.completed = true;
  r.due = day_parts(2026, 3, 1);
  record = reminder_to_record(r);
  EXPECT_EQ(record["clientId"], "task-7");
  EXPECT_EQ(record["notes"], "bring keys");
  EXPECT_EQ(record["due"], "2026-03-01");
  EXPECT_EQ(record["listId"], "list");
  EXPECT_EQ(record["externalId"], "ext");
  EXPECT_EQ(record["completed"], true);
}

}  // namespace
}  // namespace zarp::calendar::reminders
