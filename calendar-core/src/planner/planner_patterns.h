// The planner's fixed vocabulary: fourteen patterns compiled once per process
// on first use and then shared, read-only, by every call.
#pragma once

#include "zarp/calendar/text/regex.h"

namespace zarp::calendar::planner {

struct PlannerPatterns {
  Regex duration;  // a decimal number of hours: group 1
  Regex cap;       // "最多 N 小时": group 1
  Regex daily;
  Regex exercise;
  Regex task_intent;
  Regex task_segment;
  Regex quoted_title;  // group 1: the quoted text
  Regex filler;
  Regex punctuation;
  Regex white_space;
  Regex separator;
  Regex meeting;
  Regex life;
  Regex admin;
};

// The pattern set; a pattern that does not compile is a broken build and
// throws std::logic_error("constant planner regex").
const PlannerPatterns& planner_patterns();

}  // namespace zarp::calendar::planner
