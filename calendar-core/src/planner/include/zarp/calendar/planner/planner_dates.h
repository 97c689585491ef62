// Date helpers of the local day planner: the work days of a planning week and
// the timed blocks of one day.
#pragma once
#include <date/date.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::calendar {

// The days start + first .. start + last (both included) that are on or before
// `limit`, not on a weekend and not in the fixed closure window 2026-10-01 to
// 2026-10-07, as "YYYY-MM-DD" texts in offset order.
std::vector<std::string> planner_work_days(date::year_month_day start, date::year_month_day limit, int64_t first_offset,
                                           int64_t last_offset);

// The members of a planner request block that decide whether it is busy time.
struct PlannerBlock {
  std::string date;
  bool all_day = false;
  int64_t start_min = 0;
  int64_t end_min = 0;
};

// True when the block is a timed block of exactly this day text (no parsing:
// a date with a time part is another text).
bool planner_timed_block_on(const PlannerBlock& block, std::string_view day);

}  // namespace zarp::calendar
