// Reading the whole workspace document back from its rows.
#include "zarp/db/column_readers.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {

namespace {

// The column order here must equal the order of StateColumn, since the row is read by index.
// Adding a column in the middle of one list alone shifts every later read to the wrong field. The
// table is used as a single row with id 1.
constexpr const char* kAppStateSelect =
    "SELECT view, ai_open, board, selected_project_id, active_by_scope, history, connections, agent,\n"
    "       cursor_model_id, agent_sessions, chat_mode, default_duration_min, calendar_time_zones,\n"
    "       calendar_density, display_name, popover_glass, tray_visible, tray_show_remaining, sidebar_glass,\n"
    "       agent_approval_mode, notes, daily_notes, daily_nodes, reminders_sync, codex_model_id,\n"
    "       agent_model_options, task_sync, page_meta, tray_range_hours, daily_documents, scheduling_style,\n"
    "       block_handles, app_theme, avatar_url, note_workspaces, ai_log_summary_prompt, reference_brackets,\n"
    "       reduce_motion, tray_title_style\n"
    "FROM app_state WHERE id = 1";

// Each enumerator is the zero-based position of its column in kAppStateSelect: kView is 0,
// kHistory is 5 because history is the sixth column, and kTrayTitleStyle is 38, the last of 39.
enum StateColumn : std::size_t {
  kView,
  kAiOpen,
  kBoard,
  kSelectedProject,
  kActiveByScope,
  kHistory,
  kConnections,
  kAgent,
  kCursorModel,
  kAgentSessions,
  kChatMode,
  kDefaultDuration,
  kCalendarTimeZones,
  kCalendarDensity,
  kDisplayName,
  kPopoverGlass,
  kTrayVisible,
  kTrayShowRemaining,
  kSidebarGlass,
  kApprovalMode,
  kNotes,
  kDailyNotes,
  kDailyNodes,
  kRemindersSync,
  kCodexModel,
  kAgentModelOptions,
  kTaskSync,
  kPageMeta,
  kTrayRangeHours,
  kDailyDocuments,
  kSchedulingStyle,
  kBlockHandles,
  kAppTheme,
  kAvatarUrl,
  kNoteWorkspaces,
  kAiLogSummaryPrompt,
  kReferenceBrackets,
  kReduceMotion,
  kTrayTitleStyle
};

// Builds an array in the order the query returns, so callers that care about order put it in the
// SQL. One row that cannot be converted fails the whole list, since dropping it silently would
// look like a deletion to the reader.
Result<Json> collect_list(sqlite::Connection& conn, const char* sql, Result<Json> (*from_row)(const sqlite::Row&)) {
  auto rows = ZARP_TRY(conn.query_all(sql));
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(ZARP_TRY(from_row(row)));
  return list;
}

// Like collect_list, but gives an object keyed by each record's id. from_row must therefore set
// "id" to a string.
Result<Json> collect_map(sqlite::Connection& conn, const char* sql, Result<Json> (*from_row)(const sqlite::Row&)) {
  auto rows = ZARP_TRY(conn.query_all(sql));
  Json map = Json::object();
  // Appends to the vector beneath the insertion-ordered object. The normal insert searches the
  // existing keys first, which would make loading n rows take about n squared steps. The price is
  // that nothing catches a repeated key here.
  auto& container = static_cast<Json::object_t::Container&>(map.get_ref<Json::object_t&>());
  for (const auto& row : rows) {
    Json record = ZARP_TRY(from_row(row));
    // The id is copied out before the record is moved into the container on the next line.
    std::string id = record["id"].get<std::string>();  // ids are the table's primary key: unique
    container.emplace_back(std::move(id), std::move(record));
  }
  return map;
}

// Expects the payload in column 0. A payload that is not valid JSON is skipped so that one damaged
// entry does not block the load, but a failure to read the column as text still ends it.
Result<Json> history(sqlite::Connection& conn, const char* sql) {
  auto rows = ZARP_TRY(conn.query_all(sql));
  Json list = Json::array();
  for (const auto& row : rows) {
    auto parsed = parse_json(ZARP_TRY(read_text(row, 0)), DuplicateKeys::keep_last);
    if (!parsed.ok()) continue;
    // Credential members are removed from each entry before it joins the list.
    strip_credential_members_in_place(*parsed);
    list.push_back(std::move(parsed).value());
  }
  return list;
}

// An optional JSON column kept only when it parses to the wanted kind.
Result<std::optional<Json>> json_column(const sqlite::Row& row, std::size_t i, bool want_object) {
  auto text = ZARP_TRY(read_optional_text(row, i));
  if (!text) return std::optional<Json>{};
  // Text that does not parse becomes null, which fails both kind tests below, so it ends up the
  // same as an absent column. Likewise "[]" is dropped when an object is wanted.
  Json v = parse_json_or(*text, Json());
  if (want_object ? !v.is_object() : !v.is_array()) return std::optional<Json>{};
  strip_credential_members_in_place(v);
  return std::optional<Json>{std::move(v)};
}

}  // namespace

// Assembles the document in stages: the app_state row, the record tables, the settings with
// defaults, and last the optional settings that appear only when stored. An empty result means
// there is no app_state row; it is not an error, and the other tables are then not read.
Result<std::optional<Json>> document_load_rows(sqlite::Connection& conn) {
  auto state_rows = ZARP_TRY(conn.query_all(kAppStateSelect));
  if (state_rows.empty()) return std::optional<Json>{};
  // s refers into state_rows, so that vector must stay alive and unchanged until the last column
  // has been read.
  const sqlite::Row& s = state_rows[0];

  // These columns are read before any other table is queried, so a bad value here stops the load
  // early.
  const std::string view = ZARP_TRY(read_text(s, kView));
  const std::int64_t ai_open = ZARP_TRY(read_integer(s, kAiOpen));
  const std::string board = ZARP_TRY(read_text(s, kBoard));
  const std::string selected = ZARP_TRY(read_text(s, kSelectedProject));
  const std::string active_by_scope = ZARP_TRY(read_text(s, kActiveByScope));
  const std::string history_text = ZARP_TRY(read_text(s, kHistory));
  const std::string connections = ZARP_TRY(read_text(s, kConnections));
  const std::string agent = ZARP_TRY(read_text(s, kAgent));
  const std::string cursor_model = ZARP_TRY(read_text(s, kCursorModel));
  const std::string agent_sessions = ZARP_TRY(read_text(s, kAgentSessions));
  const auto chat_mode = ZARP_TRY(read_optional_text(s, kChatMode));
  const std::int64_t duration = ZARP_TRY(read_integer(s, kDefaultDuration));

  Json doc = Json::object();
  doc["view"] = view;
  doc["aiOpen"] = ai_open != 0;
  doc["board"] = board;
  doc["selectedProjectId"] = selected;

  // The select lists columns in the order that block_from_row indexes them, and the same pairing
  // holds for the other tables below. Change a select and its reader together. Sorting by rowid
  // gives the arrays a steady order.
  doc["blocks"] = ZARP_TRY(
      collect_list(conn,
                   "SELECT id, title, date, start_min, end_min, all_day, category, project_id, task_id, status,\n"
                   "                calendar_provider, calendar_id, extras\n"
                   "         FROM blocks ORDER BY rowid",
                   block_from_row));
  doc["projects"] = ZARP_TRY(collect_list(
      conn,
      "SELECT id, name, color, due, weekly_goal_hours, archived, group_name, folder, parent_id, cloud_position, "
      "extras FROM projects ORDER BY rowid",
      project_from_row));
  doc["tasks"] = ZARP_TRY(collect_list(
      conn,
      "SELECT id, project_id, parent_id, title, hours, status, done_on, block_id, extras FROM tasks ORDER BY rowid",
      task_from_row));
  // Threads and proposals are keyed by id, so their queries need no ORDER BY.
  doc["threads"] = ZARP_TRY(collect_map(
      conn, "SELECT id, title, scope, scope_key, updated_at, messages, memory, tab_open, draft, extras FROM threads",
      thread_from_row));
  // The fallback applies to text that does not parse. Valid JSON of another kind is kept as it is,
  // with no kind check like the one in json_column.
  doc["activeByScope"] = parse_json_or(active_by_scope, Json::object());
  doc["proposals"] = ZARP_TRY(collect_map(
      conn,
      "SELECT id, block_ids, included, status, summary, updates, deletes, error, workspace, calendar_accounts, "
      "delete_baselines, remote_versions, calendar_time_zone, extras FROM proposals",
      proposal_from_row));
  doc["aiOperations"] = ZARP_TRY(history(conn, "SELECT payload FROM ai_operation_history ORDER BY rowid"));
  doc["aiActivities"] = ZARP_TRY(history(conn, "SELECT payload FROM ai_activity_history ORDER BY rowid"));

  doc["history"] = parse_json_or(history_text, Json::array());
  doc["connections"] = parse_json_or(connections, Json::object());
  // The nested braces make an object, so the default is {"kind":"local"} and not an array of two
  // strings.
  doc["agent"] = parse_json_or(agent, Json{{"kind", "local"}});
  doc["cursorModelId"] = cursor_model;
  doc["agentSessions"] = parse_json_or(agent_sessions, Json::object());
  doc["defaultDurationMin"] = duration;
  doc["calendarTimeZones"] = parse_json_or(ZARP_TRY(read_text(s, kCalendarTimeZones)), Json::array());
  const auto density = ZARP_TRY(read_optional_text(s, kCalendarDensity));
  // Comparing an empty optional with a string gives false, so NULL and unknown values both come
  // out as comfortable.
  doc["calendarDensity"] = density == "compact" ? "compact" : "comfortable";
  const auto display = ZARP_TRY(read_optional_text(s, kDisplayName));
  // Trimming decides whether a name counts as set: "  Desk " becomes "Desk", while a name of
  // spaces only becomes empty and gets the default on the next line.
  const std::string trimmed = display ? trim_unicode_space(*display) : std::string();
  doc["displayName"] = trimmed.empty() ? "本地" : trimmed;
  const auto avatar = ZARP_TRY(read_optional_text(s, kAvatarUrl));
  // The key is present in either case, with null for a missing or unacceptable address.
  doc["avatarUrl"] = avatar && valid_avatar_url(Json(*avatar)) ? Json(*avatar) : Json(nullptr);
  doc["popoverGlass"] = ZARP_TRY(read_integer(s, kPopoverGlass)) != 0;
  doc["trayVisible"] = ZARP_TRY(read_integer(s, kTrayVisible)) != 0;
  doc["trayShowRemaining"] = ZARP_TRY(read_integer(s, kTrayShowRemaining)) != 0;

  // Covers only what doc holds at this point, so its position matters: members added below do not
  // pass through this call. The optional JSON columns are handled one at a time inside
  // json_column.
  strip_credential_members_in_place(doc);

  // Picks the workspace of the active owner. With no row in cloud_active the subquery yields NULL,
  // and owner=NULL matches nothing, so externalAgent is simply left out.
  auto agent_rows = ZARP_TRY(conn.query_all(
      "SELECT payload FROM external_agent_workspaces WHERE owner=(SELECT owner FROM cloud_active WHERE id=1)"));
  // A missing row leaves the key out, whereas a row whose payload does not parse gives an empty
  // object.
  if (!agent_rows.empty()) doc["externalAgent"] = parse_json_or(ZARP_TRY(read_text(agent_rows[0], 0)), Json::object());
  auto plugin_rows = ZARP_TRY(conn.query_all("SELECT payload FROM plugin_workspace WHERE id = 1"));
  if (!plugin_rows.empty()) doc["plugins"] = parse_json_or(ZARP_TRY(read_text(plugin_rows[0], 0)), Json::object());

  // An unrecognised mode is omitted and not replaced by a default, so the reader sees it as never
  // chosen.
  if (chat_mode && (*chat_mode == "agent" || *chat_mode == "plan" || *chat_mode == "ask")) doc["chatMode"] = *chat_mode;
  if (auto hours = ZARP_TRY(read_optional_integer(s, kTrayRangeHours))) doc["trayRangeHours"] = *hours;
  // From here on NULL and 0 differ: NULL leaves the key out, 0 stores false. popoverGlass above
  // has no such third state.
  if (auto glass = ZARP_TRY(read_optional_integer(s, kSidebarGlass))) doc["sidebarGlass"] = *glass != 0;
  if (auto handles = ZARP_TRY(read_optional_integer(s, kBlockHandles))) doc["blockHandles"] = *handles != 0;
  if (auto theme = ZARP_TRY(read_optional_text(s, kAppTheme))) doc["appTheme"] = *theme;
  if (auto prompt = ZARP_TRY(read_optional_text(s, kAiLogSummaryPrompt))) doc["aiLogSummaryPrompt"] = *prompt;
  if (auto brackets = ZARP_TRY(read_optional_integer(s, kReferenceBrackets))) doc["referenceBrackets"] = *brackets != 0;
  if (auto motion = ZARP_TRY(read_optional_integer(s, kReduceMotion))) doc["reduceMotion"] = *motion != 0;
  // The style must be stored and also pass is_tray_title_style, or the key is omitted.
  if (auto style = ZARP_TRY(read_optional_text(s, kTrayTitleStyle)); style && is_tray_title_style(*style))
    doc["trayTitleStyle"] = *style;
  if (auto mode = ZARP_TRY(read_optional_text(s, kApprovalMode));
      mode && (*mode == "request" || *mode == "auto" || *mode == "full"))
    doc["agentApprovalMode"] = *mode;
  // object tells which kind the column must hold: true for a JSON object, false for an array.
  struct JsonKey {
    const char* key;
    StateColumn column;
    bool object;
  };
  // A new optional JSON column that needs only the kind check and credential removal can be added
  // as one entry here, besides its place in the select and the enum.
  static constexpr JsonKey kJsonKeys[] = {{"notes", kNotes, false},
                                          {"dailyNotes", kDailyNotes, true},
                                          {"dailyNodes", kDailyNodes, true},
                                          {"remindersSync", kRemindersSync, true},
                                          {"taskSync", kTaskSync, true},
                                          {"pageMeta", kPageMeta, true},
                                          {"dailyDocuments", kDailyDocuments, true},
                                          {"schedulingStyle", kSchedulingStyle, true},
                                          {"noteWorkspaces", kNoteWorkspaces, false}};
  for (const auto& k : kJsonKeys)
    if (auto v = ZARP_TRY(json_column(s, k.column, k.object))) doc[k.key] = std::move(*v);
  if (auto codex = ZARP_TRY(read_optional_text(s, kCodexModel))) doc["codexModelId"] = *codex;
  if (auto options = ZARP_TRY(json_column(s, kAgentModelOptions, true))) doc["agentModelOptions"] = std::move(*options);

  // Runs last so that the members added conditionally above also take their sorted place. Until
  // now they stood in the order of the assignments.
  sort_keys(doc);
  return std::optional<Json>{std::move(doc)};
}

}  // namespace zarp::db
