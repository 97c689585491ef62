// The store over the real Evolution Data Server of a private session:
// reminders written by another program read as they are, and a save
// changes only what it sets.
#include <gtest/gtest.h>

#include <algorithm>

#include "cancel_after.h"
#include "eds_test_session.h"
#include "zarp/calendar_store/eds_calendar_store.h"

namespace zarp::calendar_store {
namespace {

namespace tz = calendar::tz;
using testing::EdsSetup;
using testing::SourceKind;

class EdsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = eds_.add_source("Chores", "rgb(115,210,22)", SourceKind::task_list);
    store_ = open_eds_calendar_store({.local_zone = "Europe/Berlin"});
  }

  StoreReminder only_reminder() {
    ReminderFetch fetch = store_.reminders({list_});
    EXPECT_EQ(fetch.outcome, ReminderFetch::Outcome::fetched);
    EXPECT_EQ(fetch.reminders.size(), 1u);
    return fetch.reminders.empty() ? StoreReminder{} : fetch.reminders[0];
  }

  std::string stored_text() {
    std::vector<std::string> texts = eds_.components(list_, SourceKind::task_list);
    return texts.empty() ? "" : texts[0];
  }

  EdsSetup eds_;
  std::string list_;
  CalendarStore store_;
};

// As GNOME's task editor writes one: a named zone, a relative alarm first.
constexpr const char* kForeignTask =
    "BEGIN:VTODO\r\nUID:foreign-1\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Backup\r\nDESCRIPTION:disk, then cloud\r\n"
    "DTSTART;TZID=Europe/Berlin:20260105T180000\r\nDUE;TZID=Europe/Berlin:20260105T180000\r\n"
    "RRULE:FREQ=DAILY;BYHOUR=18,21;WKST=SU;UNTIL=20260601T000000Z\r\nPRIORITY:1\r\nSTATUS:COMPLETED\r\n"
    "URL:zarp-task:abc\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:x\r\nEND:VALARM\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20260105T165000Z\r\nDESCRIPTION:x\r\nEND:VALARM\r\n"
    "END:VTODO\r\n";

TEST_F(EdsStore, ListsAndAccess) {
  EXPECT_EQ(store_.access(Entity::reminders), Access::full);
  EXPECT_TRUE(store_.request_access(Entity::events).granted);
  Result<std::vector<StoreCalendar>> lists = store_.calendars(Entity::reminders);
  ASSERT_TRUE(lists.ok()) << lists.error();
  auto chores = std::find_if(lists->begin(), lists->end(), [&](const StoreCalendar& c) { return c.id == list_; });
  ASSERT_NE(chores, lists->end());
  EXPECT_EQ(chores->title, "Chores");
  EXPECT_EQ(chores->source, "On This Computer");
  EXPECT_TRUE(chores->writable);
  ASSERT_TRUE(chores->colour);
  EXPECT_DOUBLE_EQ(chores->colour->green, 210 / 255.0);
}

TEST_F(EdsStore, AReminderWrittenElsewhereReadsAsItIs) {
  eds_.add_components(list_, SourceKind::task_list, {kForeignTask});
  StoreReminder r = only_reminder();
  EXPECT_EQ(r.id, "foreign-1");
  EXPECT_EQ(r.list_id, list_);
  EXPECT_EQ(r.title, "Backup");
  EXPECT_EQ(r.notes, "disk, then cloud");
  ASSERT_TRUE(r.due);
  EXPECT_EQ(r.due->hour, 18);
  EXPECT_EQ(r.due->utc_offset, 3600) << "Berlin in January";
  EXPECT_EQ(r.priority, 1);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.url, "zarp-task:abc");
  ASSERT_EQ(r.alarms.size(), 2u);
  EXPECT_FALSE(r.alarms[0].at);
  EXPECT_EQ(tz::utc_to_rfc3339(*r.alarms[1].at), "2026-01-05T16:50:00+00:00");
  ASSERT_EQ(r.rules.size(), 1u);
  EXPECT_EQ(r.rules[0].frequency, 0);
  EXPECT_EQ(r.rules[0].first_day_of_week, 1);
  EXPECT_EQ(tz::utc_to_rfc3339(*r.rules[0].end->until), "2026-06-01T00:00:00+00:00");
}

TEST_F(EdsStore, ASaveChangesOnlyWhatItSets) {
  eds_.add_components(list_, SourceKind::task_list, {kForeignTask});
  StoreReminder r = only_reminder();
  ReminderChanges changes;
  StoreRule rule = r.rules[0];
  rule.end = RuleEnd{std::nullopt, 12};
  changes.rules = std::vector<StoreRule>{rule};
  changes.completed = false;
  changes.title = "Backup, weekly";
  Result<StoreReminder> saved = store_.save_reminder(r, changes);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->title, "Backup, weekly");
  EXPECT_FALSE(saved->completed);
  EXPECT_EQ(saved->rules[0].end, (RuleEnd{std::nullopt, 12}));
  std::string text = stored_text();
  // The hours and the week start the reminders cannot show are kept.
  EXPECT_NE(text.find("BYHOUR=18,21"), std::string::npos) << text;
  EXPECT_NE(text.find("WKST=SU"), std::string::npos) << text;
  EXPECT_NE(text.find("COUNT=12"), std::string::npos) << text;
  EXPECT_EQ(text.find("UNTIL="), std::string::npos) << text;
  // What the save did not set is as it was: the zone of the due date, the alarms.
  EXPECT_NE(text.find("DUE;TZID=Europe/Berlin:20260105T180000"), std::string::npos) << text;
  EXPECT_EQ(saved->alarms.size(), 2u);
  EXPECT_EQ(saved->notes, "disk, then cloud");
  EXPECT_EQ(text.find("COMPLETED:"), std::string::npos) << text;
}

TEST_F(EdsStore, DueDatesInEachFormRoundTrip) {
  DateParts date;
  date.year = 2026;
  date.month = 3;
  date.day = 1;
  DateParts floating = date;
  floating.hour = 9;
  floating.minute = 30;
  DateParts zoned = floating;
  zoned.second = 0;
  zoned.utc_offset = -(5 * 3600 + 1800);
  DateParts utc = zoned;
  utc.utc_offset = 0;
  for (const DateParts& due : {date, floating, zoned, utc}) {
    ReminderChanges changes;
    changes.list_id = list_;
    changes.title = "Due";
    changes.due = due;
    Result<StoreReminder> saved = store_.save_reminder(std::nullopt, changes);
    ASSERT_TRUE(saved.ok()) << saved.error();
    DateParts expected = due;
    if (expected.hour && !expected.second) expected.second = 0;  // the value always has seconds
    EXPECT_EQ(saved->due, expected);
    ASSERT_TRUE(store_.remove_reminder(*saved).ok());
  }
  EXPECT_TRUE(store_.reminders({list_}).reminders.empty());
}

TEST_F(EdsStore, WhatTheStoreCannotKeepIsRefusedAndNothingChanges) {
  ReminderChanges changes;
  changes.list_id = list_;
  changes.title = "Rare";
  StoreRule rule;
  rule.frequency = 1;
  rule.interval = 40000;
  changes.rules = std::vector<StoreRule>{rule};
  Result<StoreReminder> saved = store_.save_reminder(std::nullopt, changes);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "The calendar store cannot keep a repeat interval above 32767.");
  EXPECT_TRUE(store_.reminders({list_}).reminders.empty());

  StoreReminder gone;
  gone.id = "never-there";
  gone.list_id = list_;
  EXPECT_FALSE(store_.save_reminder(gone, ReminderChanges{}).ok());
}

TEST_F(EdsStore, AnUnknownListGivesNoAnswer) {
  EXPECT_EQ(store_.reminders({"no-such-list"}).outcome, ReminderFetch::Outcome::no_answer);
}

TEST(CancelAfter, CancelsOnlyWhenTheLimitPasses) {
  {
    CancelAfter quick(std::chrono::seconds(0));
    for (int i = 0; i < 500 && !g_cancellable_is_cancelled(quick.cancellable()); ++i) g_usleep(1000);
    EXPECT_TRUE(g_cancellable_is_cancelled(quick.cancellable()));
    EXPECT_TRUE(quick.fired());
  }
  CancelAfter slow(std::chrono::seconds(3600));
  EXPECT_FALSE(g_cancellable_is_cancelled(slow.cancellable()));
  EXPECT_FALSE(slow.fired());
}

}  // namespace
}  // namespace zarp::calendar_store

int main(int argc, char** argv) { return zarp::calendar_store::testing::run_tests_in_private_eds_session(argc, argv); }
