/*
 * Checks the conversion between an event's repeat setting and an RRULE line, in both directions.
 * normalize_repeat validates the setting against the event's start, all-day flag and zone and
 * expands short texts such as "week" into a full CustomRepeat. repeat_to_rrule writes the rule as
 * text, and repeat_from_rrule_lines reads that text back with the same start, flag and zone. An
 * event that does not repeat is a success holding no value, which differs from a refused rule, so
 * results are checked at two levels: first ok(), then the optional inside.
 */
#include "zarp/calendar/recurrence/repeat_rule.h"

#include <gtest/gtest.h>

#include "zarp/calendar/recurrence/rrule_lines.h"
#include "zarp/calendar/testing/event_builders.h"

namespace zarp::calendar {
namespace {

using testing::repeat_custom;
using testing::repeat_text;

// The default start is a Tuesday, which is weekday 2 since Sunday is 0. Cases that give no start
// depend on this: their weekly rules must include 2, and plain "week" becomes BYDAY=TU. Moving the
// default date would break them.
CalendarEventInput input(std::optional<RepeatRule> repeat, std::string start = "2025-03-04T09:00:00+00:00",
                         bool all_day = false, std::optional<std::string> zone = std::nullopt) {
  return testing::repeat_input("google", std::move(repeat), std::move(start), all_day, std::move(zone));
}

TEST(RepeatToRrule, TextsForValidRules) {
  struct Case {
    const char* name;
    CalendarEventInput in;
    // Empty means the call must succeed without a rule, not that it must fail.
    std::optional<std::string> rrule;
  };
  // A timed end date becomes the last second of that day in the event's zone, written in UTC:
  // 23:59:59 on 30 June in Shanghai (+08:00) is 15:59:59Z. The start's weekday is taken in the
  // zone too: 20:00Z on Tuesday 4 March is already 04:00 on Wednesday in Shanghai, hence BYDAY=WE.
  // The "absent" case has an unreadable start to show that it is not parsed when there is no
  // repeat.
  const std::vector<Case> cases = {
      {"day", input(repeat_text("day")), "RRULE:FREQ=DAILY;INTERVAL=1;WKST=MO"},
      {"week on the start's weekday", input(repeat_text("week")), "RRULE:FREQ=WEEKLY;INTERVAL=1;WKST=MO;BYDAY=TU"},
      {"month", input(repeat_text("month")), "RRULE:FREQ=MONTHLY;INTERVAL=1;WKST=MO"},
      {"year", input(repeat_text("year")), "RRULE:FREQ=YEARLY;INTERVAL=1;WKST=MO"},
      {"weekdays sorted and unique", input(repeat_custom("week", 2, {4, 2, 2}, RepeatEnd::after(10))),
       "RRULE:FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=TU,TH;COUNT=10"},
      {"Sunday first", input(repeat_custom("week", 1, {6, 0, 3}, RepeatEnd::never()), "2025-03-02T09:00:00Z"),
       "RRULE:FREQ=WEEKLY;INTERVAL=1;WKST=MO;BYDAY=SU,WE,SA"},
      {"month ignores weekdays", input(repeat_custom("month", 1, {1, 9}, RepeatEnd::never())),
       "RRULE:FREQ=MONTHLY;INTERVAL=1;WKST=MO"},
      {"bounds 999", input(repeat_custom("day", 999, {}, RepeatEnd::after(999))),
       "RRULE:FREQ=DAILY;INTERVAL=999;WKST=MO;COUNT=999"},
      {"all-day until as a date",
       input(repeat_custom("month", 1, {}, RepeatEnd::on_date("2025-06-30")), "2025-03-04", true),
       "RRULE:FREQ=MONTHLY;INTERVAL=1;WKST=MO;UNTIL=20250630"},
      {"timed until at the zone's end of day",
       input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-06-30")), "2025-03-04T09:00:00+08:00", false,
             "Asia/Shanghai"),
       "RRULE:FREQ=DAILY;INTERVAL=1;WKST=MO;UNTIL=20250630T155959Z"},
      {"timed until without zone is UTC", input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-06-30"))),
       "RRULE:FREQ=DAILY;INTERVAL=1;WKST=MO;UNTIL=20250630T235959Z"},
      {"until on the start date", input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-04"))),
       "RRULE:FREQ=DAILY;INTERVAL=1;WKST=MO;UNTIL=20250304T235959Z"},
      {"start date taken in the zone", input(repeat_text("week"), "2025-03-04T20:00:00Z", false, "Asia/Shanghai"),
       "RRULE:FREQ=WEEKLY;INTERVAL=1;WKST=MO;BYDAY=WE"},
      {"none", input(repeat_text("none")), std::nullopt},
      {"absent", input(std::nullopt, "garbage"), std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::optional<std::string>> r = repeat_to_rrule(c.in);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    // Compares the optionals themselves, so a missing rule and a rule text can never pass for each
    // other.
    EXPECT_EQ(*r, c.rrule) << c.name;
  }
}

TEST(NormalizeRepeat, RefusesWithTheOneText) {
  struct Case {
    const char* name;
    CalendarEventInput in;
  };
  // The numeric cases sit just outside the accepted range of 1 to 999; the "bounds 999" case above
  // holds the upper edge from the inside. In the first case the start, 2 March 2025, is a Sunday
  // (0), so the list {1} lacks it. The "none" cases show that not repeating does not excuse an
  // unreadable start or, on a timed event, an unknown zone.
  const std::vector<Case> cases = {
      {"week without the start's weekday",
       input(repeat_custom("week", 1, {1}, RepeatEnd::never()), "2025-03-02T09:00:00Z")},
      {"week without weekdays", input(repeat_custom("week", 1, {}, RepeatEnd::never()))},
      {"weekday 7", input(repeat_custom("week", 1, {2, 7}, RepeatEnd::never()))},
      {"interval 0", input(repeat_custom("day", 0, {}, RepeatEnd::never()))},
      {"interval 1000", input(repeat_custom("day", 1000, {}, RepeatEnd::never()))},
      {"count 0", input(repeat_custom("day", 1, {}, RepeatEnd::after(0)))},
      {"count 1000", input(repeat_custom("day", 1, {}, RepeatEnd::after(1000)))},
      {"end date before start", input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-03")))},
      {"end date unreadable", input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025/06/30")))},
      {"unknown frequency text", input(repeat_text("weekly"))},
      {"frequency case", input(repeat_text("Day"))},
      {"empty text", input(repeat_text(""))},
      {"none with unreadable start", input(repeat_text("none"), "2025-03-04 09:00")},
      {"none with unknown zone on a timed event",
       input(repeat_text("none"), "2025-03-04T09:00:00Z", false, "Mars/Base")},
      {"all-day repeating rule with unknown zone", input(repeat_text("day"), "2025-03-04", true, "Mars/Base")},
      {"all-day start not a date", input(repeat_text("day"), "2025-03-04T00:00:00Z", true)},
      {"local start without offset", input(repeat_text("day"), "2025-03-04T09:00:00")},
  };
  for (const Case& c : cases) {
    Result<std::optional<CustomRepeat>> r = normalize_repeat(c.in);
    ASSERT_FALSE(r.ok()) << c.name;
    // Every refusal carries the same error constant, so a more specific message for one of these
    // causes would fail here.
    EXPECT_EQ(r.error(), errors::kInvalidRepeatRule) << c.name;
  }
  // Absent repeat reads nothing, so the unknown zone does not matter.
  EXPECT_TRUE(normalize_repeat(input(std::nullopt, "x", false, "Mars/Base")).ok());
  // All-day "none" only parses the date, so an unknown zone passes.
  EXPECT_TRUE(normalize_repeat(input(repeat_text("none"), "2025-03-04", true, "Mars/Base")).ok());
}

TEST(NormalizeRepeat, KeepsWeekdaysAsGivenAndExpandsTexts) {
  Result<std::optional<CustomRepeat>> custom_rule =
      normalize_repeat(input(repeat_custom("week", 2, {4, 2, 2}, RepeatEnd::after(10))));
  ASSERT_TRUE(custom_rule.ok());
  // Order and duplicates survive normalising. Sorting and removing duplicates happen only on the
  // way to the RRULE text, where the same input gives BYDAY=TU,TH.
  EXPECT_EQ(custom_rule->value().weekdays, (std::vector<uint32_t>{4, 2, 2}));
  Result<std::optional<CustomRepeat>> week = normalize_repeat(input(repeat_text("week")));
  ASSERT_TRUE(week.ok());
  // The weekday 2 comes from the default Tuesday start, as the text "week" names no day.
  EXPECT_EQ(week->value(), (CustomRepeat{"week", 1, {2}, RepeatEnd::never()}));
}

TEST(RepeatToRrule, UntilOnADaylightSavingDayUsesThatDaysOffset) {
  // 2025-03-30 is the spring-forward day in Berlin: 23:59:59 is +02:00 there.
  Result<std::optional<std::string>> r =
      repeat_to_rrule(input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-30")), "2025-03-04T09:00:00+01:00",
                            false, "Europe/Berlin"));
  ASSERT_TRUE(r.ok());
  // 23:59:59 at +02:00 is 21:59:59Z. Using the start's own offset, +01:00, would give 22:59:59Z,
  // which is already 00:59:59 on 31 March in Berlin.
  EXPECT_EQ(**r, "RRULE:FREQ=DAILY;INTERVAL=1;WKST=MO;UNTIL=20250330T215959Z");
}

// What the RRULE text says reads back as the same rule (weekdays sorted and
// unique; the plain text form when it is every 1 unit, never ending).
TEST(RepeatRoundTrip, RruleTextReadsBackAsTheNormalisedRule) {
  struct Case {
    CalendarEventInput in;
    // Often differs from the input's own repeat, since the RRULE text keeps only the normalised
    // rule.
    RepeatRule expected;
  };
  // A weekly rule on just the start's weekday comes back as plain "week", while {2, 6} stays
  // custom. Weekdays on a monthly rule are not written, so {1, 9} comes back empty. The New York
  // case needs the zone for its end date: the end of 31 December at -05:00 is written as
  // 20260101T045959Z, which is 1 January when read in UTC.
  const std::vector<Case> cases = {
      {input(repeat_text("day")), repeat_text("day")},
      {input(repeat_text("week")), repeat_text("week")},
      {input(repeat_text("month")), repeat_text("month")},
      {input(repeat_text("year")), repeat_text("year")},
      {input(repeat_custom("week", 1, {2}, RepeatEnd::never())), repeat_text("week")},
      {input(repeat_custom("week", 2, {4, 2, 2}, RepeatEnd::after(10))),
       repeat_custom("week", 2, {2, 4}, RepeatEnd::after(10))},
      {input(repeat_custom("week", 1, {2, 6}, RepeatEnd::never())),
       repeat_custom("week", 1, {2, 6}, RepeatEnd::never())},
      {input(repeat_custom("day", 3, {}, RepeatEnd::never())), repeat_custom("day", 3, {}, RepeatEnd::never())},
      {input(repeat_custom("month", 1, {1, 9}, RepeatEnd::after(5))),
       repeat_custom("month", 1, {}, RepeatEnd::after(5))},
      {input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-06-30")), "2025-03-04T09:00:00+08:00", false,
             "Asia/Shanghai"),
       repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-06-30"))},
      {input(repeat_custom("year", 1, {}, RepeatEnd::on_date("2030-03-04")), "2025-03-04", true),
       repeat_custom("year", 1, {}, RepeatEnd::on_date("2030-03-04"))},
      {input(repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-30")), "2025-03-04T23:30:00+01:00", false,
             "Europe/Berlin"),
       repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-30"))},
      {input(repeat_custom("week", 1, {0, 1}, RepeatEnd::on_date("2025-12-31")), "2025-03-02T00:00:00-05:00", false,
             "America/New_York"),
       repeat_custom("week", 1, {0, 1}, RepeatEnd::on_date("2025-12-31"))},
  };
  for (const Case& c : cases) {
    Result<std::optional<std::string>> rrule = repeat_to_rrule(c.in);
    // Both levels are checked before the double dereference below: the call succeeded and it
    // produced a rule.
    ASSERT_TRUE(rrule.ok() && rrule->has_value()) << c.in.start;
    // The start, all-day flag and zone travel beside the rule because the RRULE line does not hold
    // them.
    SeriesRepeat back = repeat_from_rrule_lines({**rrule}, c.in.start, c.in.allDay, c.in.timeZone);
    ASSERT_TRUE(back.repeat.has_value()) << **rrule;
    EXPECT_EQ(*back.repeat, c.expected) << **rrule;
    // Only an RRULE line was passed in, so no excluded dates may be reported.
    EXPECT_FALSE(back.has_exdate);
  }
}

}  // namespace
}  // namespace zarp::calendar
