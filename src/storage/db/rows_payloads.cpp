// The plugin workspace, the AI histories, the external-agent workspaces and
// the stored calendar columns that saves carry over.
#include "zarp/base/json_read.h"
#include "zarp/db/column_list.h"
#include "zarp/db/column_readers.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {

using sqlite::Value;

namespace {

// Makes the table match the list. A missing or non-list value leaves the old rows alone, while an
// empty list clears them. The delete and the inserts are separate statements and no transaction is
// opened here, so undoing them together after a failure is up to the caller.
Status replace_history(sqlite::Connection& conn, const Json* list, const char* table) {
  if (list == nullptr || !list->is_array()) return ok();
  ZARP_TRY(conn.execute(std::string("DELETE FROM ") + table));
  // SQL parameters cannot stand for a table name, so it is joined into the text; save_ai_history
  // passes only literals. The statement is prepared once and run again for each element.
  auto insert = ZARP_TRY(conn.prepare(std::string("INSERT INTO ") + table + "(id, payload) VALUES (?1, ?2)"));
  for (const auto& element : *list) {
    auto id = text_field(element, "id");
    // An element without a text id is dropped, and the rest of the list is still written.
    if (!id) continue;
    // The payload holds the whole element, its id included; the id column is a copy for lookup.
    ZARP_TRY(insert.execute({Value{*id}, Value{json_text(element)}}));
  }
  return ok();
}

}  // namespace

// The workspace is a single row with id 1: the first save inserts it and later ones replace its
// payload, excluded being the row the insert tried to add. A value that is not an object leaves
// the stored one in place.
Status save_plugin_workspace(sqlite::Connection& conn, const Json* plugins) {
  if (plugins == nullptr || !plugins->is_object()) return ok();
  ZARP_TRY(
      conn.execute("INSERT INTO plugin_workspace(id, payload) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET payload = "
                   "excluded.payload",
                   {Value{json_text(*plugins)}}));
  return ok();
}

// The two lists are independent, so a null one leaves just its own table as it was. If the
// operations fail, the activities are not touched.
Status save_ai_history(sqlite::Connection& conn, const Json* ai_operations, const Json* ai_activities) {
  ZARP_TRY_STATUS(replace_history(conn, ai_operations, "ai_operation_history"));
  return replace_history(conn, ai_activities, "ai_activity_history");
}

// Keeps one payload per owner, taken from workspaceId or, without a text there, from the active
// cloud workspace.
Status save_external_agent_workspace(sqlite::Connection& conn, const Json* external_agent) {
  if (external_agent == nullptr || !external_agent->is_object()) return ok();
  std::string owner;
  if (const Json* w = find_member(*external_agent, "workspaceId"); w != nullptr && w->is_string()) {
    owner = w->get<std::string>();
  } else {
    // Without an active row there is no owner to file the payload under, so the save fails instead
    // of writing it under an empty one.
    auto rows = ZARP_TRY(conn.query_all("SELECT owner FROM cloud_active WHERE id=1"));
    if (rows.empty()) return fail(errors::kWorkspaceUnavailable);
    owner = ZARP_TRY(read_text(rows[0], 0));
  }
  // The conflict is on owner, so saving one workspace leaves the rows of the others as they are.
  ZARP_TRY(
      conn.execute("INSERT INTO external_agent_workspaces(owner,payload) VALUES (?1,?2) "
                   "ON CONFLICT(owner) DO UPDATE SET payload=excluded.payload",
                   {Value{owner}, Value{json_text(*external_agent)}}));
  return ok();
}

// Reads one block, or every block without a block_id, into entries keyed by id. They use the
// record's own key names because stored_remote_account compares them with an incoming block member
// by member.
Result<BlockCalendarLinks> load_block_calendar_links(sqlite::Connection& conn,
                                                     const std::optional<std::string>& block_id) {
  // The same list writes the SELECT and gives the index of each column by name, so the reads below
  // do not depend on the order here.
  static constexpr ColumnList kColumns{"id", "calendar_provider", "calendar_id", "extras"};
  const std::string all = kColumns.select("FROM blocks");
  auto rows =
      block_id ? ZARP_TRY(conn.query_all(all + " WHERE id = ?1", {Value{*block_id}})) : ZARP_TRY(conn.query_all(all));
  BlockCalendarLinks links;
  for (const auto& row : rows) {
    const std::string id = ZARP_TRY(read_text(row, kColumns["id"]));
    const auto provider = ZARP_TRY(sqlite::row_get_optional_text(row, kColumns["calendar_provider"]));
    const auto calendar = ZARP_TRY(sqlite::row_get_optional_text(row, kColumns["calendar_id"]));
    const std::string extras = ZARP_TRY(read_text(row, kColumns["extras"]));
    Json entry = Json::object();
    // A NULL column still gives the key, with JSON null as its value.
    entry["calendarProvider"] = provider ? Json(*provider) : Json(nullptr);
    entry["calendarId"] = calendar ? Json(*calendar) : Json(nullptr);
    // Text that is not JSON becomes an empty object. Valid JSON of another kind passes through,
    // and stored_remote_account filters that out.
    entry["extras"] = parse_json_or(extras, Json::object());
    links[id] = std::move(entry);
  }
  return links;
}

// Collects what store_calendar falls back on, so it has to run before the proposals are
// overwritten. A map gets an entry only where the column is not NULL.
Result<ProposalCalendarState> load_proposal_calendar_state(sqlite::Connection& conn,
                                                           const std::optional<std::string>& proposal_id) {
  static constexpr ColumnList kColumns{"id", "calendar_accounts", "delete_baselines", "remote_versions",
                                       "calendar_time_zone"};
  std::string sql = kColumns.select("FROM proposals");
  std::vector<Value> values;
  // The condition and its value are added together, keeping the placeholders and the bound values
  // in step.
  if (proposal_id) {
    sql += " WHERE id = ?1";
    values.push_back(Value{*proposal_id});
  }
  auto rows = ZARP_TRY(conn.query_all(sql, values));
  ProposalCalendarState state;
  for (const auto& row : rows) {
    const auto zone = ZARP_TRY(sqlite::row_get_optional_text(row, kColumns["calendar_time_zone"]));
    const auto accounts = ZARP_TRY(sqlite::row_get_optional_text(row, kColumns["calendar_accounts"]));
    const auto remote = ZARP_TRY(sqlite::row_get_optional_text(row, kColumns["remote_versions"]));
    const auto baselines = ZARP_TRY(sqlite::row_get_optional_text(row, kColumns["delete_baselines"]));
    // Most of the work is skipped for a proposal without calendar data; its id is not even read.
    if (!zone && !accounts && !remote && !baselines) continue;
    const std::string id = ZARP_TRY(read_text(row, kColumns["id"]));
    // The zone is plain text and is wrapped, not parsed. The other three hold JSON text; where it
    // does not parse, the entry is null, which store_calendar writes back as NULL because it is
    // not an object.
    if (zone) state.time_zone[id] = Json(*zone);
    if (accounts) state.accounts[id] = parse_json_or(*accounts, Json());
    if (remote) state.remote_versions[id] = parse_json_or(*remote, Json());
    if (baselines) state.delete_baselines[id] = parse_json_or(*baselines, Json());
  }
  return state;
}

}  // namespace zarp::db
