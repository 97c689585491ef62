// Day and week rules without BYSETPOS are stepped many periods at a time;
// with BYSETPOS the engine takes one period at a time. Listing every position
// of a period (BYSETPOS=1,...,N with N at least the times a period can hold)
// picks all of its times, so each rule must list exactly what the same rule
// with that BYSETPOS lists: in zones across their DST changes, across year
// ends, with COUNT, UNTIL, EXDATE and RDATE, and up to the step bound.
#include <gtest/gtest.h>

#include <string>

#include "occurrence_texts.h"
#include "zarp/calendar/recurrence/occurrences.h"

namespace zarp::calendar {
namespace {

std::string every_position(int n) {
  std::string out = ";BYSETPOS=";
  for (int i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + std::to_string(i);
  return out;
}

struct Series {
  std::string dtstart;  // the DTSTART line's name and value
  std::string rule;
  std::string extra;  // further lines, each ending in LF
};

// `must_list`: the window holds occurrences of the rule, so the comparison
// is not between two empty lists.
void expect_same_as_one_period_at_a_time(const Series& s, int positions, const std::string& after,
                                         const std::string& before, size_t limit, bool must_list = true) {
  const std::string batched = s.dtstart + "\nRRULE:" + s.rule + "\n" + s.extra;
  const std::string single = s.dtstart + "\nRRULE:" + s.rule + every_position(positions) + "\n" + s.extra;
  Result<OccurrenceList> fast = list_occurrences(batched, utc(after), utc(before), limit);
  Result<OccurrenceList> general = list_occurrences(single, utc(after), utc(before), limit);
  ASSERT_TRUE(fast.ok()) << batched;
  ASSERT_TRUE(general.ok()) << single;
  if (must_list) {
    EXPECT_FALSE(general->instants.empty()) << single << " in " << after << " to " << before;
  }
  EXPECT_EQ(texts(*fast), texts(*general)) << batched << " in " << after << " to " << before;
  EXPECT_EQ(fast->stopped, general->stopped) << batched << " in " << after << " to " << before;
}

TEST(PeriodBatches, ListWhatOnePeriodAtATimeLists) {
  const std::vector<std::string> starts = {
      "DTSTART;TZID=Europe/Berlin:20241230T023000",     // spring-forward hour, a week before a year end
      "DTSTART;TZID=America/New_York:20250309T013000",  // the day of the change, doubled in November
      "DTSTART;TZID=Australia/Sydney:20231231T230000",  // last hour of a year, DST in January
      "DTSTART:20240228T120000Z",                       // leap day ahead
  };
  const std::vector<std::pair<std::string, int>> rules = {
      {"FREQ=DAILY", 1},
      {"FREQ=DAILY;INTERVAL=3", 1},
      {"FREQ=DAILY;INTERVAL=7;COUNT=60", 1},
      {"FREQ=DAILY;COUNT=500", 1},
      {"FREQ=DAILY;UNTIL=20251026T003000Z", 1},
      {"FREQ=DAILY;UNTIL=20260101", 1},
      {"FREQ=DAILY;BYHOUR=1,2,3;BYMINUTE=0,30", 6},
      {"FREQ=DAILY;BYDAY=MO,FR;BYMONTH=1,3,10,11,12", 1},
      {"FREQ=DAILY;INTERVAL=400", 1},
      {"FREQ=WEEKLY", 7},
      {"FREQ=WEEKLY;BYDAY=MO,WE,FR", 7},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SU", 7},
      {"FREQ=WEEKLY;INTERVAL=5;BYDAY=SA,SU;COUNT=40", 7},
      {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=2,3", 14},
      {"FREQ=WEEKLY;BYDAY=TH;UNTIL=20251231T000000Z", 7},
      {"FREQ=WEEKLY;BYMONTH=1,12;BYDAY=WE,SA", 7},
  };
  const std::vector<std::pair<std::string, std::string>> windows = {
      {"20230101T000000", "20290101T000000"},  // every year end and change of the starts
      {"20250301T000000", "20251105T000000"},  // a window inside one year
      {"20251220T000000", "20260110T000000"},  // across a year end
  };
  for (const std::string& start : starts)
    for (const auto& [rule, positions] : rules)
      for (const auto& [after, before] : windows) {
        const Series s{start, rule, ""};
        const bool long_window = after == windows.front().first;
        expect_same_as_one_period_at_a_time(s, positions, after, before, 10000, long_window);
        // The limit cuts a batch short.
        expect_same_as_one_period_at_a_time(s, positions, after, before, 7, long_window);
      }
}

TEST(PeriodBatches, KeepDateListsAndZonesOfTheSeries) {
  const std::vector<Series> series = {
      {"DTSTART;TZID=Europe/Berlin:20250301T023000", "FREQ=DAILY",
       "EXDATE;TZID=Europe/Berlin:20250330T023000,20251026T023000\nRDATE:20250330T120000Z\n"},
      {"DTSTART;TZID=America/New_York:20241229T090000", "FREQ=WEEKLY;BYDAY=MO,WE",
       "EXDATE;TZID=America/New_York:20241230T090000,20250101T090000\nRDATE;TZID=Asia/Tokyo:20250102T090000\n"},
      {"DTSTART:20241231T235959Z", "FREQ=DAILY;COUNT=20", "EXDATE:20250101T235959Z\n"},
  };
  for (const Series& s : series) {
    expect_same_as_one_period_at_a_time(s, s.rule.find("WEEKLY") != std::string::npos ? 7 : 1, "20240101T000000",
                                        "20270101T000000", 10000);
  }
}

TEST(PeriodBatches, RunOutOfStepsWhereOnePeriodAtATimeDoes) {
  // A COUNT rule cannot jump to the window: 288 times a day from 2000 take
  // the facility's step bound (each period and each time one step) in 2018.
  // Both walks must stop after the same last instant.
  std::string minutes;
  for (int m = 0; m < 60; m += 5) minutes += (m ? "," : "") + std::to_string(m);
  const Series s{"DTSTART;TZID=Europe/Berlin:20000101T000000",
                 "FREQ=DAILY;COUNT=4000000000;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23;"
                 "BYMINUTE=" +
                     minutes,
                 ""};
  expect_same_as_one_period_at_a_time(s, 288, "20180601T000000", "20200101T000000", 100000);
  Result<OccurrenceList> list =
      list_occurrences(s.dtstart + "\nRRULE:" + s.rule, utc("20180601T000000"), utc("20200101T000000"), 100000);
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->stopped);
  ASSERT_FALSE(list->instants.empty());
  EXPECT_LT(list->instants.back(), utc("20191231T000000"));
}

}  // namespace
}  // namespace zarp::calendar
