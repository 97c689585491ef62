// What the island shows of its focus timer at one moment: the phase word,
// the remaining time, the elapsed share, a clock text and whether a meeting is
// about to start. Pure: the caller passes the current time. All times are
// milliseconds; instants count from 1970-01-01 UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kInvalidIslandTimer = "Invalid island timer snapshot";
}

inline constexpr int64_t kIslandTimerMaxMs = 10'800'000;  // three hours
inline constexpr int64_t kMeetingSoonMs = 300'000;        // five minutes

struct ProjectionRequest {
  int64_t now_ms = 0;
  std::optional<int64_t> deadline;  // needed while running
  int64_t remaining_ms = 0;         // kept while not running
  int64_t duration_ms = 0;
  std::string status;  // "idle", "running" or "paused", exactly
  bool break_mode = false;
  std::optional<int64_t> meeting_start_ms;
};

struct IslandProjection {
  std::string phase;  // "ready", "interrupted", "complete", "focus" or "rest"
  int64_t remaining_ms = 0;
  double progress = 0;  // 0.0 to 1.0
  std::string clock;    // "mm:ss", minutes not wrapped into hours
  std::optional<int64_t> meeting_in_ms;
  bool meeting_soon = false;
};

Result<ProjectionRequest> projection_request_from_json(const Json& value);
Result<IslandProjection> project_island(const ProjectionRequest& request);
Json island_projection_json(const IslandProjection& projection);

}  // namespace zarp::calendar
