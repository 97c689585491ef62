/*
 * Checks the timer projection from JSON text to JSON text, the way a caller would use it. Small
 * builders write the request, project() runs reading, projection and output in turn, and a prefix
 * in its answer tells at which stage a request was refused. The tables compare these answers at
 * the edges of the allowed ranges. One test fills the request struct directly to reach the limits
 * of int64.
 */
#include "zarp/calendar/island/island_projection.h"

#include <gtest/gtest.h>

#include "zarp/base/json_read.h"

namespace zarp::calendar {
namespace {

// A fixed moment keeps the answers independent of the real clock, since the projection takes the
// current time from the request.
constexpr int64_t kNow = 1'770'000'000'000;

// The answer text, "check: <text>" for a refused snapshot, "read: ..." for a
// request that does not read.
std::string project(const std::string& request) {
  auto read = read_json_text<ProjectionRequest>(request, projection_request_from_json, ReadFailurePosition::none);
  if (!read.ok()) return "read: " + read.error();
  auto projection = project_island(*read);
  return projection.ok() ? dump_json(island_projection_json(*projection)) : "check: " + projection.error();
}

// Sends remainingMs as 0, so a non-zero remaining time in the answer must have come from the
// deadline.
std::string running(int64_t deadline_offset, int64_t duration, bool break_mode = false) {
  return R"({"nowMs":)" + std::to_string(kNow) + R"(,"deadline":)" + std::to_string(kNow + deadline_offset) +
         R"(,"remainingMs":0,"durationMs":)" + std::to_string(duration) + R"(,"status":"running","breakMode":)" +
         (break_mode ? "true" : "false") + "}";
}

// Writes no deadline of its own. The extra text goes in just before the closing brace and so has
// to begin with a comma.
std::string stopped(const char* status, int64_t remaining, int64_t duration, const char* extra = "") {
  return R"({"nowMs":)" + std::to_string(kNow) + R"(,"remainingMs":)" + std::to_string(remaining) +
         R"(,"durationMs":)" + std::to_string(duration) + R"(,"status":")" + status + "\"" + extra + "}";
}

std::string meeting(int64_t offset) {
  // The pointer from c_str() belongs to a temporary string that lives until the whole expression
  // ends, by which time stopped() has built its result.
  return stopped("idle", 0, 60'000, (R"(,"meetingStartMs":)" + std::to_string(kNow + offset)).c_str());
}

TEST(IslandProjection, PhasesAroundTheirChanges) {
  struct Case {
    std::string request;
    const char* answer;
  };
  // The whole answer text is compared, so key order and the spelling of numbers count too. In the
  // first case 1500 of 60000 ms remain: progress is 1 - 0.025 = 0.975, and the clock rounds 1.5
  // seconds up to "00:02". With 59001 ms left the clock likewise rounds up to a full minute,
  // "01:00", although the progress is already above zero.
  const Case cases[] = {
      {running(1'500, 60'000),
       R"({"phase":"focus","remainingMs":1500,"progress":0.975,"clock":"00:02","meetingInMs":null,"meetingSoon":false})"},
      // The last millisecond is still focus; at the deadline and after it the timer is complete.
      {running(1, 60'000),
       R"({"phase":"focus","remainingMs":1,"progress":0.9999833333333333,"clock":"00:01","meetingInMs":null,"meetingSoon":false})"},
      {running(0, 60'000),
       R"({"phase":"complete","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":null,"meetingSoon":false})"},
      {running(-5'000, 60'000),
       R"({"phase":"complete","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":null,"meetingSoon":false})"},
      // A deadline beyond the duration is held at the duration.
      {running(90'000, 60'000),
       R"({"phase":"focus","remainingMs":60000,"progress":0.0,"clock":"01:00","meetingInMs":null,"meetingSoon":false})"},
      {running(30'000, 60'000, true),
       R"({"phase":"rest","remainingMs":30000,"progress":0.5,"clock":"00:30","meetingInMs":null,"meetingSoon":false})"},
      {running(0, 60'000, true),
       R"({"phase":"complete","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":null,"meetingSoon":false})"},
      // Idle and paused ignore the break flag and the deadline.
      {stopped("paused", 90'000, 60'000, R"(,"breakMode":true)"),
       R"({"phase":"interrupted","remainingMs":60000,"progress":0.0,"clock":"01:00","meetingInMs":null,"meetingSoon":false})"},
      {stopped("idle", 0, 60'000),
       R"({"phase":"ready","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":null,"meetingSoon":false})"},
      {stopped("idle", 59'001, 60'000, R"(,"deadline":null)"),
       R"({"phase":"ready","remainingMs":59001,"progress":0.016650000000000054,"clock":"01:00","meetingInMs":null,"meetingSoon":false})"},
      {stopped("paused", 10'800'000, 10'800'000),
       R"({"phase":"interrupted","remainingMs":10800000,"progress":0.0,"clock":"180:00","meetingInMs":null,"meetingSoon":false})"},
      // Meetings: five minutes ahead is soon, a millisecond more is not, a started one is not.
      {meeting(300'000),
       R"({"phase":"ready","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":300000,"meetingSoon":true})"},
      {meeting(300'001),
       R"({"phase":"ready","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":300001,"meetingSoon":false})"},
      {meeting(0),
       R"({"phase":"ready","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":0,"meetingSoon":true})"},
      {meeting(-1),
       R"({"phase":"ready","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":-1,"meetingSoon":false})"},
      {stopped("idle", 0, 60'000, R"(,"meetingStartMs":null)"),
       R"({"phase":"ready","remainingMs":0,"progress":1.0,"clock":"00:00","meetingInMs":null,"meetingSoon":false})"},
  };
  // The request is printed on a mismatch to show which row failed.
  for (const auto& c : cases) EXPECT_EQ(project(c.request), c.answer) << c.request;
}

TEST(IslandProjection, RefusedSnapshots) {
  const std::string refused = "check: Invalid island timer snapshot";
  struct Case {
    std::string request;
    std::string answer;
  };
  // The numeric rows sit one step outside the limits: a duration of 0 or 10800001, and a remaining
  // time of -1 or 10800001. "Running" shows that the status is matched with its exact case.
  const Case cases[] = {
      {stopped("idle", 0, 0), refused},
      {stopped("idle", 0, 10'800'001), refused},
      {stopped("idle", -1, 60'000), refused},
      {stopped("idle", 10'800'001, 60'000), refused},
      {stopped("Running", 0, 60'000), refused},
      {stopped("stopped", 0, 60'000), refused},
      {stopped("running", 0, 60'000), refused},  // running needs a deadline
      {stopped("running", 0, 60'000, R"(,"deadline":null)"), refused},
      // Reading: integers only, and a default member refuses null.
      {R"({"nowMs":1.5,"remainingMs":0,"durationMs":1,"status":"idle"})", "read: "},
      {stopped("idle", 0, 60'000, R"(,"breakMode":null)"), "read: "},
  };
  // Compares just as many characters as the expected text has. For the "read: " rows this checks
  // that reading failed without fixing the wording of the error.
  for (const auto& c : cases) EXPECT_EQ(project(c.request).substr(0, c.answer.size()), c.answer) << c.request;
}

// The distance from the smallest to the largest int64 does not fit in an int64, so the subtraction
// has to stop at the maximum. The remaining time is then cut to the duration of 60000, while the
// meeting distance stays at the maximum and is far beyond the five-minute limit.
TEST(IslandProjection, InstantsFarApartSaturate) {
  ProjectionRequest request;
  request.now_ms = std::numeric_limits<int64_t>::min();
  request.deadline = std::numeric_limits<int64_t>::max();
  request.duration_ms = 60'000;
  request.status = "running";
  request.meeting_start_ms = std::numeric_limits<int64_t>::max();
  // The result is dereferenced without a check, so this test relies on the request being valid: a
  // known status, a deadline and a duration in range.
  auto projection = *project_island(request);
  EXPECT_EQ(projection.remaining_ms, 60'000);
  EXPECT_EQ(projection.meeting_in_ms, std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(projection.meeting_soon);
}

}  // namespace
}  // namespace zarp::calendar
