/*
 * Turns a span of day offsets from a start date into the office's working dates as text, leaving
 * out weekends, the closure and days past the limit, and tells whether a timed block falls on such
 * a date.
 */
#include "zarp/calendar/planner/planner_dates.h"

namespace zarp::calendar {
namespace {

// Days the office is closed whatever the weekday; compared as texts.
constexpr std::string_view kClosureFirst = "2026-10-01";
constexpr std::string_view kClosureLast = "2026-10-07";

}  // namespace

std::vector<std::string> planner_work_days(date::year_month_day start, date::year_month_day limit, int64_t first_offset,
                                           int64_t last_offset) {
  std::vector<std::string> days;
  const date::sys_days start_day{start};
  const date::sys_days limit_day{limit};
  for (int64_t k = first_offset; k <= last_offset; ++k) {
    const date::sys_days day = start_day + date::days{k};
    if (day > limit_day) continue;
    const date::weekday wd{day};
    if (wd == date::Saturday || wd == date::Sunday) continue;
    std::string text = date::format("%Y-%m-%d", day);
    // Zero-padded year-month-day texts sort in calendar order, and both ends belong to the
    // closure: 2026-10-07 is dropped, 2026-10-08 kept.
    if (text >= kClosureFirst && text <= kClosureLast) continue;
    days.push_back(std::move(text));
  }
  return days;
}

bool planner_timed_block_on(const PlannerBlock& block, std::string_view day) {
  return !block.all_day && block.date == day;
}

}  // namespace zarp::calendar
