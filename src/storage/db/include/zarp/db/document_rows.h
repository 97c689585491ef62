// The workspace document as rows of the main database: one row per block,
// project, task, thread and proposal, the single app_state row, the AI
// histories and the plugin and external-agent payloads.
//
// Writers run on the caller's connection inside the caller's transaction and
// never begin, commit or roll back. Callers that store a document scrub it
// first (scrub_document_for_storage): replace_document_rows does so itself.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::db {

namespace errors {
inline constexpr const char* kWorkspaceUnavailable = "MCP workspace unavailable";
inline constexpr const char* kDocumentNotObject = "日历数据格式不对";
}  // namespace errors

// By block id: {"calendarProvider": text|null, "calendarId": text|null,
// "extras": object} as the stored row holds them.
using BlockCalendarLinks = std::map<std::string, Json>;

// By proposal id, only for the columns that are not NULL.
struct ProposalCalendarState {
  std::map<std::string, Json> accounts;
  std::map<std::string, Json> delete_baselines;
  std::map<std::string, Json> remote_versions;
  std::map<std::string, Json> time_zone;
};

// ---- record writers; `update` turns the insert into an insert-or-update.
Status save_blocks(sqlite::Connection& conn, const Json& block, const BlockCalendarLinks& links, bool update);
Status save_projects(sqlite::Connection& conn, const Json& project, bool update);
Status save_tasks(sqlite::Connection& conn, const Json& task, bool update);
Status save_threads(sqlite::Connection& conn, const std::string& member_name, const Json& thread, bool update);
Status save_proposals(sqlite::Connection& conn, const std::string& member_name, const Json& proposal,
                      const ProposalCalendarState& stored, bool update);

// The block with the stored remoteAccount carried over while it still points
// at the same remote event (see the block writer).
Json carry_remote_account(const Json& block, const BlockCalendarLinks& links);

// ---- app state row
Status save_app_state(sqlite::Connection& conn, const Json& state);
// nullptr: the key is absent.
Status save_note_workspaces(sqlite::Connection& conn, const Json* note_workspaces);
bool valid_avatar_url(const Json& value);
// "time", "short" or "full".
bool is_tray_title_style(std::string_view style);

// ---- payload rows; nullptr: the key is absent.
Status save_plugin_workspace(sqlite::Connection& conn, const Json* plugins);
Status save_ai_history(sqlite::Connection& conn, const Json* ai_operations, const Json* ai_activities);
Status save_external_agent_workspace(sqlite::Connection& conn, const Json* external_agent);
Result<BlockCalendarLinks> load_block_calendar_links(sqlite::Connection& conn,
                                                     const std::optional<std::string>& block_id);
Result<ProposalCalendarState> load_proposal_calendar_state(sqlite::Connection& conn,
                                                           const std::optional<std::string>& proposal_id);

// ---- the whole document
// The stored document, or nothing while no app_state row exists.
Result<std::optional<Json>> document_load_rows(sqlite::Connection& conn);
// Replaces every stored row of the document by the given one.
Status replace_document_rows(sqlite::Connection& conn, const Json& document);

}  // namespace zarp::db
