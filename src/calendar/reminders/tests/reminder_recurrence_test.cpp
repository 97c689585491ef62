/*
 * Checks the way of recurrence rules in both directions: records from the front end become store
 * rules, and store rules become records. A requested rule is either built new, within narrow
 * limits, or, when it matches the stored rule at its position in all but the end, taken over from
 * the store with what a new rule cannot carry. Most of the tests on limits therefore pass no
 * current rules, while the test on reuse starts from a rule that would be refused as new. The last
 * tests cover the short written form and the week start.
 */
#include <gtest/gtest.h>

#include "zarp/calendar/reminders/instant_text.h"
#include "zarp/calendar/reminders/reminder_recurrence.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::RuleDay;
using calendar_store::RuleEnd;
using calendar_store::StoreRule;

Json parse(const char* text) { return *parse_json(text); }

// Turns a result into one text to compare, "ok" or the error. Without `current` every rule has to
// be built new.
std::string outcome(const Json& requested, const std::vector<StoreRule>* current = nullptr) {
  Result<std::vector<StoreRule>> built = rules_from_records(requested, current);
  return built.ok() ? "ok" : built.error();
}

// Two kinds of refusal are told apart. `kRulesUnreadable` is for a record of the wrong shape: an
// unknown or missing member, a wrong type or a number too large to read. `kBeyondEditable` is for
// a record that reads well but asks for something a new rule cannot hold. Frequency, count and
// until have errors of their own.
TEST(RulesFromRecords, ChecksEachRuleAgainstWhatANewRuleCanCarry) {
  const std::string beyond(errors::kBeyondEditable);
  const std::string unreadable(errors::kRulesUnreadable);
  struct Case {
    // Kept as JSON text so that differences such as 1 against 1.0, or a null against a missing
    // member, reach the parser as written.
    const char* rules;
    std::string expected;
  };
  // The limits depend on the frequency. A numbered weekday is refused for weekly rules; monthly
  // takes week -1 but not 6, and yearly takes 53. Days of the month go with monthly and months
  // with yearly, not the other way round. The largest interval is 2147483647; one more reads but
  // is refused, while 9223372036854775808 does not fit a signed 64-bit integer and is unreadable.
  // A count of 0 is read and then refused as not positive, while -1 already fails to read. Null is
  // accepted for "end" but not for a list.
  const Case cases[] = {
      {R"([{"frequency":"weekly","interval":1,"daysOfWeek":[{"day":2,"week":0}]}])", "ok"},
      {R"([{"frequency":"weekly","interval":1,"daysOfWeek":[{"day":2,"week":1}]}])", beyond},
      {R"([{"frequency":"monthly","interval":1,"daysOfWeek":[{"day":6,"week":-1}]}])", "ok"},
      {R"([{"frequency":"monthly","interval":1,"daysOfWeek":[{"day":6,"week":6}]}])", beyond},
      {R"([{"frequency":"yearly","interval":1,"daysOfWeek":[{"day":6,"week":53}],"weeksOfYear":[-53]}])", "ok"},
      {R"([{"frequency":"yearly","interval":1,"daysOfWeek":[{"day":8,"week":0}]}])", beyond},
      {R"([{"frequency":"yearly","interval":1,"daysOfMonth":[1]}])", beyond},
      {R"([{"frequency":"monthly","interval":1,"monthsOfYear":[1]}])", beyond},
      {R"([{"frequency":"monthly","interval":1,"daysOfMonth":[-31,31]}])", "ok"},
      {R"([{"frequency":"monthly","interval":1,"daysOfMonth":[0]}])", beyond},
      {R"([{"frequency":"yearly","interval":1,"monthsOfYear":[13]}])", beyond},
      {R"([{"frequency":"yearly","interval":1,"daysOfYear":[-366,366]}])", "ok"},
      {R"([{"frequency":"yearly","interval":1,"daysOfYear":[367]}])", beyond},
      {R"([{"frequency":"daily","interval":1,"daysOfWeek":[{"day":1,"week":0}]}])", beyond},
      {R"([{"frequency":"monthly","interval":1,"setPositions":[-1]}])", beyond},
      {R"([{"frequency":"monthly","interval":1,"setPositions":[-1],"daysOfWeek":[{"day":2,"week":0}]}])", "ok"},
      {R"([{"frequency":"weekly","interval":0}])", beyond},
      {R"([{"frequency":"weekly","interval":2147483647}])", "ok"},
      {R"([{"frequency":"weekly","interval":2147483648}])", beyond},
      // A new rule never carries a week start together with the lists it changes.
      {R"([{"frequency":"weekly","interval":1,"firstDayOfWeek":2,"daysOfWeek":[{"day":2,"week":0}]}])", beyond},
      {R"([{"frequency":"weekly","interval":1,"firstDayOfWeek":2}])", "ok"},
      {R"([{"frequency":"hourly","interval":1}])", std::string(errors::kBadFrequency)},
      // The frequency is checked before the other limits.
      {R"([{"frequency":"hourly","interval":0}])", std::string(errors::kBadFrequency)},
      {R"([{"frequency":"daily","interval":1,"end":{"count":0}}])", std::string(errors::kCountNotPositive)},
      {R"([{"frequency":"daily","interval":1,"end":{"count":2147483648}}])", std::string(errors::kCountNotPositive)},
      {R"([{"frequency":"daily","interval":1,"end":{"count":-1}}])", unreadable},
      {R"([{"frequency":"daily","interval":1,"end":{"until":"2026-03-01"}}])", std::string(errors::kBadUntil)},
      {R"([{"frequency":"daily","interval":1,"end":{"until":"2026-03-01 09:00:00Z"}}])", "ok"},
      {R"([{"frequency":"daily","interval":1,"end":{"until":"2026-03-01T09:00:00Z","count":3}}])", unreadable},
      {R"([{"frequency":"daily","interval":1,"end":{"Count":{"count":3}}}])", unreadable},
      {R"([{"frequency":"daily","interval":1,"end":null}])", "ok"},
      {R"([{"frequency":"daily","interval":1,"extra":true}])", unreadable},
      {R"([{"frequency":"daily","interval":1.0}])", unreadable},
      {R"([{"frequency":"daily","interval":1,"daysOfMonth":null}])", unreadable},
      {R"([{"frequency":"daily"}])", unreadable},
      {R"([{"frequency":"weekly","interval":1,"daysOfWeek":[{"day":2}]}])", unreadable},
      {R"([{"frequency":"weekly","interval":1,"daysOfWeek":[{"day":2,"week":0,"x":1}]}])", unreadable},
      {R"([{"frequency":"weekly","interval":9223372036854775808}])", unreadable},
      // The array form, members in table order; a day as [day, week].
      {R"([["weekly",1,[[2,0],{"day":4,"week":0}]]])", "ok"},
      {R"([["weekly",1,[],[],[],[],[],[],0,{"count":3}]])", "ok"},
      {R"([["weekly",1,[],[],[],[],[],[],0,null,"more"]])", unreadable},
      {R"([["weekly"]])", unreadable},
      {R"([["weekly",1,[[2]]]])", unreadable},
      {R"({"frequency":"daily","interval":1})", unreadable},
      {R"(null)", unreadable},
      {R"([])", "ok"},
  };
  // The rule text goes into the message because the rows share one expectation and could not be
  // told apart otherwise.
  for (const Case& c : cases) EXPECT_EQ(outcome(parse(c.rules)), c.expected) << c.rules;
}

TEST(RulesFromRecords, SixteenRulesAtMost) {
  Json rules = Json::array();
  // Sixteen is still accepted; the push after the first check makes seventeen, which fails
  // although each rule is valid by itself.
  for (int i = 0; i < 16; ++i) rules.push_back(parse(R"({"frequency":"daily","interval":1})"));
  EXPECT_EQ(outcome(rules), "ok");
  rules.push_back(parse(R"({"frequency":"daily","interval":1})"));
  EXPECT_EQ(outcome(rules), errors::kTooManyRules);
}

TEST(RulesFromRecords, BuildsNewRulesFromTheRecords) {
  // The first rule sends `firstDayOfWeek` 0, which counts as none, so it may stand beside
  // `daysOfWeek` and `setPositions`.
  auto built = rules_from_records(
      parse(R"([{"frequency":"monthly","interval":2,"daysOfWeek":[{"day":6,"week":-1}],"setPositions":[1],
                 "firstDayOfWeek":0,"end":{"until":"2026-03-01T12:00:00.7509+08:00"}},
                {"frequency":"yearly","interval":1,"monthsOfYear":[3],"end":{"count":4}}])"),
      nullptr);
  ASSERT_TRUE(built.ok()) << built.error();
  // Asserted because the indexes below would otherwise read past the end.
  ASSERT_EQ(built->size(), 2u);
  StoreRule first;
  // The store numbers the frequencies: 2 stands for monthly here, 3 for yearly below and 1 for
  // weekly in `held_rule`.
  first.frequency = 2;
  first.interval = 2;
  first.days_of_week = {RuleDay{6, -1}};
  first.set_positions = {1};
  // 12:00:00.7509 at +08:00 is 04:00:00.7509 UTC, cut to .750. The 0 beside the date means no
  // count.
  first.end = RuleEnd{read_instant_text("2026-03-01T04:00:00.750Z"), 0};
  EXPECT_EQ((*built)[0], first);
  StoreRule second;
  second.frequency = 3;
  second.months_of_year = {3};
  second.end = RuleEnd{std::nullopt, 4};
  EXPECT_EQ((*built)[1], second);
}

// A rule as the store holds it: a week start and its own text.
StoreRule held_rule() {
  StoreRule rule;
  rule.frequency = 1;
  rule.interval = 1;
  rule.days_of_week = {RuleDay{2, 0}, RuleDay{4, 0}};
  // Together with the weekdays above, this week start is what a new rule may not carry, so the
  // rule passes only when it is reused.
  rule.first_day_of_week = 2;
  rule.end = RuleEnd{read_instant_text("2026-06-01T00:00:00Z"), 0};
  // Text that goes with the rule and has no place in the record. The tests use it as proof that
  // the store's rule was taken over and not rebuilt.
  rule.carried = "FREQ=WEEKLY;BYDAY=MO,WE;WKST=MO;UNTIL=20260601T000000Z";
  return rule;
}

TEST(RulesFromRecords, ARuleChangedOnlyInItsEndKeepsTheStoresRule) {
  std::vector<StoreRule> current = {held_rule()};
  // Goes through the record form first, as a front end would send back a rule it had read.
  Json sent = Json::array({write_rule_record(rule_to_record(current[0]))});
  sent[0]["end"] = Json{{"until", "2026-09-01T00:00:00+00:00"}};
  auto built = rules_from_records(sent, &current);
  ASSERT_TRUE(built.ok()) << built.error();
  StoreRule expected = held_rule();
  // Only the end is replaced. The comparison covers `carried` too, which still has the old UNTIL
  // text, since the new end is held in its own member.
  expected.end = RuleEnd{read_instant_text("2026-09-01T00:00:00Z"), 0};
  EXPECT_EQ(*built, std::vector<StoreRule>{expected});

  // A missing end is a change as well: the rule is still reused, but now repeats without end.
  sent[0].erase("end");
  built = rules_from_records(sent, &current);
  ASSERT_TRUE(built.ok());
  EXPECT_FALSE((*built)[0].end);
  EXPECT_EQ((*built)[0].carried, held_rule().carried);

  // Another interval: a new rule, which cannot carry the week start.
  sent[0]["interval"] = 2;
  // The rule no longer matches the stored one, so it is judged as new and its week start beside
  // weekdays is refused.
  EXPECT_EQ(outcome(sent, &current), errors::kBeyondEditable);
  // Another position: nothing to reuse there either.
  sent[0]["interval"] = 1;
  // The unchanged rule now stands second, where `current` has nothing. Rules are matched by
  // position, not searched for.
  Json two = Json::array({parse(R"({"frequency":"daily","interval":1})"), sent[0]});
  EXPECT_EQ(outcome(two, &current), errors::kBeyondEditable);
}

TEST(RuleRecords, ReadFromTheStoreAndWrittenInTheirShortForm) {
  StoreRule rule = held_rule();
  // Writing a record rounds the end, so 499.6 ms becomes .500, whereas reading a record cuts it.
  rule.end = RuleEnd{read_instant_text("2026-03-01T12:00:00.4996Z"), 0};
  // Empty lists are left out of the record, as are a week start of 0 and a missing end, which the
  // next rule shows.
  EXPECT_EQ(dump_json(write_rule_record(rule_to_record(rule))),
            R"({"frequency":"weekly","interval":1,"daysOfWeek":[{"day":2,"week":0},{"day":4,"week":0}],)"
            R"("firstDayOfWeek":2,"end":{"until":"2026-03-01T12:00:00.500+00:00"}})");

  StoreRule plain;
  plain.frequency = 7;  // a frequency beyond the four reads as yearly
  plain.interval = 3;
  plain.end = RuleEnd{std::nullopt, 0};  // neither date nor count: no end
  EXPECT_EQ(dump_json(write_rule_record(rule_to_record(plain))), R"({"frequency":"yearly","interval":3})");

  plain.end = RuleEnd{std::nullopt, 5};
  plain.months_of_year = {1, 7};
  EXPECT_EQ(dump_json(write_rule_record(rule_to_record(plain))),
            R"({"frequency":"yearly","interval":3,"monthsOfYear":[1,7],"end":{"count":5}})");

  // 300,000,000,000 seconds lie beyond 253,402,300,800, where year 10000 begins, so a four-digit
  // year cannot write the date.
  plain.end = RuleEnd{tz::Instant{tz::UtcSeconds{std::chrono::seconds{300'000'000'000}}, 0}, 0};
  EXPECT_FALSE(rule_to_record(plain).end) << "an end past year 9999 gives no end";
}

TEST(RuleRecords, WeekStartMattersOnlyWithTheListsItChanges) {
  Rule rule;
  rule.frequency = "weekly";
  rule.firstDayOfWeek = 2;
  EXPECT_FALSE(rule_needs_week_start(rule));
  // Set positions alone are enough to make the week start matter; no weekdays are needed.
  rule.setPositions = {1};
  EXPECT_TRUE(rule_needs_week_start(rule));
  // With 0 there is no week start to lose, whatever lists the rule has.
  rule.firstDayOfWeek = 0;
  EXPECT_FALSE(rule_needs_week_start(rule));
}

}  // namespace
}  // namespace zarp::calendar::reminders
