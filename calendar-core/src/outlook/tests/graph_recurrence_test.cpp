/*
 * Checks the translation between Graph's recurrence JSON and repeat rules, in both directions.
 * Reading yields no rule when the pattern says something a repeat rule cannot hold, so a series is
 * not given a rhythm it does not have. Writing takes the weekday, day of month and month from the
 * event's start in its own zone, and reports a single error for a bad rule, start or zone. The
 * last test joins the two: what is written must read back as an equal rule, which ties the
 * writer's choices to the limits of the reader.
 */
#include "zarp/calendar/outlook/graph_recurrence.h"

#include <gtest/gtest.h>

#include "zarp/base/json.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

using testing::repeat_custom;
using testing::repeat_text;

// 2024-05-06 is a Monday.
std::string recurrence(std::string_view pattern, std::string_view range = R"("type":"noEnd")",
                       std::string_view start = "2024-05-06") {
  // Pattern and range are passed as the inner members of their objects, without braces. The start
  // date is put in front of the range with a comma, so an empty range would give broken JSON.
  return std::string(R"({"pattern":{)") + std::string(pattern) + R"(},"range":{"startDate":")" + std::string(start) +
         R"(",)" + std::string(range) + "}}";
}

// A repeat rule takes its day from the start of the event, so a pattern is accepted only if it
// agrees with the start date. With 2024-05-06, dayOfMonth 6 reads as "month" and 7 gives no rule;
// a yearly pattern must also name month 5, and a weekly one must include Monday.
TEST(OutlookRepeatFromGraph, PatternsAndRanges) {
  // An empty rule is the expected answer for patterns that cannot be expressed as well as for
  // broken JSON values. The reader has no separate error, so callers cannot tell the two apart.
  struct Case {
    const char* name;
    std::string json;
    std::optional<RepeatRule> rule;
  };
  // Interval 1 without an end shrinks to a short text rule if it adds nothing to the start's own
  // day; otherwise the rule is custom. Two Mondays become one and give "week", while Wednesday and
  // Monday are sorted to {1, 3}. The week start matters only with a longer interval and several
  // weekdays, because it then decides which days share a week. There it must be Monday, and a
  // missing value counts as Sunday. Daily patterns may carry an empty weekday list but not a
  // filled one.
  const std::vector<Case> cases = {
      {"daily plain", recurrence(R"("type":"daily","interval":1)"), repeat_text("day")},
      {"daily every 3, until a date",
       recurrence(R"("type":"daily","interval":3)", R"("type":"endDate","endDate":"2024-06-01")"),
       repeat_custom("day", 3, {}, RepeatEnd::on_date("2024-06-01"))},
      {"daily with an empty daysOfWeek", recurrence(R"("type":"daily","interval":1,"daysOfWeek":[])"),
       repeat_text("day")},
      {"daily with weekdays cannot be expressed", recurrence(R"("type":"daily","interval":1,"daysOfWeek":["monday"])"),
       std::nullopt},
      {"weekly on the start's weekday",
       recurrence(R"("type":"weekly","interval":1,"daysOfWeek":["monday"],"firstDayOfWeek":"sunday")"),
       repeat_text("week")},
      {"weekly on two weekdays", recurrence(R"("type":"weekly","interval":1,"daysOfWeek":["wednesday","monday"])"),
       repeat_custom("week", 1, {1, 3}, RepeatEnd::never())},
      {"weekly duplicates removed", recurrence(R"("type":"weekly","interval":1,"daysOfWeek":["monday","monday"])"),
       repeat_text("week")},
      {"biweekly two days with a Sunday week start",
       recurrence(R"("type":"weekly","interval":2,"daysOfWeek":["monday","wednesday"],"firstDayOfWeek":"sunday")"),
       std::nullopt},
      {"biweekly two days, week start missing counts as Sunday",
       recurrence(R"("type":"weekly","interval":2,"daysOfWeek":["monday","wednesday"])"), std::nullopt},
      {"biweekly two days with a Monday week start",
       recurrence(R"("type":"weekly","interval":2,"daysOfWeek":["monday","wednesday"],"firstDayOfWeek":"monday")"),
       repeat_custom("week", 2, {1, 3}, RepeatEnd::never())},
      {"biweekly one day, week start irrelevant",
       recurrence(R"("type":"weekly","interval":2,"daysOfWeek":["monday"],"firstDayOfWeek":"sunday")"),
       repeat_custom("week", 2, {1}, RepeatEnd::never())},
      {"weekly without weekdays", recurrence(R"("type":"weekly","interval":1)"), std::nullopt},
      {"weekly with an unknown weekday name",
       recurrence(R"("type":"weekly","interval":1,"daysOfWeek":["monday","Monday"])"), std::nullopt},
      {"weekly without the start's weekday", recurrence(R"("type":"weekly","interval":1,"daysOfWeek":["tuesday"])"),
       std::nullopt},
      {"absolute monthly on the start's day", recurrence(R"("type":"absoluteMonthly","interval":1,"dayOfMonth":6)"),
       repeat_text("month")},
      {"absolute monthly, numbered 12",
       recurrence(R"("type":"absoluteMonthly","interval":2,"dayOfMonth":6)",
                  R"("type":"numbered","numberOfOccurrences":12)"),
       repeat_custom("month", 2, {}, RepeatEnd::after(12))},
      {"absolute monthly on another day", recurrence(R"("type":"absoluteMonthly","interval":1,"dayOfMonth":7)"),
       std::nullopt},
      {"absolute monthly without dayOfMonth", recurrence(R"("type":"absoluteMonthly","interval":1)"), std::nullopt},
      {"relative monthly",
       recurrence(R"("type":"relativeMonthly","interval":1,"daysOfWeek":["monday"],"index":"first")"), std::nullopt},
      {"absolute yearly", recurrence(R"("type":"absoluteYearly","interval":1,"dayOfMonth":6,"month":5)"),
       repeat_text("year")},
      {"absolute yearly in another month",
       recurrence(R"("type":"absoluteYearly","interval":1,"dayOfMonth":6,"month":6)"), std::nullopt},
      {"relative yearly",
       recurrence(R"("type":"relativeYearly","interval":1,"daysOfWeek":["monday"],"index":"first","month":5)"),
       std::nullopt},
      {"numbered 0", recurrence(R"("type":"daily","interval":1)", R"("type":"numbered","numberOfOccurrences":0)"),
       std::nullopt},
      {"numbered 1000", recurrence(R"("type":"daily","interval":1)", R"("type":"numbered","numberOfOccurrences":1000)"),
       std::nullopt},
      {"numbered negative",
       recurrence(R"("type":"daily","interval":1)", R"("type":"numbered","numberOfOccurrences":-1)"), std::nullopt},
      {"numbered as text",
       recurrence(R"("type":"daily","interval":1)", R"("type":"numbered","numberOfOccurrences":"12")"), std::nullopt},
      {"end date before the start",
       recurrence(R"("type":"daily","interval":1)", R"("type":"endDate","endDate":"2024-05-05")"), std::nullopt},
      {"end date on the start",
       recurrence(R"("type":"daily","interval":1)", R"("type":"endDate","endDate":"2024-05-06")"),
       repeat_custom("day", 1, {}, RepeatEnd::on_date("2024-05-06"))},
      {"end date missing", recurrence(R"("type":"daily","interval":1)", R"("type":"endDate")"), std::nullopt},
      {"unknown range type", recurrence(R"("type":"daily","interval":1)", R"("type":"forever")"), std::nullopt},
      {"interval 0", recurrence(R"("type":"daily","interval":0)"), std::nullopt},
      {"interval 1000", recurrence(R"("type":"daily","interval":1000)"), std::nullopt},
      {"interval 2^32", recurrence(R"("type":"daily","interval":4294967296)"), std::nullopt},
      {"interval fractional", recurrence(R"("type":"daily","interval":1.5)"), std::nullopt},
      {"start date not a date", recurrence(R"("type":"daily","interval":1)", R"("type":"noEnd")", "2024-5-6"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbers are taken strictly. For both the interval and the count, 0 and 1000 are refused; 1.5
    // is not rounded and the text "12" is not parsed. The value 2^32, which would be 0 in 32 bits,
    // is refused too. An end date equal to the start is allowed and leaves a single day, while the
    // day before it gives no rule.
    EXPECT_EQ(outlook_repeat_from_graph(j(c.json)), c.rule);
  }
  EXPECT_EQ(outlook_repeat_from_graph(Json(nullptr)), std::nullopt);
  // Without a range there is no start date to check the pattern against, so even a plain daily
  // pattern gives no rule.
  EXPECT_EQ(outlook_repeat_from_graph(j(R"({"pattern":{"type":"daily","interval":1}})")), std::nullopt);
}

// The default start is 09:00 UTC on the same Monday as in the reading tests. With no zone given,
// the written recurrence names UTC.
CalendarEventInput input(std::optional<RepeatRule> repeat, std::string start = "2024-05-06T09:00:00+00:00",
                         bool all_day = false, std::optional<std::string> zone = std::nullopt) {
  return testing::repeat_input("outlook", std::move(repeat), std::move(start), all_day, std::move(zone));
}

TEST(OutlookRecurrenceFromRepeat, WritesPatternAndRange) {
  // The expected "null" stands for a successful result that holds JSON null. Both a missing repeat
  // and "none" give it, so neither is an error.
  struct Case {
    const char* name;
    CalendarEventInput in;
    const char* json;
  };
  // The writer fills in what the rule leaves open from the start: dayOfMonth 6 for months, and
  // month 5 as well for years. The weekdays {3, 1, 3} come out sorted and without the duplicate.
  // firstDayOfWeek is written as monday, the one value that the reader accepts for several
  // weekdays at a longer interval. An all-day start is a bare date and gets UTC as its zone.
  const std::vector<Case> cases = {
      {"no repeat", input(std::nullopt), "null"},
      {"none", input(repeat_text("none")), "null"},
      {"daily", input(repeat_text("day")),
       R"({"pattern":{"interval":1,"type":"daily"},"range":{"startDate":"2024-05-06","recurrenceTimeZone":"UTC","type":"noEnd"}})"},
      {"weekly days sorted and unique", input(repeat_custom("week", 1, {3, 1, 3}, RepeatEnd::never())),
       R"({"pattern":{"interval":1,"type":"weekly","daysOfWeek":["monday","wednesday"],"firstDayOfWeek":"monday"},"range":{"startDate":"2024-05-06","recurrenceTimeZone":"UTC","type":"noEnd"}})"},
      {"monthly numbered", input(repeat_custom("month", 2, {}, RepeatEnd::after(5))),
       R"({"pattern":{"interval":2,"type":"absoluteMonthly","dayOfMonth":6},"range":{"startDate":"2024-05-06","recurrenceTimeZone":"UTC","type":"numbered","numberOfOccurrences":5}})"},
      {"yearly until a date, all-day",
       input(repeat_custom("year", 1, {}, RepeatEnd::on_date("2030-05-06")), "2024-05-06", true),
       R"({"pattern":{"interval":1,"type":"absoluteYearly","dayOfMonth":6,"month":5},"range":{"startDate":"2024-05-06","recurrenceTimeZone":"UTC","type":"endDate","endDate":"2030-05-06"}})"},
      // 20:00 UTC on the 5th is already the 6th in Shanghai: the date and the
      // day of month follow the event's own zone.
      {"start date in the input's zone",
       input(repeat_text("month"), "2024-05-05T20:00:00+00:00", false, "Asia/Shanghai"),
       R"({"pattern":{"interval":1,"type":"absoluteMonthly","dayOfMonth":6},"range":{"startDate":"2024-05-06","recurrenceTimeZone":"Asia/Shanghai","type":"noEnd"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = outlook_recurrence_from_repeat(c.in);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out.value(), j(c.json));
  }
}

TEST(OutlookRecurrenceFromRepeat, RuleFailuresPassOn) {
  // The three inputs fail for different reasons: interval 0, a start that is not a time, and an
  // unknown zone. All of them give the same error, because the start and the zone are needed to
  // work out the dates of the pattern.
  for (auto in : {input(repeat_custom("week", 0, {1}, RepeatEnd::never())), input(repeat_text("day"), "tomorrow"),
                  input(repeat_text("day"), "2024-05-06T09:00:00+00:00", false, "Mars/Olympus")}) {
    auto out = outlook_recurrence_from_repeat(in);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), errors::kInvalidRepeatRule);
  }
}

TEST(OutlookRecurrenceRoundTrip, WrittenRulesReadBack) {
  // The rules are in the form that reading produces. A custom rule for every single day without an
  // end would come back as the short "day" instead. The fifth rule depends on the Monday week
  // start that the writer adds: with Sunday or none, two weekdays every second week would read
  // back as no rule. It also has to include day 1, since the default start is a Monday.
  const std::vector<RepeatRule> rules = {repeat_text("day"),
                                         repeat_text("week"),
                                         repeat_text("month"),
                                         repeat_text("year"),
                                         repeat_custom("week", 2, {1, 3}, RepeatEnd::after(10)),
                                         repeat_custom("day", 4, {}, RepeatEnd::on_date("2024-12-31"))};
  for (const auto& rule : rules) {
    auto written = outlook_recurrence_from_repeat(input(rule));
    ASSERT_TRUE(written.ok()) << written.error();
    // The written JSON is printed on failure, which shows whether the writer or the reader has
    // gone astray.
    EXPECT_EQ(outlook_repeat_from_graph(written.value()), rule) << dump_json(written.value());
  }
}

}  // namespace
}  // namespace zarp::calendar
