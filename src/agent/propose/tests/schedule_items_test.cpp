// One schedule item at a time: tables of elements and the first failure
// each one meets (empty when it passes).
#include "zarp/agent/propose/schedule_items.h"

#include <gtest/gtest.h>

#include "zarp/agent/propose/errors.h"
#include "zarp/testing/json.h"

namespace zarp::agent::propose {
namespace {

using zarp::test_support::j;

struct Case {
  // Not owned: a row built from a std::string needs that string to stay alive until run_table
  // returns, which is why the long elements below are named variables.
  const char* element;
  std::string failure;  // empty: accepted
};

// Joins whole copies of the piece, so a character of several bytes is not split: 80 copies of "写"
// are 80 characters and 240 bytes.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The check can be any callable that takes a Json and returns a result with error(). That lets
// plain functions and a lambda with extra context share one loop.
template <typename Check>
void run_table(const std::vector<Case>& cases, Check check) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto result = check(j(c.element));
    // None of the three branches stops the loop, so one run reports every row that fails.
    if (c.failure.empty()) EXPECT_TRUE(result) << result.error();
    else if (result) ADD_FAILURE() << "accepted";
    else EXPECT_EQ(result.error(), c.failure);
  }
}

// An end of 1440 (midnight closing the day) passes and 1441 does not, and a block of zero length
// is refused. Minutes must be whole numbers: 540.0 and "540" count as missing, and so does
// 4294967296, which would wrap to 0 if narrowed to 32 bits. Optional fields may be left out but
// not sent as null. An array element fails on its title, the first field looked at.
TEST(CheckBlock, BoundsOfTheDayTitlesDatesAndCategories) {
  // 80 characters pass and 81 fail, although both are far more than 80 bytes, so the limit is on
  // characters.
  const std::string title80 = repeated("写", 80);
  const std::string title81 = repeated("写", 81);
  const std::string block_80 = R"({"title":")" + title80 + R"(","date":"2025-03-10","startMin":0,"endMin":1})";
  const std::string block_81 = R"({"title":")" + title81 + R"(","date":"2025-03-10","startMin":0,"endMin":1})";
  run_table(
      {
          {R"({"title":"晨跑","date":"2025-03-10","startMin":540,"endMin":1440})", ""},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":540,"endMin":1441})", errors::kWithinDay},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":600,"endMin":600})", errors::kWithinDay},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":540.0,"endMin":600})", errors::kMissingStartMin},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":-1,"endMin":600})", errors::kMissingStartMin},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":"540","endMin":600})", errors::kMissingStartMin},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":4294967296,"endMin":600})", errors::kMissingStartMin},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":540})", errors::kMissingEndMin},
          {block_80.c_str(), ""},
          {block_81.c_str(), errors::kTitleLength},
          {R"({"title":"  ","date":"2025-03-10","startMin":0,"endMin":1})", errors::kTitleLength},
          {R"({"title":7,"date":"2025-03-10","startMin":0,"endMin":1})", errors::kTitleLength},
          {R"(["晨跑","2025-03-10",0,1])", errors::kTitleLength},
          {R"({"title":"晨跑","date":"2025-02-29","startMin":0,"endMin":1})", errors::kDateForm},
          {R"({"title":"晨跑","date":"2024-02-29","startMin":0,"endMin":1})", ""},
          {R"({"title":"晨跑","date":"2025-3-10","startMin":0,"endMin":1})", errors::kDateForm},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":0,"endMin":1,"category":"Focus"})", errors::kCategory},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":0,"endMin":1,"category":null})", errors::kCategory},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":0,"endMin":1,"category":"admin"})", ""},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":0,"endMin":1,"repeat":null})", errors::kRepeatRule},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":0,"endMin":1,"repeat":"week"})", ""},
          {R"({"title":"晨跑","date":"2025-03-10","startMin":0,"endMin":1,"repeat":"weekly"})", errors::kRepeatRule},
      },
      check_block);
}

// Accepting a block also normalises it: the title is trimmed and a missing category becomes
// "focus".
TEST(CheckBlock, KeepsWhatItAccepted) {
  auto block = check_block(j(R"({"title":"  晨跑 ","date":"2025-03-10","startMin":540,"endMin":600,
                                 "repeat":{"frequency":"day","interval":2,"end":{"type":"never"},"extra":1}})"));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->title, "晨跑");
  EXPECT_EQ(block->category, "focus");
  EXPECT_EQ(block->start_min, 540);
  // Must hold before the rule is dereferenced below.
  ASSERT_TRUE(block->repeat);
  // The rule is kept as it was sent, unknown key and key order included, not rebuilt from the
  // parts that were checked.
  EXPECT_EQ(dump_json(*block->repeat), R"({"frequency":"day","interval":2,"end":{"type":"never"},"extra":1})");
}

// Weekdays run from 0 for Sunday to 6, so 7 is refused, as is 1.0. A weekly rule must list the
// weekday of its first date: [1,3,5] fits Monday the 10th but not Tuesday the 11th, and [0,1] fits
// Sunday the 9th. An interval of 0 or 1000 is refused; a count may reach 999. An end date may
// equal the first date but not precede it. A bare word such as "year" is a full rule.
TEST(CheckRepeatRule, WeekdaysIntervalsCountsAndEndDates) {
  struct RuleCase {
    const char* rule;
    // The day of the block the rule belongs to; weekdays and end dates are judged against it.
    const char* date;
    bool accepted;
  };
  // 2025-03-10 is a Monday.
  const std::vector<RuleCase> cases{
      {R"({"frequency":"week","interval":1,"weekdays":[1,3,5],"end":{"type":"never"}})", "2025-03-10", true},
      {R"({"frequency":"week","interval":1,"weekdays":[1,3,5],"end":{"type":"never"}})", "2025-03-11", false},
      {R"({"frequency":"week","interval":1,"end":{"type":"never"}})", "2025-03-10", false},
      {R"({"frequency":"week","interval":1,"weekdays":[0,1],"end":{"type":"never"}})", "2025-03-09", true},
      {R"({"frequency":"day","interval":1,"weekdays":[7],"end":{"type":"never"}})", "2025-03-10", false},
      {R"({"frequency":"day","interval":1,"weekdays":[1.0],"end":{"type":"never"}})", "2025-03-10", false},
      {R"({"frequency":"day","interval":1})", "2025-03-10", false},
      {R"({"frequency":"day","interval":1000,"end":{"type":"never"}})", "2025-03-10", false},
      {R"({"frequency":"day","interval":0,"end":{"type":"never"}})", "2025-03-10", false},
      {R"({"frequency":"day","end":{"type":"never"}})", "2025-03-10", false},
      {R"({"frequency":"none","interval":1,"end":{"type":"never"}})", "2025-03-10", false},
      {R"({"frequency":"month","interval":2,"end":{"type":"count","count":999}})", "2025-03-10", true},
      {R"({"frequency":"month","interval":2,"end":{"type":"count","count":1000}})", "2025-03-10", false},
      {R"({"frequency":"month","interval":2,"end":{"type":"count"}})", "2025-03-10", false},
      {R"({"frequency":"year","interval":1,"end":{"type":"date","date":"2025-03-10"}})", "2025-03-10", true},
      {R"({"frequency":"year","interval":1,"end":{"type":"date","date":"2025-03-09"}})", "2025-03-10", false},
      {R"({"frequency":"year","interval":1,"end":{"type":"date","date":"2025-13-01"}})", "2025-03-10", false},
      {R"({"frequency":"year","interval":1,"end":{"type":"sometime"}})", "2025-03-10", false},
      {R"("none")", "2025-03-10", true},
      {R"("year")", "2025-03-10", true},
      {"1", "2025-03-10", false},
      {R"(["day"])", "2025-03-10", false},
  };
  for (const RuleCase& c : cases) {
    // The date is part of the trace because the same rule appears with two dates and opposite
    // outcomes.
    SCOPED_TRACE(std::string(c.rule) + " on " + c.date);
    // The rule check answers yes or no without a message; check_block is what turns a no into
    // kRepeatRule.
    EXPECT_EQ(check_repeat_rule(j(c.rule), c.date), c.accepted);
  }
}

// An update is judged here from its own fields, without the stored item. With an endDate the end
// may be numerically smaller than the start: 1320 to 60 is 22:00 to 01:00 of the next day. Without
// one the same pair is refused, and so is an end of 0. A start must lie below 1440 even with an
// endDate, so 1439 passes and 1440 does not. An id alone changes nothing and is refused.
TEST(CheckBlockUpdate, FieldsAndTheBoundsOfOneOrTwoDays) {
  // One letter over the longest id accepted. A valid title is added so that the length is the sole
  // fault of the element.
  const std::string long_id = R"({"id":")" + std::string(2049, 'x') + R"(","title":"a"})";
  run_table(
      {
          {R"({"id":"b1"})", errors::kNothingChanged},
          {R"({"id":"b1","category":"life"})", ""},
          {R"({"id":"  ","category":"life"})", errors::kMissingUpdateId},
          {R"({"category":"life"})", errors::kMissingUpdateId},
          {long_id.c_str(), errors::kUpdateIdTooLong},
          {R"({"id":"b1","startMin":1320,"endMin":60,"endDate":"2025-03-11"})", ""},
          {R"({"id":"b1","startMin":1320,"endMin":60})", errors::kWithinDay},
          {R"({"id":"b1","endMin":0})", errors::kWithinDay},
          {R"({"id":"b1","endMin":0,"endDate":"2025-03-11"})", ""},
          {R"({"id":"b1","endMin":1441,"endDate":"2025-03-11"})", errors::kWithinDay},
          {R"({"id":"b1","startMin":1440})", errors::kWithinDay},
          {R"({"id":"b1","startMin":1439})", ""},
          {R"({"id":"b1","startMin":1440,"endMin":1440,"endDate":"2025-03-11"})", errors::kWithinDay},
          {R"({"id":"b1","startMin":1.5})", errors::kBadStartMin},
          {R"({"id":"b1","endMin":null})", errors::kBadEndMin},
          {R"({"id":"b1","title":null})", errors::kTitleLength},
          {R"({"id":"b1","date":"tomorrow"})", errors::kDateForm},
          {R"({"id":"b1","endDate":20250311})", errors::kEndDateForm},
          {R"({"id":"b1","category":"Focus"})", errors::kCategory},
      },
      check_block_update);
}

// The shape is settled before the values: an extra key, a numeric id or an array of other than two
// entries is a shape failure, while a blank id or "ALL" in capitals has the right shape and fails
// on its values. Conflicts with the other lists come from the ids passed in.
TEST(CheckRecurringDelete, ShapeValuesAndConflicts) {
  ProposedBlockUpdate update;
  // Only the id is set, since the conflict is about ids: "u1" is taken by an update and "d1" by a
  // delete.
  update.id = "u1";
  const std::vector<ProposedBlockUpdate> updates{update};
  const std::vector<std::string> deletes{"d1"};
  run_table(
      {
          {R"({"id":"x","scope":"this"})", ""},
          {R"(["x","following"])", ""},
          {R"({"id":"x","scope":"this","note":"y"})", errors::kRecurringDeleteShape},
          {R"({"id":"x"})", errors::kRecurringDeleteShape},
          {R"({"id":1,"scope":"all"})", errors::kRecurringDeleteShape},
          {R"(["x"])", errors::kRecurringDeleteShape},
          {R"(["x","all","y"])", errors::kRecurringDeleteShape},
          {R"("x")", errors::kRecurringDeleteShape},
          {R"({"id":" ","scope":"all"})", errors::kRecurringDeleteValues},
          {R"({"id":"x","scope":"ALL"})", errors::kRecurringDeleteValues},
          {R"({"id":"u1","scope":"all"})", errors::kUpdateAndDelete},
          {R"(["d1","this"])", errors::kUpdateAndDelete},
      },
      [&](const Json& element) { return check_recurring_delete(element, updates, deletes); });
  // Kept exactly as sent: the id names the visible occurrence.
  auto kept = check_recurring_delete(j(R"({"scope":"all","id":" x "})"), updates, deletes);
  ASSERT_TRUE(kept);
  // The blanks stay, unlike in plain deletes, where " plain " is stored as "plain".
  EXPECT_EQ(kept->id, " x ");
  EXPECT_EQ(kept->scope, "all");
}

}  // namespace
}  // namespace zarp::agent::propose
