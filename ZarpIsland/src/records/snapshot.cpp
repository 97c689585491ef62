#include "records/snapshot.h"

#include "zarp/base/json.h"
#include "zarp/base/json_read.h"

namespace zarp::native_island {

namespace {

using Strings = std::vector<std::string>;

Result<Strings> read_strings(const Json& list) { return read_list<std::string>(list, json_as<std::string>); }

Result<std::optional<Strings>> optional_strings(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || member->is_null()) return std::optional<Strings>{};
  return std::optional<Strings>(ZARP_TRY(read_strings(*member)));
}

// An optional nested record: absent or null is none, anything else must read.
template <typename T, typename Read>
Result<std::optional<T>> optional_record(const Json& object, std::string_view key, Read read) {
  const Json* member = find_member(object, key);
  if (member == nullptr || member->is_null()) return std::optional<T>{};
  return std::optional<T>(ZARP_TRY(read(*member)));
}

template <typename T, typename Read>
Result<std::optional<std::vector<T>>> optional_list(const Json& object, std::string_view key, Read read) {
  const Json* member = find_member(object, key);
  if (member == nullptr || member->is_null()) return std::optional<std::vector<T>>{};
  return std::optional<std::vector<T>>(ZARP_TRY(read_list<T>(*member, read)));
}

Result<IslandTarget> read_target(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandTarget"));
  return IslandTarget{ZARP_TRY(get_optional<std::string>(v, "taskId"))};
}

Result<JournalLink> read_link(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct JournalLink"));
  JournalLink link;
  link.start = ZARP_TRY(get_i64(v, "start"));
  link.end = ZARP_TRY(get_i64(v, "end"));
  link.targetId = ZARP_TRY(get_string(v, "targetId"));
  return link;
}

Result<IslandTask> read_task(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandTask"));
  IslandTask t;
  t.id = ZARP_TRY(get_string(v, "id"));
  t.title = ZARP_TRY(get_string(v, "title"));
  t.projectId = ZARP_TRY(get_string(v, "projectId"));
  t.project = ZARP_TRY(get_string(v, "project"));
  t.priority = ZARP_TRY(get_i64(v, "priority"));
  t.estimate = ZARP_TRY(get_i64(v, "estimate"));
  t.due = ZARP_TRY(get_string(v, "due"));
  t.done = ZARP_TRY(get_bool(v, "done"));
  t.today = ZARP_TRY(get_bool(v, "today"));
  t.steps = ZARP_TRY(get_list<std::string>(v, "steps", json_as<std::string>));
  t.notes = ZARP_TRY(get_string(v, "notes"));
  t.focusMs = ZARP_TRY(get_f64(v, "focusMs"));
  t.overdue = ZARP_TRY(get_optional<bool>(v, "overdue"));
  t.stepIds = ZARP_TRY(optional_strings(v, "stepIds"));
  t.rememberedStep = ZARP_TRY(get_optional<std::string>(v, "rememberedStep"));
  return t;
}

Result<IslandNote> read_note(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandNote"));
  IslandNote n;
  n.id = ZARP_TRY(get_string(v, "id"));
  n.text = ZARP_TRY(get_string(v, "text"));
  n.at = ZARP_TRY(get_string(v, "at"));
  n.links = ZARP_TRY(optional_list<JournalLink>(v, "links", read_link));
  n.images = ZARP_TRY(optional_strings(v, "images"));
  return n;
}

Result<IslandEvent> read_event(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandEvent"));
  IslandEvent e;
  e.id = ZARP_TRY(get_string(v, "id"));
  e.title = ZARP_TRY(get_string(v, "title"));
  e.startMin = ZARP_TRY(get_f64(v, "startMin"));
  e.endMin = ZARP_TRY(get_f64(v, "endMin"));
  return e;
}

Result<IslandTimer> read_timer(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandTimer"));
  IslandTimer t;
  t.id = ZARP_TRY(get_string(v, "id"));
  t.title = ZARP_TRY(get_string(v, "title"));
  t.status = ZARP_TRY(get_string(v, "status"));
  t.mode = ZARP_TRY(get_string(v, "mode"));
  t.deadline = ZARP_TRY(get_optional<double>(v, "deadline"));
  t.remainingMs = ZARP_TRY(get_f64(v, "remainingMs"));
  t.durationMs = ZARP_TRY(get_f64(v, "durationMs"));
  t.target = ZARP_TRY(optional_record<IslandTarget>(v, "target", read_target));
  return t;
}

Result<IslandResult> read_result(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandResult"));
  IslandResult r;
  r.id = ZARP_TRY(get_optional<std::string>(v, "id"));
  r.mode = ZARP_TRY(get_string(v, "mode"));
  r.durationMs = ZARP_TRY(get_optional<double>(v, "durationMs"));
  r.endedAt = ZARP_TRY(get_optional<double>(v, "endedAt"));
  r.title = ZARP_TRY(get_optional<std::string>(v, "title"));
  r.target = ZARP_TRY(optional_record<IslandTarget>(v, "target", read_target));
  return r;
}

Result<IslandRecord> read_record(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandRecord"));
  IslandRecord r;
  r.title = ZARP_TRY(get_string(v, "title"));
  r.target = ZARP_TRY(optional_record<IslandTarget>(v, "target", read_target));
  r.durationMs = ZARP_TRY(get_f64(v, "durationMs"));
  r.id = ZARP_TRY(get_optional<std::string>(v, "id"));
  return r;
}

Result<IslandTone> read_tone(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandTone"));
  IslandTone t;
  t.green = ZARP_TRY(get_string(v, "green"));
  t.blue = ZARP_TRY(get_string(v, "blue"));
  t.purple = ZARP_TRY(get_string(v, "purple"));
  t.orange = ZARP_TRY(get_string(v, "orange"));
  t.red = ZARP_TRY(get_string(v, "red"));
  t.cyan = ZARP_TRY(get_string(v, "cyan"));
  t.info = ZARP_TRY(get_string(v, "info"));
  t.fg = ZARP_TRY(get_optional<std::string>(v, "fg"));
  t.surface = ZARP_TRY(get_optional<std::string>(v, "surface"));
  return t;
}

Result<IslandTheme> read_theme(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandTheme"));
  const Json* dark = find_member(v, "dark");
  const Json* light = find_member(v, "light");
  if (dark == nullptr) return fail(missing_field_text("dark"));
  if (light == nullptr) return fail(missing_field_text("light"));
  return IslandTheme{ZARP_TRY(read_tone(*dark)), ZARP_TRY(read_tone(*light))};
}

Result<IslandAgendaItem> read_agenda_item(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandAgendaItem"));
  IslandAgendaItem a;
  a.id = ZARP_TRY(get_string(v, "id"));
  a.title = ZARP_TRY(get_string(v, "title"));
  a.date = ZARP_TRY(get_string(v, "date"));
  a.startMin = ZARP_TRY(get_f64(v, "startMin"));
  a.endMin = ZARP_TRY(get_f64(v, "endMin"));
  a.allDay = ZARP_TRY(get_bool(v, "allDay"));
  a.color = ZARP_TRY(get_string(v, "color"));
  a.local = ZARP_TRY(get_optional<bool>(v, "local"));
  return a;
}

Result<IslandSnapshot> read_snapshot(const Json& v) {
  ZARP_TRY_STATUS(expect_object(v, "struct IslandSnapshot"));
  IslandSnapshot s;
  s.revision = ZARP_TRY(get_i64(v, "revision"));
  s.tasks = ZARP_TRY(get_list<IslandTask>(v, "tasks", read_task));
  s.notes = ZARP_TRY(get_list<IslandNote>(v, "notes", read_note));
  s.ideas = ZARP_TRY(get_list<std::string>(v, "ideas", json_as<std::string>));
  s.enabled = ZARP_TRY(get_bool(v, "enabled"));
  s.calendarGranted = ZARP_TRY(get_bool(v, "calendarGranted"));
  s.timer = ZARP_TRY(optional_record<IslandTimer>(v, "timer", read_timer));
  s.lastResult = ZARP_TRY(optional_record<IslandResult>(v, "lastResult", read_result));
  s.lastRecord = ZARP_TRY(optional_record<IslandRecord>(v, "lastRecord", read_record));
  s.rounds = ZARP_TRY(get_i64(v, "rounds"));
  s.focusMs = ZARP_TRY(get_f64(v, "focusMs"));
  s.events = ZARP_TRY(get_list<IslandEvent>(v, "events", read_event));
  s.locale = ZARP_TRY(get_optional<std::string>(v, "locale"));
  s.imageDirs = ZARP_TRY(optional_strings(v, "imageDirs"));
  s.theme = ZARP_TRY(optional_record<IslandTheme>(v, "theme", read_theme));
  s.agenda = ZARP_TRY(optional_list<IslandAgendaItem>(v, "agenda", read_agenda_item));
  return s;
}

}  // namespace

const IslandTask* IslandSnapshot::task(std::string_view id) const {
  for (const auto& t : tasks)
    if (t.id == id) return &t;
  return nullptr;
}

Result<IslandSnapshot> decode_snapshot(std::string_view text) {
  Json parsed = ZARP_TRY(parse_json(text));
  return read_snapshot(parsed);
}

Result<IslandProjection> decode_projection(std::string_view text) {
  Json v = ZARP_TRY(parse_json(text));
  ZARP_TRY_STATUS(expect_object(v, "struct IslandProjection"));
  IslandProjection p;
  p.phase = ZARP_TRY(get_string(v, "phase"));
  p.remainingMs = ZARP_TRY(get_f64(v, "remainingMs"));
  p.progress = ZARP_TRY(get_f64(v, "progress"));
  p.clock = ZARP_TRY(get_string(v, "clock"));
  p.meetingSoon = ZARP_TRY(get_bool(v, "meetingSoon"));
  return p;
}

Result<IslandTabTipState> decode_tab_tip_state(std::string_view text) {
  Json v = ZARP_TRY(parse_json(text));
  ZARP_TRY_STATUS(expect_object(v, "struct IslandTabTipState"));
  IslandTabTipState s;
  s.clicks = ZARP_TRY(get_i64(v, "clicks"));
  s.shown = ZARP_TRY(get_i64(v, "shown"));
  s.learned = ZARP_TRY(get_bool(v, "learned"));
  return s;
}

std::string encode_tab_tip_state(const IslandTabTipState& state) {
  return dump_json(Json{{"clicks", state.clicks}, {"shown", state.shown}, {"learned", state.learned}});
}

}  // namespace zarp::native_island
