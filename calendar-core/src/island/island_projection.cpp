/*
 * Checks a timer snapshot and derives from it what is displayed at the given moment. JSON is read
 * into a request, project_island validates and computes, and the result is turned back into JSON.
 * While running, the remaining time comes from the deadline; otherwise the stored remaining time
 * is used.
 */
#include "zarp/calendar/island/island_projection.h"

#include <algorithm>
#include <limits>

#include "zarp/base/json_read.h"

namespace zarp::calendar {
namespace {

// a - b held at the bounds of int64 instead of overflowing.
int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // Subtraction overflows only when the signs differ, so the sign of b tells which bound was
  // passed.
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

std::string two_digits_at_least(int64_t n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? "0" + text : text;
}

std::string clock_text(int64_t remaining_ms) {
  // Rounds up, so 1500 ms shows "00:02" and the clock reaches "00:00" only at zero.
  const int64_t seconds = (remaining_ms + 999) / 1000;  // a started second counts
  return two_digits_at_least(seconds / 60) + ":" + two_digits_at_least(seconds % 60);
}

}  // namespace

// Reads names and types; ranges and status words are checked later by project_island.
Result<ProjectionRequest> projection_request_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct ProjectionRequest"));
  ProjectionRequest request;
  request.now_ms = ZARP_TRY(get_i64(value, "nowMs"));
  request.deadline = ZARP_TRY(get_optional<int64_t>(value, "deadline"));
  request.remaining_ms = ZARP_TRY(get_i64(value, "remainingMs"));
  request.duration_ms = ZARP_TRY(get_i64(value, "durationMs"));
  request.status = ZARP_TRY(get_string(value, "status"));
  request.break_mode = ZARP_TRY(get_or<bool>(value, "breakMode", false));
  request.meeting_start_ms = ZARP_TRY(get_optional<int64_t>(value, "meetingStartMs"));
  return request;
}

Result<IslandProjection> project_island(const ProjectionRequest& request) {
  const bool running = request.status == "running";
  const bool known_status = running || request.status == "idle" || request.status == "paused";
  // A duration of at least 1 keeps the division below defined. The stored remaining time is
  // checked even while running, when it is not used.
  if (request.remaining_ms < 0 || request.remaining_ms > kIslandTimerMaxMs || request.duration_ms < 1 ||
      request.duration_ms > kIslandTimerMaxMs || !known_status || (running && !request.deadline))
    return fail(std::string(errors::kInvalidIslandTimer));

  IslandProjection out;
  if (running) {
    const int64_t left = saturating_sub(*request.deadline, request.now_ms);
    // A passed deadline gives zero, and one too far ahead is held at the duration, which keeps the
    // progress from going negative.
    out.remaining_ms = left < 0 ? 0 : std::min(left, request.duration_ms);
    if (out.remaining_ms == 0) out.phase = "complete";
    else out.phase = request.break_mode ? "rest" : "focus";
  } else {
    out.remaining_ms = std::min(request.remaining_ms, request.duration_ms);
    out.phase = request.status == "idle" ? "ready" : "interrupted";
  }
  const double progress = 1.0 - static_cast<double>(out.remaining_ms) / static_cast<double>(request.duration_ms);
  out.progress = std::clamp(progress, 0.0, 1.0);
  out.clock = clock_text(out.remaining_ms);
  if (request.meeting_start_ms) {
    out.meeting_in_ms = saturating_sub(*request.meeting_start_ms, request.now_ms);
    // A meeting that has begun has a negative distance and so is not soon.
    out.meeting_soon = *out.meeting_in_ms >= 0 && *out.meeting_in_ms <= kMeetingSoonMs;
  }
  return out;
}

Json island_projection_json(const IslandProjection& projection) {
  return Json{{"phase", projection.phase},
              {"remainingMs", projection.remaining_ms},
              {"progress", projection.progress},
              {"clock", projection.clock},
              {"meetingInMs", projection.meeting_in_ms ? Json(*projection.meeting_in_ms) : Json(nullptr)},
              {"meetingSoon", projection.meeting_soon}};
}

}  // namespace zarp::calendar
