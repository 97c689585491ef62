// The local day planner's request and response records and their JSON forms.
// The planner has no clock, storage or network: everything it uses arrives in
// one Request, and its whole answer is one PlanResponse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar::planner {

namespace errors {
inline constexpr std::string_view kUnsupportedRequest = "Unsupported or oversized planner request";
inline constexpr std::string_view kInvalidCivilDate = "Invalid civil date";
inline constexpr std::string_view kRangeExceeded = "Planning range exceeds supported dates";
inline constexpr std::string_view kTextTooLarge = "Planner text payload is too large";
inline constexpr std::string_view kInvalidBusyInterval = "Invalid busy interval";
inline constexpr std::string_view kInvalidTaskDuration = "Invalid task duration";
// Our own: a plan whose blocks and notes would exceed kMaxAnswerBytes.
inline constexpr std::string_view kAnswerTooLarge = "Planner response is too large";
}  // namespace errors

inline constexpr uint32_t kSchemaVersion = 1;
inline constexpr size_t kMaxMessageBytes = 32'768;
inline constexpr size_t kMaxBlocks = 10'000;
inline constexpr size_t kMaxTasks = 10'000;
inline constexpr size_t kMaxProjects = 1'000;
inline constexpr size_t kMaxTextBytes = 4'194'304;
inline constexpr double kMaxTaskHours = 10'000;
// The bounds of the planning work and of its answer, beyond the request's own
// limits: the pieces that a message's segments are cut into (a segment of the
// longest duration makes 6,667; more are refused with kUnsupportedRequest),
// and the answer's size, about the length of its JSON text (a plan that
// would grow past it fails with kAnswerTooLarge).
inline constexpr size_t kMaxPlanPieces = 10'000;
inline constexpr size_t kMaxAnswerBytes = 16 * 1024 * 1024;

// A block of the calendar (busy time in a request, a proposal in a response).
// Times are minutes after the local midnight of its own date; the block
// covers [start_min, end_min).
struct Block {
  std::string title;
  std::string date;  // civil date "YYYY-MM-DD"
  int32_t start_min = 0;
  int32_t end_min = 0;
  bool all_day = false;                 // never busy time
  std::optional<std::string> category;  // "focus", "meeting", "life" or "admin" in proposals
  std::optional<std::string> project_id;
  std::optional<std::string> task_id;
};

struct Task {
  std::string id;
  std::string title;
  std::string status;  // only "unscheduled" is ever planned
  double hours = 0;    // estimated effort
  std::optional<std::string> project_id;
};

struct Project {
  std::string id;
  std::string name;
};

// Texts from which the planner makes the titles of the blocks it generates.
struct TitleLabels {
  std::string workout;
  std::string share;
  std::string timebox;
  std::string part;     // "{index}" and "{title}" are filled in
  std::string wrap_up;  // "{title}" is filled in
};

struct Request {
  uint32_t schema_version = 0;
  std::string message;  // the user's planning wish
  std::string today;    // the user's local date
  std::vector<Block> blocks;
  std::vector<Task> tasks;
  std::vector<Project> projects;
  std::optional<std::string> project_id;  // the project in focus
  TitleLabels labels;
};

struct PlanNote {
  std::string kind;  // "overLimit", "noRoom" or "segmentUnplaced"
  std::string title;
  double hours = 0;
};

struct PlanResponse {
  uint32_t schema_version = kSchemaVersion;
  std::string outcome;  // "planned", "noSlot" or "noWorkdays"
  bool next_week = false;
  std::vector<Block> blocks;  // in placement order
  std::vector<PlanNote> notes;
  double total_hours = 0;  // to one decimal
  std::optional<std::string> project_name;
};

// Unknown keys are skipped; a repeated known key, a missing required member,
// a wrong type, an integer out of range or a fraction where an integer is
// expected refuses the whole request.
Result<Request> request_from_json(const Json& value);
// Compact member order of the records; optional block members only when set,
// `allDay` only when true, `projectName` null when absent.
Json plan_response_json(const PlanResponse& response);

// "YYYY-MM-DD" naming a real day of years 1 to 9999, written exactly so.
Status parse_civil_date(std::string_view text);

}  // namespace zarp::calendar::planner
