/*
 * Checks how recurrence text from calendar data becomes a repeat rule that the event model can
 * hold, or no rule when the text asks for more than that. The tables pass raw property lines
 * together with the start, the all-day flag and the zone, because a weekday, month day or end date
 * can only be judged against the start. The later tests cover the steps around this: finding lines
 * in an event block, reading a block together with its master event, and building a rule from
 * values already parsed. The tests share constants but no state, so their order does not matter.
 */
#include "zarp/calendar/recurrence/rrule_lines.h"

#include <gtest/gtest.h>

#include "zarp/calendar/testing/event_builders.h"

namespace zarp::calendar {
namespace {

using testing::repeat_custom;
using testing::repeat_text;

// The weekdays of these two dates carry the cases: 4 March 2025 is a Tuesday and 3 March a Monday,
// so BYDAY=TU fits the first start and BYDAY=MO the second. Moving either date changes which rules
// are accepted.
constexpr const char* kTuesday = "2025-03-04T09:00:00Z";
constexpr const char* kMonday = "2025-03-03T09:00:00Z";

TEST(RepeatFromRruleLines, ReadsExactlyTheRulesTheModelCanShow) {
  struct Case {
    std::vector<std::string> lines;
    const char* start;
    bool all_day;
    // When this is empty the start has to carry its own offset: 2025-03-03T09:00:00 without a zone
    // gives no rule, while the all-day date 2025-03-03 does.
    std::optional<std::string> zone;
    // An empty value means the whole set of lines is refused; a rule is not returned with the
    // unsupported part dropped.
    std::optional<RepeatRule> expected;
  };
  // Weekdays count from Monday as 1, so TH,TU,TH comes back sorted and without its duplicate as
  // {2, 4}. With INTERVAL=2, MO,WE is refused under WKST=SU, but MO alone passes, since a single
  // weekday gives the same dates whichever day starts the week. An UNTIL instant turns into the
  // last local day that still has an occurrence: 07:59Z on 10 March is one minute before 09:00 in
  // Paris, so the series ends on 9 March.
  const std::vector<Case> cases = {
      {{"RRULE:FREQ=WEEKLY;INTERVAL=1;WKST=MO;BYDAY=TU"}, kTuesday, false, {}, repeat_text("week")},
      {{"RRULE:FREQ=WEEKLY;INTERVAL=1;WKST=MO;BYDAY=TU,TH"},
       kTuesday,
       false,
       {},
       repeat_custom("week", 1, {2, 4}, RepeatEnd::never())},
      {{"RRULE:FREQ=WEEKLY;BYDAY=TH,TU,TH"}, kTuesday, false, {}, repeat_custom("week", 1, {2, 4}, RepeatEnd::never())},
      {{"RRULE:FREQ=WEEKLY;BYDAY=MO"}, kTuesday, false, {}, std::nullopt},  // start's weekday missing
      {{"RRULE:freq=daily"}, kTuesday, false, {}, repeat_text("day")},
      {{"  RRULE:FREQ=DAILY \r"}, kTuesday, false, {}, repeat_text("day")},
      {{"", "RRULE:FREQ=DAILY", "   "}, kTuesday, false, {}, repeat_text("day")},
      {{"RRULE:FREQ=DAILY;"}, kTuesday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;FREQ=DAILY"}, kTuesday, false, {}, std::nullopt},
      {{"RRULE:INTERVAL=2"}, kTuesday, false, {}, std::nullopt},
      {{"RRULE:FREQ=HOURLY"}, kTuesday, false, {}, std::nullopt},
      {{"RRULE:FREQ=MONTHLY;BYMONTHDAY=15"}, "2025-03-15T09:00:00Z", false, {}, repeat_text("month")},
      {{"RRULE:FREQ=MONTHLY;BYMONTHDAY=15"}, "2025-03-16T09:00:00Z", false, {}, std::nullopt},
      {{"RRULE:FREQ=MONTHLY;BYDAY=1MO"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=MONTHLY;BYMONTH=3"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=YEARLY;BYMONTHDAY=4"}, kTuesday, false, {}, std::nullopt},
      {{"RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=4"}, kTuesday, false, {}, repeat_text("year")},
      {{"RRULE:FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=4"}, kTuesday, false, {}, std::nullopt},
      {{"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=SU"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=MO"},
       kMonday,
       false,
       {},
       repeat_custom("week", 2, {1, 3}, RepeatEnd::never())},
      {{"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"},
       kMonday,
       false,
       {},
       repeat_custom("week", 2, {1, 3}, RepeatEnd::never())},
      {{"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;WKST=SU"},
       kMonday,
       false,
       {},
       repeat_custom("week", 2, {1}, RepeatEnd::never())},
      {{"RRULE:FREQ=WEEKLY;WKST=XX"}, kTuesday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;BYDAY=MO"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;BYSETPOS=1"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;COUNT=0"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;COUNT=999"}, kMonday, false, {}, repeat_custom("day", 1, {}, RepeatEnd::after(999))},
      {{"RRULE:FREQ=DAILY;INTERVAL=1000"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;INTERVAL=x"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;COUNT=3;UNTIL=20250310T000000Z"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY", "RDATE:20250310T090000Z"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY", "EXRULE:FREQ=WEEKLY"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY"}, kMonday, false, {}, std::nullopt},
      {{"RRULE;X-A=1:FREQ=DAILY"}, kMonday, false, {}, std::nullopt},
      {{"RRULE FREQ=DAILY"}, kMonday, false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY", "EXDATE:20250310T090000Z"}, kMonday, false, {}, repeat_text("day")},
      {{"RRULE:FREQ=DAILY"}, kMonday, false, std::string("Mars/Base"), std::nullopt},
      {{"RRULE:FREQ=DAILY"}, "2025-03-03T09:00:00", false, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY"}, "2025-03-03", true, {}, repeat_text("day")},
      // Europe/Paris is UTC+1 in early March: 09:00 local is 08:00Z.
      {{"RRULE:FREQ=DAILY;UNTIL=20250310T080000Z"},
       "2025-03-03T09:00:00+01:00",
       false,
       std::string("Europe/Paris"),
       repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-10"))},
      {{"RRULE:FREQ=DAILY;UNTIL=20250310T075900Z"},
       "2025-03-03T09:00:00+01:00",
       false,
       std::string("Europe/Paris"),
       repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-09"))},
      {{"RRULE:FREQ=DAILY;UNTIL=20250310T090000"},
       "2025-03-03T09:00:00+01:00",
       false,
       std::string("Europe/Paris"),
       repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-10"))},
      {{"RRULE:FREQ=DAILY;UNTIL=20250310"},
       "2025-03-03T09:00:00+01:00",
       false,
       std::string("Europe/Paris"),
       std::nullopt},
      {{"RRULE:FREQ=DAILY;UNTIL=20250310"},
       "2025-03-03",
       true,
       {},
       repeat_custom("day", 1, {}, RepeatEnd::on_date("2025-03-10"))},
      {{"RRULE:FREQ=DAILY;UNTIL=20250302"}, "2025-03-03", true, {}, std::nullopt},
      {{"RRULE:FREQ=DAILY;UNTIL="}, "2025-03-03", true, {}, std::nullopt},
      {{"EXDATE:20250310T090000Z"}, kMonday, false, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SeriesRepeat r = repeat_from_rrule_lines(c.lines, c.start, c.all_day, c.zone);
    // Each case needs at least one line, because front() on an empty vector is undefined. A
    // mismatch does not stop the loop, so one run reports every failing case.
    EXPECT_EQ(r.repeat, c.expected) << c.lines.front() << " start " << c.start;
  }
}

// A refused rule must not hide the exclusions: with an RDATE the repeat is empty while has_exdate
// stays true, and an EXDATE with no rule at all sets it as well.
TEST(RepeatFromRruleLines, ExdateFlagIsIndependentOfTheRule) {
  struct Case {
    std::vector<std::string> lines;
    bool has_exdate;
    bool has_rule;
  };
  const std::vector<Case> cases = {
      {{"RRULE:FREQ=DAILY"}, false, true},
      {{"RRULE:FREQ=DAILY", "EXDATE;TZID=Europe/Paris:20250310T090000"}, true, true},
      {{"exdate:20250310T090000Z"}, true, false},
      {{"RRULE:FREQ=DAILY", "RDATE:20250310T090000Z", "EXDATE:20250310T090000Z"}, true, false},
      {{"RRULE:FREQ=SECONDLY"}, false, false},
  };
  for (const Case& c : cases) {
    SeriesRepeat r = repeat_from_rrule_lines(c.lines, kMonday, false, std::nullopt);
    EXPECT_EQ(r.has_exdate, c.has_exdate) << c.lines.back();
    EXPECT_EQ(r.repeat.has_value(), c.has_rule) << c.lines.back();
  }
}

TEST(BlockHelpers, FindLinesByName) {
  // The two literals join at "Asia/" into one DTSTART line, so the block holds no folded line.
  // Each property sits between newlines.
  const std::string block =
      "\nUID:u1\nDTSTART;TZID=Asia/"
      "Shanghai:20250304T090000\nRECURRENCE-ID:20250311T010000Z\nrrule:FREQ=DAILY\nEXDATE:20250305T010000Z\n";
  EXPECT_EQ(find_property_line(block, "DTSTART"), "DTSTART;TZID=Asia/Shanghai:20250304T090000");
  EXPECT_EQ(find_property_line(block, "RECURRENCE-ID"), "RECURRENCE-ID:20250311T010000Z");
  EXPECT_FALSE(find_property_line(block, "DTEND").has_value());
  // The whole name has to match, not just its beginning.
  EXPECT_FALSE(find_property_line("DTSTARTX:1", "DTSTART").has_value());
  EXPECT_TRUE(block_has_recurrence(block));  // EXDATE counts, case-sensitive names
  EXPECT_FALSE(block_has_recurrence("\nrrule:FREQ=DAILY\nEXRULE:FREQ=DAILY\n"));
  // This check ignores case and accepts EXRULE, both unlike block_has_recurrence above.
  EXPECT_TRUE(is_recurrence_property("rrule:FREQ=DAILY"));
  EXPECT_TRUE(is_recurrence_property("EXRULE;X=1:FREQ=DAILY"));
  EXPECT_FALSE(is_recurrence_property("RRULES:FREQ=DAILY"));

  RemoteEvent master;
  master.start = "2025-03-04T09:00:00+08:00";
  master.timeZone = "Asia/Shanghai";
  // The lower-case rrule that block_has_recurrence passes over is still read as the rule here, and
  // the RECURRENCE-ID in the block does not prevent it.
  SeriesRepeat r = event_repeat_from_block(block, master);
  EXPECT_EQ(r.repeat, repeat_text("day"));
  EXPECT_TRUE(r.has_exdate);
}

TEST(AssembleRepeatRule, BoundsAndThePlainForm) {
  date::sys_days tuesday = tz::parse_date("2025-03-04").value();
  // Interval 1, no end and only the start's own weekday reduce to the plain form; a second weekday
  // or an end date keeps the custom one.
  EXPECT_EQ(assemble_repeat_rule("week", 1, {2}, RepeatEnd::never(), tuesday), repeat_text("week"));
  EXPECT_EQ(assemble_repeat_rule("week", 1, {2, 4}, RepeatEnd::never(), tuesday),
            repeat_custom("week", 1, {2, 4}, RepeatEnd::never()));
  EXPECT_EQ(assemble_repeat_rule("month", 1, {}, RepeatEnd::on_date("2025-03-04"), tuesday),
            repeat_custom("month", 1, {}, RepeatEnd::on_date("2025-03-04")));
  // The end day is inclusive: 4 March, the start itself, is accepted above, and one day earlier is
  // not.
  EXPECT_FALSE(assemble_repeat_rule("month", 1, {}, RepeatEnd::on_date("2025-03-03"), tuesday).has_value());
  // Wednesday (3) alone would leave out the Tuesday start.
  EXPECT_FALSE(assemble_repeat_rule("week", 1, {3}, RepeatEnd::never(), tuesday).has_value());
  EXPECT_FALSE(assemble_repeat_rule("day", 0, {}, RepeatEnd::never(), tuesday).has_value());
  // One above the limit, as COUNT=999 is accepted in the first table.
  EXPECT_FALSE(assemble_repeat_rule("day", 1, {}, RepeatEnd::after(1000), tuesday).has_value());
}

}  // namespace
}  // namespace zarp::calendar
