// The single app_state row: the settings and view state of the document.
#include <algorithm>
#include <array>
#include <cstdint>

#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {

using sqlite::Value;

namespace {

// Empty text takes the fallback too, since text_field reports it as missing.
Value text_or(const Json& state, std::string_view key, const char* fallback) {
  return Value{text_field(state, key).value_or(fallback)};
}

// An explicit false gives 0 even where the fallback is 1; only a missing or non-boolean member
// takes the fallback.
std::int64_t boolean_or(const Json& state, std::string_view key, std::int64_t fallback) {
  const Json* v = find_member(state, key);
  return v != nullptr && v->is_boolean() ? (v->get<bool>() ? 1 : 0) : fallback;
}

// Any kind of value is accepted here; the fallback is used only when the member is missing.
std::string any_json_or(const Json& state, std::string_view key, const Json& fallback) {
  const Json* v = find_member(state, key);
  return json_text(v != nullptr ? *v : fallback);
}

// JSON text of the value when it is of the accepted kind, else NULL.
Value json_if(const Json& state, std::string_view key, bool (Json::*kind)() const noexcept) {
  // The kind is a pointer to one of Json's own tests, such as is_array, called on the member that
  // was found.
  const Json* v = find_member(state, key);
  return v != nullptr && (v->*kind)() ? Value{json_text(*v)} : Value{};
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> exact_integer(const Json* v) {
  if (v == nullptr) return std::nullopt;
  // Tested before the signed case, which is also true for unsigned numbers. Unlike integer_field,
  // a value out of range gives nothing instead of 0, so callers can tell it from a real zero.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

Json default_agent() { return Json{{"kind", "local"}}; }

// A name made only of white space falls back to the default, and other names are stored trimmed.
std::string display_name_of(const Json& state) {
  const Json* v = find_member(state, "displayName");
  if (v == nullptr || !v->is_string()) return "本地";
  std::string trimmed = trim_unicode_space(v->get<std::string>());
  return trimmed.empty() ? "本地" : trimmed;
}

// Drops the count of changed rows, so an UPDATE that matches no row still succeeds.
Status run(sqlite::Connection& conn, std::string_view sql, const std::vector<Value>& values) {
  ZARP_TRY(conn.execute(sql, values));
  return ok();
}

}  // namespace

bool is_tray_title_style(std::string_view style) { return style == "time" || style == "short" || style == "full"; }

bool valid_avatar_url(const Json& value) {
  static constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  // The prefix is 23 bytes long, so the lower limit of 24 asks for at least one character after
  // it. The upper limit counts the whole string, prefix included.
  if (s.size() < 24 || s.size() > 200000 || s.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  for (std::size_t i = kPrefix.size(); i < s.size(); ++i) {
    const char c = s[i];
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!allowed) return false;
  }
  return true;
}

// Writes the state in three groups with different rules for missing keys: the first puts back
// defaults, the second writes defaults or NULL, the third leaves the column alone. It starts no
// transaction itself and stops at the first failure, so a caller that wants all or nothing must
// run it inside one and roll back.
Status save_app_state(sqlite::Connection& conn, const Json& state) {
  if (const Json* agent = find_member(state, "externalAgent"))
    ZARP_TRY_STATUS(save_external_agent_workspace(conn, agent));

  // Only the listed lengths are kept: 30 stays 30, while 45, a text or a missing key becomes 15.
  std::int64_t duration = 15;
  if (auto d = exact_integer(find_member(state, "defaultDurationMin"));
      d && (*d == 15 || *d == 30 || *d == 60 || *d == 90 || *d == 120))
    duration = *d;
  const Json* density = find_member(state, "calendarDensity");
  const bool compact = density != nullptr && density->is_string() && density->get<std::string>() == "compact";

  // The values follow the column list one for one, with id fixed at 1, so ?1 is view and ?16 is
  // popover_glass. A new column must be added at the same place in the list, the marks and the
  // values, and also in the update part. This statement comes first because it makes sure that row
  // 1 exists; the UPDATEs after it would otherwise change nothing and still report success.
  ZARP_TRY_STATUS(run(
      conn,
      "INSERT INTO app_state (id, view, ai_open, board, selected_project_id, active_by_scope, history, connections,\n"
      "                       agent, cursor_model_id, agent_sessions, chat_mode, default_duration_min,\n"
      "                       calendar_time_zones, calendar_density, display_name, popover_glass)\n"
      "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)\n"
      "ON CONFLICT(id) DO UPDATE SET view = excluded.view, ai_open = excluded.ai_open, board = excluded.board,\n"
      "  selected_project_id = excluded.selected_project_id, active_by_scope = excluded.active_by_scope,\n"
      "  history = excluded.history, connections = excluded.connections, agent = excluded.agent,\n"
      "  cursor_model_id = excluded.cursor_model_id, agent_sessions = excluded.agent_sessions,\n"
      "  chat_mode = excluded.chat_mode, default_duration_min = excluded.default_duration_min,\n"
      "  calendar_time_zones = excluded.calendar_time_zones, calendar_density = excluded.calendar_density,\n"
      "  display_name = excluded.display_name, popover_glass = excluded.popover_glass",
      {text_or(state, "view", "week"), Value{boolean_or(state, "aiOpen", 0)}, text_or(state, "board", "project"),
       text_or(state, "selectedProjectId", ""), Value{any_json_or(state, "activeByScope", Json::object())},
       Value{any_json_or(state, "history", Json::array())}, Value{any_json_or(state, "connections", Json::object())},
       Value{any_json_or(state, "agent", default_agent())}, text_or(state, "cursorModelId", "grok-4.7-high-fast"),
       Value{any_json_or(state, "agentSessions", Json::object())}, text_or(state, "chatMode", "agent"), Value{duration},
       Value{any_json_or(state, "calendarTimeZones", Json::array())},
       Value{std::string(compact ? "compact" : "comfortable")}, Value{display_name_of(state)},
       Value{boolean_or(state, "popoverGlass", 0)}}));

  // A default Value is NULL, so a missing or unaccepted setting is stored as "not set" and stays
  // distinct from a stored 0.
  Value sidebar;
  if (const Json* v = find_member(state, "sidebarGlass"); v != nullptr && v->is_boolean())
    sidebar = Value{static_cast<std::int64_t>(v->get<bool>() ? 1 : 0)};
  Value approval;
  if (auto mode = text_field(state, "agentApprovalMode");
      mode && (*mode == "request" || *mode == "auto" || *mode == "full"))
    approval = Value{*mode};
  // These columns are written on every save: leaving "notes" out of the state clears the stored
  // notes, and leaving out "trayVisible" sets it to 1.
  ZARP_TRY_STATUS(
      run(conn,
          "UPDATE app_state SET tray_visible = ?1, tray_show_remaining = ?2, sidebar_glass = ?3,\n"
          "  agent_approval_mode = ?4, notes = ?5, daily_notes = ?6, daily_nodes = ?7 WHERE id = 1",
          {Value{boolean_or(state, "trayVisible", 1)}, Value{boolean_or(state, "trayShowRemaining", 1)}, sidebar,
           approval, json_if(state, "notes", &Json::is_array), json_if(state, "dailyNotes", &Json::is_object),
           json_if(state, "dailyNodes", &Json::is_object)}));

  // Group C: each column changes only when its key comes with an accepted value.
  auto set_column = [&](const char* column, Value value) {
    // The column name becomes part of the SQL text, so it must be one of the literals passed in
    // this function; the value itself is bound.
    return run(conn, std::string("UPDATE app_state SET ") + column + " = ?1 WHERE id = 1", {std::move(value)});
  };
  // A missing key or a value that is not an object is skipped without a failure, and what was
  // stored before remains.
  auto object_column = [&](const char* key, const char* column) -> Status {
    const Json* v = find_member(state, key);
    if (v == nullptr || !v->is_object()) return ok();
    return set_column(column, Value{json_text(*v)});
  };
  ZARP_TRY_STATUS(object_column("remindersSync", "reminders_sync"));
  ZARP_TRY_STATUS(object_column("taskSync", "task_sync"));
  // An integer outside the list is stored as 24, so 7 becomes 24. A missing key, a fraction or a
  // text leaves the column as it was.
  if (auto hours = exact_integer(find_member(state, "trayRangeHours"))) {
    static constexpr std::array<std::int64_t, 7> kRanges = {1, 6, 12, 24, 48, 72, 168};
    const bool known = std::find(kRanges.begin(), kRanges.end(), *hours) != kRanges.end();
    ZARP_TRY_STATUS(set_column("tray_range_hours", Value{known ? *hours : std::int64_t{24}}));
  }
  // Tested with is_string rather than text_field, so an empty string is accepted and can clear the
  // stored choice.
  if (const Json* v = find_member(state, "codexModelId"); v != nullptr && v->is_string())
    ZARP_TRY_STATUS(set_column("codex_model_id", Value{v->get<std::string>()}));
  ZARP_TRY_STATUS(object_column("agentModelOptions", "agent_model_options"));
  ZARP_TRY_STATUS(object_column("pageMeta", "page_meta"));
  ZARP_TRY_STATUS(object_column("dailyDocuments", "daily_documents"));
  ZARP_TRY_STATUS(object_column("schedulingStyle", "scheduling_style"));
  // Here a missing key keeps the old value, unlike boolean_or, which would write a fallback over
  // it.
  auto boolean_column = [&](const char* key, const char* column) -> Status {
    const Json* v = find_member(state, key);
    if (v == nullptr || !v->is_boolean()) return ok();
    return set_column(column, Value{static_cast<std::int64_t>(v->get<bool>() ? 1 : 0)});
  };
  ZARP_TRY_STATUS(boolean_column("blockHandles", "block_handles"));
  // Three outcomes: without the key the picture stays, a valid one replaces it, and any other
  // value, such as JSON null or an empty string, clears the column to NULL.
  if (const Json* v = find_member(state, "avatarUrl"))
    ZARP_TRY_STATUS(set_column("avatar_url", valid_avatar_url(*v) ? Value{v->get<std::string>()} : Value{}));
  if (const Json* v = find_member(state, "appTheme"); v != nullptr && v->is_string())
    ZARP_TRY_STATUS(set_column("app_theme", Value{v->get<std::string>()}));
  // Front-end settings kept in columns of their own, like the group above.
  if (const Json* v = find_member(state, "aiLogSummaryPrompt"); v != nullptr && v->is_string())
    ZARP_TRY_STATUS(set_column("ai_log_summary_prompt", Value{v->get<std::string>()}));
  ZARP_TRY_STATUS(boolean_column("referenceBrackets", "reference_brackets"));
  ZARP_TRY_STATUS(boolean_column("reduceMotion", "reduce_motion"));
  // An unknown style leaves the column unchanged, unlike trayRangeHours, where an unknown number
  // is replaced by a default.
  if (auto style = text_field(state, "trayTitleStyle"); style && is_tray_title_style(*style))
    ZARP_TRY_STATUS(set_column("tray_title_style", Value{*style}));
  return ok();
}

// A null pointer or a value that is not an array stores NULL and so clears the column. This only
// updates, so save_app_state must have created row 1 before; without that row nothing is stored
// and the call still succeeds.
Status save_note_workspaces(sqlite::Connection& conn, const Json* note_workspaces) {
  Value v = note_workspaces != nullptr && note_workspaces->is_array() ? Value{json_text(*note_workspaces)} : Value{};
  return run(conn, "UPDATE app_state SET note_workspaces = ?1 WHERE id = 1", {v});
}

}  // namespace zarp::db
