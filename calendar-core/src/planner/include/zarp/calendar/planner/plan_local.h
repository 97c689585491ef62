// The local day planner: reads a planning wish written in everyday Chinese
// with a fixed vocabulary, works out the planning days (the working days left
// in this week, or next week's), and places blocks in three passes (daily
// exercise, unscheduled tasks, the wish's own segments) with one first-fit
// slot search around the time already taken. Deterministic: the same request
// always gives the same answer.
#pragma once

#include "zarp/calendar/planner/planner_request.h"

namespace zarp::calendar::planner {

// The checks of the request (the texts of errors::), then the plan. What
// finds no room becomes a note, never a failure; a plan beyond the bounds of
// kMaxPlanPieces and kMaxAnswerBytes is refused.
Result<PlanResponse> plan_local(const Request& request);

}  // namespace zarp::calendar::planner
