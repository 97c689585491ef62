#include "zarp/agent/prompt/schedule_context.h"

#include "zarp/base/json.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::prompt {

namespace {

// The front end's schedule is read the way its other readers read it: a
// repeated member keeps its last value rather than voiding the context.
std::optional<Json> object_of(std::string_view text) {
  Result<Json> parsed = parse_json(text, DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

ScheduleAndStyle schedule_take_style(std::string_view schedule_json) {
  std::optional<Json> object = object_of(schedule_json);
  if (!object) return {std::string(schedule_json), {}};
  auto member = object->find("schedulingStyle");
  if (member == object->end()) return {std::string(schedule_json), {}};
  std::string style;
  if (member->is_string()) style = first_scalars(trim_unicode_space(member->get<std::string>()), kStyleLimit);
  object->erase(member);
  return {dump_json(*object), std::move(style)};
}

std::string schedule_for_model(std::string_view schedule_json) {
  std::optional<Json> object = object_of(schedule_json);
  if (!object) return std::string(schedule_json);
  bool found = false;
  for (const char* key : {"noteLibrary", "taskLibrary", "pluginContext"}) found = object->erase(key) > 0 || found;
  if (!found) return std::string(schedule_json);
  return dump_json(*object);
}

}  // namespace zarp::agent::prompt
