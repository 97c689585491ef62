/*
 * Sends save requests as JSON to a fake store, then checks the JSON answer, the stored reminder
 * and the number of saves. The first tests cover refusals, the merging of fields against
 * previousFields, rules and alarms. The later ones reopen a completed weekly reminder while a hook
 * changes the rule's count after a save. Save numbers matter there: 1 is the request's own save, 2
 * clears the rules, 3 sets them again, and 4 puts the earlier rules back when 3 fails.
 */
#include <gtest/gtest.h>

#include "reminders_fixture.h"
#include "zarp/calendar/reminders/instant_text.h"
#include "zarp/calendar/reminders/reminder_recurrence.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::DateParts;
using calendar_store::FakeCalendarStoreState;
using calendar_store::RuleEnd;
using calendar_store::StoreReminder;
using calendar_store::StoreRule;
using testing::clock_parts;
using testing::day_parts;
using testing::RemindersTest;

// A count of 0 leaves the rule without an end, so weekly(0) repeats for good and weekly(5) ends
// after five occurrences.
StoreRule weekly(uint64_t count) {
  StoreRule rule;
  rule.frequency = 1;
  rule.interval = 1;
  if (count) rule.end = RuleEnd{std::nullopt, count};
  rule.carried = "FREQ=WEEKLY";
  return rule;
}

using ReminderSave = RemindersTest;

TEST_F(ReminderSave, NewReminderTakesEveryFieldAndTheMarker) {
  // The title has two leading spaces and ends in an ideographic space, so trimming has to handle
  // more than ASCII blanks to give "Call mum".
  Result<Json> saved = run("save", R"({"listIds":["work","home"],"listId":"home","clientId":"task-9",
      "title":"  Call mum\u3000","notes":"after six","due":"2026-03-01T09:30","priority":1,
      "remindAt":"2026-03-01T01:00:00Z","completed":false,
      "recurrenceRules":[{"frequency":"weekly","interval":1,"end":{"count":3}}]})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Comparing the whole text also pins the key order and the rewriting of the reminder time from
  // "Z" to "+00:00".
  EXPECT_EQ(dump_json(*saved),
            R"({"id":"fake-reminder-1","externalId":"fake-reminder-1","listId":"home","title":"Call mum",)"
            R"("notes":"after six","due":"2026-03-01T09:30","priority":1,"completed":false,)"
            R"("remindAt":"2026-03-01T01:00:00+00:00","clientId":"task-9",)"
            R"("recurrenceRules":[{"frequency":"weekly","interval":1,"end":{"count":3}}]})");
  // A repeating reminder starts at its due date.
  EXPECT_EQ(stored("fake-reminder-1")->start, clock_parts(2026, 3, 1, 9, 30));
}

TEST_F(ReminderSave, RefusalsComeBeforeTheStoreIsTouched) {
  // Reminder "a" repeats and has a due date, so the last two cases fail only because their
  // payloads set due to null.
  add("a", "work", "Repeating").rules = {weekly(0)};
  state_->reminders.back().due = day_parts(2026, 3, 1);
  struct Case {
    const char* payload;
    std::string_view expected;
  };
  // Apart from its one defect each payload is acceptable, which ties the expected error to a
  // single check. "home" exists but is not selected, while "shared" is selected but not writable.
  const Case cases[] = {
      {R"({"listIds":["work"],"id":"gone","listId":"work","title":"x"})", errors::kMovedOrDeleted},
      {R"({"listIds":["work"],"title":"x"})", errors::kMissingList},
      {R"({"listIds":["work"],"listId":"home","title":"x"})", errors::kListMissing},
      {R"({"listIds":["work","shared"],"listId":"shared","title":"x"})", errors::kListReadOnly},
      {R"({"listIds":["work"],"listId":"work","title":" \t\u00a0"})", errors::kEmptyTitle},
      {R"({"listIds":["work"],"listId":"work"})", errors::kEmptyTitle},
      {R"({"listIds":["work"],"listId":"work","title":"x","priority":10})", errors::kBadPriority},
      {R"({"listIds":["work"],"listId":"work","title":"x","due":"2026-3-1"})", errors::kBadDueDate},
      {R"({"listIds":["work"],"listId":"work","title":"x","remindAt":"soon"})", errors::kBadRemindAt},
      {R"({"listIds":["work"],"listId":"work","title":"x","recurrenceRules":[{"frequency":"daily"}]})",
       errors::kRulesUnreadable},
      {R"({"listIds":["work"],"listId":"work","title":"x",
           "recurrenceRules":[{"frequency":"daily","interval":1}]})",
       errors::kRepeatNeedsDue},
      // An existing repeating reminder needs its due date, rules changed or not.
      {R"({"listIds":["work"],"id":"a","listId":"work","title":"x","due":null})", errors::kRepeatNeedsDue},
      {R"({"listIds":["work"],"id":"a","listId":"work","title":"x","due":null,"recurrenceRules":[],
           "previousFields":{"recurrenceRules":[]}})",
       errors::kRepeatNeedsDue},
  };
  for (const Case& c : cases) EXPECT_EQ(failure("save", c.payload), c.expected) << c.payload;
  // One check after the loop covers all the cases, since a save made by any of them would have
  // raised the counter.
  EXPECT_EQ(state_->saves, 0);
}

// Priority 10 is refused as out of range, but a negative number, a fraction, a string or null
// counts as no priority and is saved as 0.
TEST_F(ReminderSave, PrioritiesThatAreNoSmallWholeNumberSaveAsNone) {
  for (const char* priority : {"-1", "5.5", "\"5\"", "null"}) {
    std::string payload =
        std::string(R"({"listIds":["work"],"listId":"work","title":"x","priority":)") + priority + "}";
    Result<Json> saved = run_reminders_request(store_, "save", *parse_json(payload));
    ASSERT_TRUE(saved.ok()) << priority;
    EXPECT_EQ((*saved)["priority"], 0) << priority;
  }
}

TEST_F(ReminderSave, AnExistingReminderStaysInItsList) {
  add("a", "work", "Report");
  // Both lists are selected and writable, so nothing refuses the request. The new title is written
  // while the requested move to "home" is ignored.
  Result<Json> saved = run("save", R"({"listIds":["work","home"],"id":"a","listId":"home","title":"Report v2"})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ((*saved)["listId"], "work");
  EXPECT_EQ(stored("a")->title, "Report v2");
}

// A field is written when the request differs from previousFields, whatever the store holds now.
// The title equals its previous value, so the edit made elsewhere stays. Priority went from 5 to
// 1, so 1 replaces the stored 3. Completed has no previous value and is written.
TEST_F(ReminderSave, OnlyFieldsThatDifferFromWhatWasLastReadAreWritten) {
  StoreReminder& a = add("a", "work", "Edited elsewhere");
  a.notes = "kept";
  a.priority = 3;
  Result<Json> saved = run("save", R"({"listIds":["work"],"id":"a","listId":"work",
      "title":"Old title","notes":"old notes","priority":1,"completed":true,
      "previousFields":{"title":"Old title","notes":"old notes","priority":5}})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(stored("a")->title, "Edited elsewhere");
  EXPECT_EQ(stored("a")->notes, "kept");
  EXPECT_EQ(stored("a")->priority, 1);
  EXPECT_TRUE(stored("a")->completed);
}

// Null means "leave the rules alone", while an empty list that differs from the previous rules
// means "remove them". The due date is sent both times because a repeating reminder is refused
// without one.
TEST_F(ReminderSave, NullRulesLeaveThemAndAnEmptyListRemovesThem) {
  StoreReminder& a = add("a", "work", "Repeating");
  a.due = day_parts(2026, 3, 1);
  a.rules = {weekly(0)};
  ASSERT_TRUE(run("save", R"({"listIds":["work"],"id":"a","listId":"work","title":"x","due":"2026-03-01",
      "recurrenceRules":null})")
                  .ok());
  EXPECT_EQ(stored("a")->rules.size(), 1u);
  ASSERT_TRUE(run("save", R"({"listIds":["work"],"id":"a","listId":"work","title":"x","due":"2026-03-01",
      "recurrenceRules":[],"previousFields":{"recurrenceRules":[{"frequency":"weekly","interval":1}]}})")
                  .ok());
  EXPECT_TRUE(stored("a")->rules.empty());
}

TEST_F(ReminderSave, AMovedDueDateMovesTheStartOfARepeatingReminder) {
  StoreReminder& a = add("a", "work", "Repeating");
  a.due = day_parts(2026, 3, 1);
  a.start = day_parts(2026, 3, 1);
  a.rules = {weekly(0)};
  // The request has no recurrenceRules, so only the due date changes. The start has to follow it
  // from 1 March to 1 April, and the rule must come through untouched.
  ASSERT_TRUE(run("save", R"({"listIds":["work"],"id":"a","listId":"work","title":"x","due":"2026-04-01",
      "previousFields":{"title":"x","due":"2026-03-01"}})")
                  .ok());
  EXPECT_EQ(stored("a")->due, day_parts(2026, 4, 1));
  EXPECT_EQ(stored("a")->start, day_parts(2026, 4, 1));
  EXPECT_EQ(stored("a")->rules, std::vector<StoreRule>{weekly(0)});
}

TEST_F(ReminderSave, AnAlarmReplacesEveryAlarm) {
  StoreReminder& a = add("a", "work", "x");
  // One alarm without an instant and one with an instant, to show that both kinds are replaced.
  a.alarms = {{std::nullopt}, {read_instant_text("2026-01-01T00:00:00Z")}};
  ASSERT_TRUE(run("save", R"({"listIds":["work"],"id":"a","listId":"work","title":"x",
      "remindAt":"2026-03-01T09:30:00.750+08:00"})")
                  .ok());
  ASSERT_EQ(stored("a")->alarms.size(), 1u);
  // 09:30 at +08:00 is 01:30 UTC, and the 750 milliseconds do not appear in the text.
  EXPECT_EQ(tz::utc_to_rfc3339(*stored("a")->alarms[0].at), "2026-03-01T01:30:00+00:00");
  ASSERT_TRUE(run("save", R"({"listIds":["work"],"id":"a","listId":"work","title":"x","remindAt":null})").ok());
  EXPECT_TRUE(stored("a")->alarms.empty());
}

TEST_F(ReminderSave, StoreFailuresPassThroughAndChangeNothing) {
  add("a", "work", "x");
  // The key is the number of the save that fails, counted from 1, so this fails the first save of
  // the test.
  state_->failing_saves[1] = FakeCalendarStoreState::kSaveFailure;
  EXPECT_EQ(failure("save", R"({"listIds":["work"],"id":"a","listId":"work","title":"y"})"),
            FakeCalendarStoreState::kSaveFailure);
  EXPECT_EQ(stored("a")->title, "x");
}

// The occurrence-count check: reopening a repeating reminder with a counted
// rule reads it back and repairs a count the store changed.
class OccurrenceCounts : public RemindersTest {
 protected:
  // The stored count is 5 and kReopen asks for 4, so the request really changes the rule. Starting
  // out completed is what makes "completed":false a reopening.
  OccurrenceCounts() {
    StoreReminder& a = add("a", "work", "Water plants");
    a.due = day_parts(2026, 3, 1);
    a.start = day_parts(2026, 3, 1);
    a.completed = true;
    a.rules = {weekly(5)};
  }
  static constexpr const char* kReopen = R"({"listIds":["work"],"id":"a","listId":"work","title":"Water plants",
      "due":"2026-03-01","completed":false,
      "recurrenceRules":[{"frequency":"weekly","interval":1,"end":{"count":4}}]})";

  // A store that takes one off the count of every save that sets rules.
  void store_drops_a_count(int times) {
    // The hook outlives this call, so the counter is held by a shared pointer that the lambda
    // keeps alive. Copies of the hook would share it too.
    auto left = std::make_shared<int>(times);
    state_->after_save = [left](StoreReminder& r) {
      // A save that clears the rules returns here without using up a drop, so `times` counts only
      // saves that leave a counted rule.
      if (*left == 0 || r.rules.empty() || !r.rules[0].end) return;
      --*left;
      r.rules[0].end->count -= 1;
    };
  }
};

TEST_F(OccurrenceCounts, ACountTheStoreKeptNeedsNoRepair) {
  Result<Json> saved = run("save", kReopen);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(state_->saves, 1);
  EXPECT_EQ((*saved)["recurrenceRules"][0]["end"]["count"], 4);
  EXPECT_FALSE((*saved)["completed"].get<bool>());
  // The rule kept the store's own text: only its end changed.
  EXPECT_EQ(stored("a")->rules[0].carried, "FREQ=WEEKLY");
}

// Save 1 writes 4 and the hook makes it 3. Save 2 clears the rules, and save 3 writes 4 again with
// no drops left, so 4 stays.
TEST_F(OccurrenceCounts, AChangedCountIsRepairedOnce) {
  store_drops_a_count(1);
  Result<Json> saved = run("save", kReopen);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(state_->saves, 3) << "the save, then the rules cleared and set again";
  EXPECT_EQ((*saved)["recurrenceRules"][0]["end"]["count"], 4);
}

// Saves 1 and 3 both end at 3 instead of 4. The repair is not tried a second time, so the count of
// saves stops at 3, and the reminder keeps a rule although the request fails.
TEST_F(OccurrenceCounts, ACountThatStaysWrongFails) {
  store_drops_a_count(5);
  EXPECT_EQ(failure("save", kReopen), errors::kCountNotRestored);
  EXPECT_EQ(state_->saves, 3);
  EXPECT_FALSE(stored("a")->rules.empty());
}

// Save 1 leaves a count of 3, save 2 clears the rules and save 3 fails. The rules put back are
// those read before the repair, so the count is 3 and not the requested 4.
TEST_F(OccurrenceCounts, AFailedRepairPutsTheRulesBack) {
  store_drops_a_count(1);
  state_->failing_saves[3] = FakeCalendarStoreState::kSaveFailure;  // the repair's second save, which sets the rules
  EXPECT_EQ(failure("save", kReopen), FakeCalendarStoreState::kSaveFailure);
  ASSERT_EQ(stored("a")->rules.size(), 1u);
  EXPECT_EQ(stored("a")->rules[0].carried, "FREQ=WEEKLY");
  EXPECT_EQ(stored("a")->rules[0].end, (RuleEnd{std::nullopt, 3})) << "the rules held before the repair";
}

// With save 4 failing as well, the clearing done by save 2 stands. The error joins both store
// messages so that neither cause is lost.
TEST_F(OccurrenceCounts, ARestoreThatFailsTooIsReportedWithTheRepairsFailure) {
  store_drops_a_count(1);
  state_->failing_saves[3] = "setting the rules failed";
  state_->failing_saves[4] = "putting them back failed";
  EXPECT_EQ(failure("save", kReopen), std::string("setting the rules failed") + std::string(errors::kRulesNotRestored) +
                                          "putting them back failed");
  EXPECT_EQ(state_->saves, 4);
  EXPECT_TRUE(stored("a")->rules.empty()) << "what the failure warns of";
}

// The count is wrong after the first save, as in the other tests, but a rule with a first day of
// the week fails at once. A single save shows that the rules were never cleared.
TEST_F(OccurrenceCounts, ARuleWithAWeekStartIsNotRebuilt) {
  stored("a")->rules[0].first_day_of_week = 2;
  stored("a")->rules[0].days_of_week = {{2, 0}};
  store_drops_a_count(1);
  Result<Json> saved = run("save", R"({"listIds":["work"],"id":"a","listId":"work","title":"Water plants",
      "due":"2026-03-01","completed":false,"recurrenceRules":[{"frequency":"weekly","interval":1,
      "daysOfWeek":[{"day":2,"week":0}],"firstDayOfWeek":2,"end":{"count":4}}]})");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), errors::kCountNotRestored);
  EXPECT_EQ(state_->saves, 1);
}

TEST_F(OccurrenceCounts, OnlyAReopenedReminderIsChecked) {
  store_drops_a_count(1);
  std::string payload = kReopen;
  // 17 is the length of the replaced text, quotes and colon included. Only the completed flag
  // differs from kReopen.
  payload.replace(payload.find("\"completed\":false"), 17, "\"completed\":true");
  Result<Json> saved = run_reminders_request(store_, "save", *parse_json(payload));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(state_->saves, 1);
  // The hook turned 4 into 3, and the answer gives the stored count rather than the requested one.
  EXPECT_EQ((*saved)["recurrenceRules"][0]["end"]["count"], 3) << "what the store holds, unchecked";
}

}  // namespace
}  // namespace zarp::calendar::reminders
