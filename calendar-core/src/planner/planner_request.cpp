/*
 * Reads a planner request from JSON and writes the planner's response back as JSON. Tables pair a
 * JSON key with a struct field and say whether the key may be absent; the request's table calls
 * the readers for blocks, tasks, projects and labels, so one call reads the whole tree. Dates pass
 * through the tables as plain text, and parse_civil_date checks their form and value as a separate
 * step.
 */
#include "zarp/calendar/planner/planner_request.h"

#include <date/date.h>

#include <array>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::calendar::planner {
namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_with;

// The planner's records are JSON objects: the array form that the member
// tables also read is refused, with the record's name.
template <typename Record, size_t N>
Result<Record> read_object(const Json& value, std::string_view name, const std::array<Member<Record>, N>& members) {
  // This check has to run before read_record, which would take an array as well. The name goes
  // into the refusal, as in "expected struct Project" for a project written as ["p","n"].
  ZARP_TRY_STATUS(expect_object(value, "struct " + std::string(name)));
  return records::read_record(value, name, members);
}

// A block may leave out allDay, category, projectId and taskId. The minutes count from midnight
// and are read as 32-bit integers; their range is not checked here.
constexpr std::array<Member<Block>, 8> kBlockMembers{{
    {"title", Presence::required, read_field<&Block::title>},
    {"date", Presence::required, read_field<&Block::date>},
    {"startMin", Presence::required, read_field<&Block::start_min>},
    {"endMin", Presence::required, read_field<&Block::end_min>},
    {"allDay", Presence::defaulted, read_field<&Block::all_day>},
    {"category", Presence::optional, read_field<&Block::category>},
    {"projectId", Presence::optional, read_field<&Block::project_id>},
    {"taskId", Presence::optional, read_field<&Block::task_id>},
}};

// hours is a floating-point field, so the integer 2 reads as 2.0, while the text "2" is refused.
constexpr std::array<Member<Task>, 5> kTaskMembers{{
    {"id", Presence::required, read_field<&Task::id>},
    {"title", Presence::required, read_field<&Task::title>},
    {"status", Presence::required, read_field<&Task::status>},
    {"hours", Presence::required, read_field<&Task::hours>},
    {"projectId", Presence::optional, read_field<&Task::project_id>},
}};

constexpr std::array<Member<Project>, 2> kProjectMembers{{
    {"id", Presence::required, read_field<&Project::id>},
    {"name", Presence::required, read_field<&Project::name>},
}};

// The planner needs the full set of labels to name its blocks, so a missing or null label refuses
// the request.
constexpr std::array<Member<TitleLabels>, 5> kLabelMembers{{
    {"workout", Presence::required, read_field<&TitleLabels::workout>},
    {"share", Presence::required, read_field<&TitleLabels::share>},
    {"timebox", Presence::required, read_field<&TitleLabels::timebox>},
    {"part", Presence::required, read_field<&TitleLabels::part>},
    {"wrapUp", Presence::required, read_field<&TitleLabels::wrap_up>},
}};

Result<Block> block_from_json(const Json& value) { return read_object(value, "Block", kBlockMembers); }
Result<Task> task_from_json(const Json& value) { return read_object(value, "Task", kTaskMembers); }
Result<Project> project_from_json(const Json& value) { return read_object(value, "Project", kProjectMembers); }
Result<TitleLabels> labels_from_json(const Json& value) { return read_object(value, "TitleLabels", kLabelMembers); }

// The element readers are template arguments of this table, so they must be declared above it. An
// optional projectId reads null as no project.
constexpr std::array<Member<Request>, 8> kRequestMembers{{
    {"schemaVersion", Presence::required, read_field<&Request::schema_version>},
    {"message", Presence::required, read_field<&Request::message>},
    {"today", Presence::required, read_field<&Request::today>},
    {"blocks", Presence::required, read_with<&Request::blocks, records::read_list<Block, &block_from_json>>},
    {"tasks", Presence::required, read_with<&Request::tasks, records::read_list<Task, &task_from_json>>},
    {"projects", Presence::required, read_with<&Request::projects, records::read_list<Project, &project_from_json>>},
    {"projectId", Presence::optional, read_field<&Request::project_id>},
    {"labels", Presence::required, read_with<&Request::labels, &labels_from_json>},
}};

// Absent values are left out and not written as null, and allDay appears just when true. This
// matches what kBlockMembers accepts, so a written block can be read back as part of a later
// request.
Json block_json(const Block& block) {
  Json out{{"title", block.title}, {"date", block.date}, {"startMin", block.start_min}, {"endMin", block.end_min}};
  if (block.all_day) out["allDay"] = true;
  if (block.category) out["category"] = *block.category;
  if (block.project_id) out["projectId"] = *block.project_id;
  if (block.task_id) out["taskId"] = *block.task_id;
  return out;
}

// Stricter than std::stoi, which would also take "+9" or " 9" and throws on text without a number.
bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Result<Request> request_from_json(const Json& value) { return read_object(value, "Request", kRequestMembers); }

// Unlike the optional members of a block, projectName is written even when there is none, as null,
// so the response has the same keys whatever the outcome.
Json plan_response_json(const PlanResponse& response) {
  Json blocks = Json::array();
  for (const auto& block : response.blocks) blocks.push_back(block_json(block));
  Json notes = Json::array();
  for (const auto& note : response.notes)
    notes.push_back(Json{{"kind", note.kind}, {"title", note.title}, {"hours", note.hours}});
  return Json{{"schemaVersion", response.schema_version},
              {"outcome", response.outcome},
              {"nextWeek", response.next_week},
              {"blocks", std::move(blocks)},
              {"notes", std::move(notes)},
              {"totalHours", response.total_hours},
              {"projectName", response.project_name ? Json(*response.project_name) : Json(nullptr)}};
}

Status parse_civil_date(std::string_view text) {
  const auto refuse = [] { return fail(std::string(errors::kInvalidCivilDate)); };
  // The length is tested first, so that the two separator positions exist. It also refuses
  // unpadded dates such as 2026-3-9 and five-digit years.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return refuse();
  const std::string_view y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  // Digits must be confirmed before the conversions below; with at most four of them, std::stoi
  // can neither throw nor overflow.
  if (!is_digits(y) || !is_digits(m) || !is_digits(d)) return refuse();
  const int year = std::stoi(std::string(y));
  const date::year_month_day day{date::year{year}, date::month{static_cast<unsigned>(std::stoi(std::string(m)))},
                                 date::day{static_cast<unsigned>(std::stoi(std::string(d)))}};
  // day.ok() refuses dates the calendar lacks, such as 2026-02-30, but accepts year 0, hence the
  // separate test on the year.
  if (year < 1 || !day.ok()) return refuse();
  return ok();
}

}  // namespace zarp::calendar::planner
