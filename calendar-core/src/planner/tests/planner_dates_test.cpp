/*
 * Runs two planner date functions through tables of inputs and expected results. The first table
 * pins which dates planner_work_days returns for a start, a limit and a range of day offsets; the
 * second pins when planner_timed_block_on accepts a block for a day. Rows share no state, so a row
 * can be added or moved freely.
 */
#include "zarp/calendar/planner/planner_dates.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

using date::day;
using date::month;
using date::year;
using Days = std::vector<std::string>;

date::year_month_day ymd(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

struct WorkDaysCase {
  const char* name;
  date::year_month_day start;
  // Inclusive: a limit of 2026-06-05 still yields that date, while offsets that land after it
  // yield nothing.
  date::year_month_day limit;
  // Day offsets from start, both ends included, so -2 to 0 from 2026-06-03 gives June 1, 2 and 3.
  int64_t first;
  int64_t last;
  Days expected;
};

TEST(PlannerWorkDays, Table) {
  const std::vector<WorkDaysCase> cases = {
      {"monday to friday",
       ymd(2026, 6, 1),
       ymd(2026, 6, 5),
       0,
       6,
       {"2026-06-01", "2026-06-02", "2026-06-03", "2026-06-04", "2026-06-05"}},
      {"limit before start", ymd(2026, 6, 3), ymd(2026, 6, 2), 0, 6, {}},
      {"closure window and weekend",
       ymd(2026, 9, 28),
       ymd(2026, 10, 9),
       0,
       6,
       {"2026-09-28", "2026-09-29", "2026-09-30"}},
      {"limit mid-week stops the later offsets",
       ymd(2026, 6, 1),
       ymd(2026, 6, 3),
       0,
       6,
       {"2026-06-01", "2026-06-02", "2026-06-03"}},
      {"window ends on 2026-10-07 inclusive", ymd(2026, 10, 5), ymd(2026, 10, 9), 0, 4, {"2026-10-08", "2026-10-09"}},
      {"same dates a year later are work days", ymd(2027, 10, 1), ymd(2027, 10, 1), 0, 0, {"2027-10-01"}},
      {"negative offsets reach back",
       ymd(2026, 6, 3),
       ymd(2026, 6, 30),
       -2,
       0,
       {"2026-06-01", "2026-06-02", "2026-06-03"}},
      {"first after last gives nothing", ymd(2026, 6, 1), ymd(2026, 6, 5), 3, 2, {}},
      {"month end and leap day", ymd(2028, 2, 28), ymd(2028, 3, 1), 0, 2, {"2028-02-28", "2028-02-29", "2028-03-01"}},
      {"weekend start only", ymd(2026, 6, 6), ymd(2026, 6, 7), 0, 1, {}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since every row reaches the same EXPECT_EQ.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(planner_work_days(c.start, c.limit, c.first, c.last), c.expected);
  }
}

// The date must equal the day as whole text: "2026-06-01T09:00" does not match "2026-06-01", yet
// an empty date matches an empty day.
TEST(PlannerTimedBlockOn, MatchesOnlyTimedBlocksOfTheExactDay) {
  struct Case {
    PlannerBlock block;
    const char* day;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{"2026-06-01", false, 540, 600}, "2026-06-01", true},
      {{"2026-06-01", true, 0, 1440}, "2026-06-01", false},
      {{"2026-06-01T09:00", false, 540, 600}, "2026-06-01", false},
      {{"2026-06-02", false, 540, 600}, "2026-06-01", false},
      {{"", false, 0, 0}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block.date + " / " + c.day);
    EXPECT_EQ(planner_timed_block_on(c.block, c.day), c.expected);
  }
}

}  // namespace
}  // namespace zarp::calendar
