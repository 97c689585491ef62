#include "zarp/calendar/planner/planner_request.h"

#include <date/date.h>

#include "zarp/base/json_read.h"

namespace zarp::calendar::planner {
namespace {

Result<Block> block_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct Block"));
  Block block;
  block.title = ZARP_TRY(get_string(value, "title"));
  block.date = ZARP_TRY(get_string(value, "date"));
  block.start_min = ZARP_TRY(get_i32(value, "startMin"));
  block.end_min = ZARP_TRY(get_i32(value, "endMin"));
  block.all_day = ZARP_TRY(get_or<bool>(value, "allDay", false));
  block.category = ZARP_TRY(get_optional<std::string>(value, "category"));
  block.project_id = ZARP_TRY(get_optional<std::string>(value, "projectId"));
  block.task_id = ZARP_TRY(get_optional<std::string>(value, "taskId"));
  return block;
}

Result<Task> task_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct Task"));
  Task task;
  task.id = ZARP_TRY(get_string(value, "id"));
  task.title = ZARP_TRY(get_string(value, "title"));
  task.status = ZARP_TRY(get_string(value, "status"));
  task.hours = ZARP_TRY(get_f64(value, "hours"));
  task.project_id = ZARP_TRY(get_optional<std::string>(value, "projectId"));
  return task;
}

Result<Project> project_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct Project"));
  // One member at a time: leaving a braced initializer from inside ZARP_TRY
  // skips the destruction of the members already built.
  Project project;
  project.id = ZARP_TRY(get_string(value, "id"));
  project.name = ZARP_TRY(get_string(value, "name"));
  return project;
}

Result<TitleLabels> labels_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct TitleLabels"));
  TitleLabels labels;
  labels.workout = ZARP_TRY(get_string(value, "workout"));
  labels.share = ZARP_TRY(get_string(value, "share"));
  labels.timebox = ZARP_TRY(get_string(value, "timebox"));
  labels.part = ZARP_TRY(get_string(value, "part"));
  labels.wrap_up = ZARP_TRY(get_string(value, "wrapUp"));
  return labels;
}

Json block_json(const Block& block) {
  Json out{{"title", block.title}, {"date", block.date}, {"startMin", block.start_min}, {"endMin", block.end_min}};
  if (block.all_day) out["allDay"] = true;
  if (block.category) out["category"] = *block.category;
  if (block.project_id) out["projectId"] = *block.project_id;
  if (block.task_id) out["taskId"] = *block.task_id;
  return out;
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Result<Request> request_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct Request"));
  Request request;
  request.schema_version = ZARP_TRY(get_u32(value, "schemaVersion"));
  request.message = ZARP_TRY(get_string(value, "message"));
  request.today = ZARP_TRY(get_string(value, "today"));
  request.blocks = ZARP_TRY(get_list<Block>(value, "blocks", block_from_json));
  request.tasks = ZARP_TRY(get_list<Task>(value, "tasks", task_from_json));
  request.projects = ZARP_TRY(get_list<Project>(value, "projects", project_from_json));
  request.project_id = ZARP_TRY(get_optional<std::string>(value, "projectId"));
  const Json* labels = ZARP_TRY(find_record_member(value, "labels"));
  if (labels == nullptr) return fail(missing_field_text("labels"));
  request.labels = ZARP_TRY(labels_from_json(*labels));
  return request;
}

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
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return refuse();
  const std::string_view y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (!is_digits(y) || !is_digits(m) || !is_digits(d)) return refuse();
  const int year = std::stoi(std::string(y));
  const date::year_month_day day{date::year{year}, date::month{static_cast<unsigned>(std::stoi(std::string(m)))},
                                 date::day{static_cast<unsigned>(std::stoi(std::string(d)))}};
  if (year < 1 || !day.ok()) return refuse();
  return ok();
}

}  // namespace zarp::calendar::planner
