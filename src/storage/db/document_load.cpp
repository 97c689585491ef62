// Reading the whole workspace document back from its rows.
#include "zarp/base/utf8.h"
#include "zarp/db/column_list.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"
#include "zarp/db/row_table.h"

namespace zarp::db {

namespace {

// The order is free, since the loader looks positions up by name. A name must exist in app_state,
// though, or the SELECT and with it the whole load fails.
constexpr ColumnList kStateColumns{"view",
                                   "ai_open",
                                   "board",
                                   "selected_project_id",
                                   "active_by_scope",
                                   "history",
                                   "connections",
                                   "agent",
                                   "cursor_model_id",
                                   "agent_sessions",
                                   "chat_mode",
                                   "default_duration_min",
                                   "calendar_time_zones",
                                   "calendar_density",
                                   "display_name",
                                   "popover_glass",
                                   "tray_visible",
                                   "tray_show_remaining",
                                   "sidebar_glass",
                                   "agent_approval_mode",
                                   "notes",
                                   "daily_notes",
                                   "daily_nodes",
                                   "reminders_sync",
                                   "codex_model_id",
                                   "agent_model_options",
                                   "task_sync",
                                   "page_meta",
                                   "tray_range_hours",
                                   "daily_documents",
                                   "scheduling_style",
                                   "block_handles",
                                   "app_theme",
                                   "avatar_url",
                                   "note_workspaces",
                                   "ai_log_summary_prompt",
                                   "reference_brackets",
                                   "reduce_motion",
                                   "tray_title_style"};

// The table's records in the order they were stored.
Result<Json> collect_list(sqlite::Connection& conn, const RowTable& table) {
  // SQLite promises no row order without ORDER BY. Inserting an array's items in sequence gives
  // rising rowids, so this returns them in array order. One record that cannot be read fails the
  // whole list.
  auto rows = ZARP_TRY(conn.query_all(row_select_statement(table) + " ORDER BY rowid"));
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(ZARP_TRY(record_from_row(table, row)));
  return list;
}

// The table's records by id.
Result<Json> collect_map(sqlite::Connection& conn, const RowTable& table) {
  auto rows = ZARP_TRY(conn.query_all(row_select_statement(table)));
  Json map = Json::object();
  // Appending to the underlying container skips the duplicate check, so two rows with one id would
  // give two members. The primary key rules that out.
  auto& container = static_cast<Json::object_t::Container&>(map.get_ref<Json::object_t&>());
  for (const auto& row : rows) {
    Json record = ZARP_TRY(record_from_row(table, row));
    // Copied out before the record is moved away; the record keeps its own id member as well.
    std::string id = record["id"].get<std::string>();  // ids are the table's primary key: unique
    container.emplace_back(std::move(id), std::move(record));
  }
  return map;
}

// Collects the JSON payloads of one history table. The statement must select the payload as its
// first column and set the order itself.
Result<Json> history(sqlite::Connection& conn, const char* sql) {
  auto rows = ZARP_TRY(conn.query_all(sql));
  Json list = Json::array();
  for (const auto& row : rows) {
    auto parsed = parse_json(ZARP_TRY(read_text(row, 0)), DuplicateKeys::keep_last);
    // A payload that does not parse is skipped and the rest still load, whereas a NULL or non-text
    // payload fails the load in read_text.
    if (!parsed.ok()) continue;
    strip_credential_members_in_place(*parsed);
    list.push_back(std::move(parsed).value());
  }
  return list;
}

// An optional JSON column kept only when it parses to the wanted kind.
Result<std::optional<Json>> json_column(const sqlite::Row& row, std::size_t i, bool want_object) {
  auto text = ZARP_TRY(read_optional_text(row, i));
  if (!text) return std::optional<Json>{};
  // Text that does not parse becomes JSON null, which is neither object nor array, so the kind
  // test below drops it too. With want_object set, "[1]" also gives an empty optional, not a
  // failure.
  Json v = parse_json_or(*text, Json());
  if (want_object ? !v.is_object() : !v.is_array()) return std::optional<Json>{};
  // Needed here because the loader adds these values after its document-wide scrub has run.
  strip_credential_members_in_place(v);
  return std::optional<Json>{std::move(v)};
}

}  // namespace

// Builds the document in stages whose order matters: the app_state row, the members that are set
// whatever the row holds, the credential scrub, the payloads exempt from it, the optional members,
// and last the key sort. A failed query or a column of the wrong type ends the load with that
// failure; there is no partial document.
Result<std::optional<Json>> document_load_rows(sqlite::Connection& conn) {
  auto state_rows = ZARP_TRY(conn.query_all(kStateColumns.select("FROM app_state WHERE id = 1")));
  // Without the state row the result is empty even if the record tables hold rows, so a caller can
  // tell it from a stored document with empty lists.
  if (state_rows.empty()) return std::optional<Json>{};
  const sqlite::Row& s = state_rows[0];

  // These columns are required, chat_mode excepted: a NULL in one of them fails the load before a
  // record table is queried.
  const std::string view = ZARP_TRY(read_text(s, kStateColumns["view"]));
  const std::int64_t ai_open = ZARP_TRY(read_integer(s, kStateColumns["ai_open"]));
  const std::string board = ZARP_TRY(read_text(s, kStateColumns["board"]));
  const std::string selected = ZARP_TRY(read_text(s, kStateColumns["selected_project_id"]));
  const std::string active_by_scope = ZARP_TRY(read_text(s, kStateColumns["active_by_scope"]));
  const std::string history_text = ZARP_TRY(read_text(s, kStateColumns["history"]));
  const std::string connections = ZARP_TRY(read_text(s, kStateColumns["connections"]));
  const std::string agent = ZARP_TRY(read_text(s, kStateColumns["agent"]));
  const std::string cursor_model = ZARP_TRY(read_text(s, kStateColumns["cursor_model_id"]));
  const std::string agent_sessions = ZARP_TRY(read_text(s, kStateColumns["agent_sessions"]));
  const auto chat_mode = ZARP_TRY(read_optional_text(s, kStateColumns["chat_mode"]));
  const std::int64_t duration = ZARP_TRY(read_integer(s, kStateColumns["default_duration_min"]));

  Json doc = Json::object();
  doc["view"] = view;
  doc["aiOpen"] = ai_open != 0;
  doc["board"] = board;
  doc["selectedProjectId"] = selected;

  doc["blocks"] = ZARP_TRY(collect_list(conn, kBlockTable));
  doc["projects"] = ZARP_TRY(collect_list(conn, kProjectTable));
  doc["tasks"] = ZARP_TRY(collect_list(conn, kTaskTable));
  doc["threads"] = ZARP_TRY(collect_map(conn, kThreadTable));
  // The fallback covers text that does not parse. A NULL column has already failed in read_text
  // and does not reach it.
  doc["activeByScope"] = parse_json_or(active_by_scope, Json::object());
  doc["proposals"] = ZARP_TRY(collect_map(conn, kProposalTable));
  doc["aiOperations"] = ZARP_TRY(history(conn, "SELECT payload FROM ai_operation_history ORDER BY rowid"));
  doc["aiActivities"] = ZARP_TRY(history(conn, "SELECT payload FROM ai_activity_history ORDER BY rowid"));

  doc["history"] = parse_json_or(history_text, Json::array());
  doc["connections"] = parse_json_or(connections, Json::object());
  doc["agent"] = parse_json_or(agent, Json{{"kind", "local"}});
  doc["cursorModelId"] = cursor_model;
  doc["agentSessions"] = parse_json_or(agent_sessions, Json::object());
  doc["defaultDurationMin"] = duration;
  doc["calendarTimeZones"] = parse_json_or(ZARP_TRY(read_text(s, kStateColumns["calendar_time_zones"])), Json::array());
  const auto density = ZARP_TRY(read_optional_text(s, kStateColumns["calendar_density"]));
  // An empty optional compares unequal to the literal, so NULL and unknown values both become
  // "comfortable".
  doc["calendarDensity"] = density == "compact" ? "compact" : "comfortable";
  const auto display = ZARP_TRY(read_optional_text(s, kStateColumns["display_name"]));
  // NULL, empty text and text of spaces alone all end up empty here and take the default name on
  // the next line.
  const std::string trimmed = display ? trim_unicode_space(*display) : std::string();
  doc["displayName"] = trimmed.empty() ? "本地" : trimmed;
  const auto avatar = ZARP_TRY(read_optional_text(s, kStateColumns["avatar_url"]));
  // A missing or rejected address gives an explicit null, so the key is present either way, unlike
  // the optional members further down.
  doc["avatarUrl"] = avatar && valid_avatar_url(Json(*avatar)) ? Json(*avatar) : Json(nullptr);
  doc["popoverGlass"] = ZARP_TRY(read_integer(s, kStateColumns["popover_glass"])) != 0;
  doc["trayVisible"] = ZARP_TRY(read_integer(s, kStateColumns["tray_visible"])) != 0;
  doc["trayShowRemaining"] = ZARP_TRY(read_integer(s, kStateColumns["tray_show_remaining"])) != 0;

  // Must stay ahead of the externalAgent and plugins payloads, which are loaded as stored; run
  // later, it would strip their credential members. What is added after them is either a plain
  // value or already scrubbed by json_column.
  strip_credential_members_in_place(doc);

  // If cloud_active has no row with id 1, the subquery yields NULL, the comparison matches no row
  // and externalAgent stays absent.
  auto agent_rows = ZARP_TRY(conn.query_all(
      "SELECT payload FROM external_agent_workspaces WHERE owner=(SELECT owner FROM cloud_active WHERE id=1)"));
  if (!agent_rows.empty()) doc["externalAgent"] = parse_json_or(ZARP_TRY(read_text(agent_rows[0], 0)), Json::object());
  auto plugin_rows = ZARP_TRY(conn.query_all("SELECT payload FROM plugin_workspace WHERE id = 1"));
  // No row leaves the key out, while a row whose text does not parse gives an empty object.
  if (!plugin_rows.empty()) doc["plugins"] = parse_json_or(ZARP_TRY(read_text(plugin_rows[0], 0)), Json::object());

  // From here on a member appears only when its column holds a usable value. An unknown mode is
  // left out instead of being replaced by a default.
  if (chat_mode && (*chat_mode == "agent" || *chat_mode == "plan" || *chat_mode == "ask")) doc["chatMode"] = *chat_mode;
  // The condition tests whether the optional holds a value, not the number, so a stored 0 is kept
  // as 0.
  if (auto hours = ZARP_TRY(read_optional_integer(s, kStateColumns["tray_range_hours"])))
    doc["trayRangeHours"] = *hours;
  // Three outcomes: NULL leaves the key out, 0 gives false and any other integer gives true. The
  // other optional flags below work the same way.
  if (auto glass = ZARP_TRY(read_optional_integer(s, kStateColumns["sidebar_glass"])))
    doc["sidebarGlass"] = *glass != 0;
  if (auto handles = ZARP_TRY(read_optional_integer(s, kStateColumns["block_handles"])))
    doc["blockHandles"] = *handles != 0;
  if (auto theme = ZARP_TRY(read_optional_text(s, kStateColumns["app_theme"]))) doc["appTheme"] = *theme;
  if (auto prompt = ZARP_TRY(read_optional_text(s, kStateColumns["ai_log_summary_prompt"])))
    doc["aiLogSummaryPrompt"] = *prompt;
  if (auto brackets = ZARP_TRY(read_optional_integer(s, kStateColumns["reference_brackets"])))
    doc["referenceBrackets"] = *brackets != 0;
  if (auto motion = ZARP_TRY(read_optional_integer(s, kStateColumns["reduce_motion"])))
    doc["reduceMotion"] = *motion != 0;
  if (auto style = ZARP_TRY(read_optional_text(s, kStateColumns["tray_title_style"]));
      style && is_tray_title_style(*style))
    doc["trayTitleStyle"] = *style;
  // Only the three listed modes pass; NULL or other text leaves the key out without failing the
  // load.
  if (auto mode = ZARP_TRY(read_optional_text(s, kStateColumns["agent_approval_mode"]));
      mode && (*mode == "request" || *mode == "auto" || *mode == "full"))
    doc["agentApprovalMode"] = *mode;
  struct JsonKey {
    const char* key;
    std::size_t column;
    // True asks json_column for an object, false for an array; a value of the other kind is
    // dropped. A wrong flag here would therefore make a stored member vanish from the loaded
    // document.
    bool object;
  };
  static constexpr JsonKey kJsonKeys[] = {{"notes", kStateColumns["notes"], false},
                                          {"dailyNotes", kStateColumns["daily_notes"], true},
                                          {"dailyNodes", kStateColumns["daily_nodes"], true},
                                          {"remindersSync", kStateColumns["reminders_sync"], true},
                                          {"taskSync", kStateColumns["task_sync"], true},
                                          {"pageMeta", kStateColumns["page_meta"], true},
                                          {"dailyDocuments", kStateColumns["daily_documents"], true},
                                          {"schedulingStyle", kStateColumns["scheduling_style"], true},
                                          {"noteWorkspaces", kStateColumns["note_workspaces"], false}};
  for (const auto& k : kJsonKeys)
    if (auto v = ZARP_TRY(json_column(s, k.column, k.object))) doc[k.key] = std::move(*v);
  if (auto codex = ZARP_TRY(read_optional_text(s, kStateColumns["codex_model_id"]))) doc["codexModelId"] = *codex;
  if (auto options = ZARP_TRY(json_column(s, kStateColumns["agent_model_options"], true)))
    doc["agentModelOptions"] = std::move(*options);

  // Members were added in statement order and the maps in query order, so the sort comes last to
  // cover them all. A member added after it would be out of place.
  sort_keys(doc);
  return std::optional<Json>{std::move(doc)};
}

}  // namespace zarp::db
