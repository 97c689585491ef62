#include <gtest/gtest.h>

#include "ical_forms.h"

namespace zarp::calendar_store::ical {
namespace {

namespace tz = calendar::tz;

tz::Zone berlin() { return tz::find_zone("Europe/Berlin"); }

std::string instant_text(const std::optional<RuleEnd>& end) {
  return end && end->until ? tz::utc_to_rfc3339(*end->until) : "none";
}

TEST(RepeatRuleText, ReadsTheMembersAndKeepsTheText) {
  StoreRule rule = rule_from_rrule("FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR,+2MO,TU;BYSETPOS=1;WKST=SU;COUNT=5", berlin());
  EXPECT_EQ(rule.frequency, 2);
  EXPECT_EQ(rule.interval, 2);
  EXPECT_EQ(rule.days_of_week, (std::vector<RuleDay>{{6, -1}, {2, 2}, {3, 0}}));
  EXPECT_EQ(rule.set_positions, std::vector<int64_t>{1});
  EXPECT_EQ(rule.first_day_of_week, 1);
  EXPECT_EQ(rule.end, (RuleEnd{std::nullopt, 5}));
  EXPECT_EQ(rule.carried, "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR,+2MO,TU;BYSETPOS=1;WKST=SU;COUNT=5");

  rule = rule_from_rrule("FREQ=HOURLY;BYHOUR=9,17", berlin());
  EXPECT_EQ(rule.frequency, 99) << "a frequency reminders cannot show";
  EXPECT_EQ(rule.interval, 1);
  EXPECT_FALSE(rule.end);
}

TEST(RepeatRuleText, UntilInEachOfItsForms) {
  EXPECT_EQ(instant_text(rule_from_rrule("FREQ=DAILY;UNTIL=20260301T120000Z", berlin()).end),
            "2026-03-01T12:00:00+00:00");
  // A date or a floating time is the local zone's.
  EXPECT_EQ(instant_text(rule_from_rrule("FREQ=DAILY;UNTIL=20260301", berlin()).end), "2026-02-28T23:00:00+00:00");
  EXPECT_EQ(instant_text(rule_from_rrule("FREQ=DAILY;UNTIL=20260701T090000", berlin()).end),
            "2026-07-01T07:00:00+00:00");
  EXPECT_EQ(instant_text(rule_from_rrule("FREQ=DAILY;UNTIL=tomorrow", berlin()).end), "none");
}

TEST(RepeatRuleText, NewRulesAreWrittenFromTheirMembers) {
  StoreRule rule;
  rule.frequency = 3;
  rule.interval = 1;
  rule.days_of_week = {{1, 0}, {6, -1}};
  rule.months_of_year = {3, 9};
  rule.end = RuleEnd{tz::parse_rfc3339("2027-01-01T08:30:00.750Z"), 0};
  EXPECT_EQ(*rrule_for(rule, berlin()), "FREQ=YEARLY;INTERVAL=1;BYDAY=SU,-1FR;BYMONTH=3,9;UNTIL=20270101T083000Z");
  // Written and read back, the members are the same.
  StoreRule back = rule_from_rrule(*rrule_for(rule, berlin()), berlin());
  back.carried.reset();
  rule.end = RuleEnd{tz::parse_rfc3339("2027-01-01T08:30:00Z"), 0};
  EXPECT_EQ(back, rule);

  rule.end = RuleEnd{std::nullopt, 4};
  rule.interval = 32768;
  EXPECT_EQ(rrule_for(rule, berlin()).error(), errors::kIntervalTooLarge);
  rule.interval = 1;
  rule.days_of_month = std::vector<int64_t>(32, 1);
  EXPECT_EQ(rrule_for(rule, berlin()).error(), errors::kListTooLong);
  rule.days_of_month.clear();
  rule.frequency = 99;
  EXPECT_EQ(rrule_for(rule, berlin()).error(), errors::kFrequencyUnknown);
}

TEST(RepeatRuleText, ACarriedRuleKeepsItsTextAndOnlyItsEndChanges) {
  StoreRule rule = rule_from_rrule("FREQ=DAILY;BYHOUR=9,17;UNTIL=20260301", berlin());
  EXPECT_EQ(*rrule_for(rule, berlin()), "FREQ=DAILY;BYHOUR=9,17;UNTIL=20260301") << "unchanged: as it was";
  rule.end = RuleEnd{std::nullopt, 10};
  EXPECT_EQ(*rrule_for(rule, berlin()), "FREQ=DAILY;BYHOUR=9,17;COUNT=10");
  rule.end.reset();
  EXPECT_EQ(*rrule_for(rule, berlin()), "FREQ=DAILY;BYHOUR=9,17");
}

TEST(TimeValues, DatePartsAsValuesAndBack) {
  DateParts date;
  date.year = 2026;
  date.month = 3;
  date.day = 1;
  TimeValue value = *time_value_for(date);
  EXPECT_EQ(value.value, "20260301");
  EXPECT_TRUE(value.is_date);
  EXPECT_EQ(*date_parts_from(value.value), date);

  DateParts clock = date;
  clock.hour = 9;
  clock.minute = 30;
  value = *time_value_for(clock);
  EXPECT_EQ(value.value, "20260301T093000");
  EXPECT_FALSE(value.tzid);

  clock.second = 15;
  clock.nanosecond = 500;
  clock.utc_offset = 8 * 3600;
  value = *time_value_for(clock);
  EXPECT_EQ(value.value, "20260301T093015");
  EXPECT_EQ(value.tzid, "UTC+08:00");
  EXPECT_EQ(fixed_offset_of(*value.tzid), 8 * 3600);

  clock.utc_offset = 0;
  EXPECT_EQ(time_value_for(clock)->value, "20260301T093015Z");
  DateParts read = *date_parts_from("20260301T093015Z");
  EXPECT_EQ(read.hour, 9);
  EXPECT_EQ(read.second, 15);
  EXPECT_EQ(read.utc_offset, 0);
  EXPECT_FALSE(date_parts_from("20260301T093015").value().utc_offset);
  EXPECT_FALSE(date_parts_from("2026-03-01"));

  date.year = 10000;
  EXPECT_EQ(time_value_for(date).error(), errors::kYearOutOfRange);
}

TEST(TimeValues, FixedOffsetZones) {
  EXPECT_EQ(fixed_offset_tzid(-(5 * 3600 + 1800)), "UTC-05:30");
  EXPECT_EQ(fixed_offset_of("UTC-05:30"), -(5 * 3600 + 1800));
  for (const char* other : {"Europe/Berlin", "UTC", "UTC+8", "UTC+24:00", "UTC+08:60"}) {
    EXPECT_FALSE(fixed_offset_of(other)) << other;
  }
  EXPECT_NE(fixed_offset_vtimezone(3600).find("TZOFFSETTO:+0100\r\n"), std::string::npos);
  EXPECT_EQ(olson_name("/freeassociation.sourceforge.net/Europe/Berlin"), "Europe/Berlin");
  EXPECT_EQ(olson_name("/freeassociation.sourceforge.net/Tzfile/Asia/Tokyo"), "Asia/Tokyo");
  EXPECT_EQ(olson_name("/citadel.org/20070227_1/America/New_York"), "America/New_York");
  EXPECT_EQ(olson_name("W. Europe Standard Time"), "W. Europe Standard Time");
}

TEST(Triggers, OnlyAFixedTimeHasAnInstant) {
  EXPECT_EQ(tz::utc_to_rfc3339(*trigger_instant("20260301T013000Z")), "2026-03-01T01:30:00+00:00");
  EXPECT_FALSE(trigger_instant("-PT15M"));
  EXPECT_FALSE(trigger_instant("20260301T013000"));
}

TEST(Colours, TheFormsDesktopSettingsWrite) {
  struct Case {
    const char* text;
    double red, green, blue;
  };
  for (const Case& c : {Case{"#becedd", 0xbe / 255.0, 0xce / 255.0, 0xdd / 255.0}, Case{"#f80", 1.0, 0x88 / 255.0, 0.0},
                        Case{"#ffff80000000", 1.0, 0x8000 / 65535.0, 0.0},
                        Case{"rgb(255, 128, 0)", 1.0, 128 / 255.0, 0.0}, Case{"rgba(0,0,255,0.5)", 0.0, 0.0, 1.0}}) {
    std::optional<Colour> colour = colour_from_text(c.text);
    ASSERT_TRUE(colour) << c.text;
    EXPECT_DOUBLE_EQ(colour->red, c.red) << c.text;
    EXPECT_DOUBLE_EQ(colour->green, c.green) << c.text;
    EXPECT_DOUBLE_EQ(colour->blue, c.blue) << c.text;
  }
  for (const char* bad : {"", "blue", "#12", "#gggggg", "rgb(1,2)", "rgb(1,2,300)"})
    EXPECT_FALSE(colour_from_text(bad)) << bad;
}

}  // namespace
}  // namespace zarp::calendar_store::ical
