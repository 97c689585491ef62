// Storing a whole workspace document in place of the stored one.
#include "zarp/base/json_read.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {

// Rows are deleted before the new ones are written, so a failure midway leaves the tables partly
// replaced until the caller rolls its transaction back.
Status replace_document_rows(sqlite::Connection& conn, const Json& input) {
  if (!input.is_object()) return fail(errors::kDocumentNotObject);
  // Secrets never reach the file: the rows get what a load would give back.
  const Json document = scrub_document_for_storage(input);

  ZARP_TRY_STATUS(save_plugin_workspace(conn, find_member(document, "plugins")));
  // Must be read before the blocks are deleted: save_blocks receives what the old rows held, and
  // the DELETE below removes its source.
  const BlockCalendarLinks links = ZARP_TRY(load_block_calendar_links(conn, std::nullopt));
  for (const char* sql : {"DELETE FROM blocks", "DELETE FROM projects", "DELETE FROM tasks", "DELETE FROM threads"})
    ZARP_TRY(conn.execute(sql));
  // The same order for proposals: their stored calendar columns are read first, then the rows go.
  const ProposalCalendarState calendar_state = ZARP_TRY(load_proposal_calendar_state(conn, std::nullopt));
  ZARP_TRY(conn.execute("DELETE FROM proposals"));
  ZARP_TRY_STATUS(save_ai_history(conn, find_member(document, "aiOperations"), find_member(document, "aiActivities")));

  // Static because the lambda returns a reference, which must outlive the call. A missing or
  // non-array member counts as empty, so its table stays empty.
  static const Json kEmpty = Json::array();
  auto list = [&](const char* key) -> const Json& {
    const Json* v = find_member(document, key);
    return v != nullptr && v->is_array() ? *v : kEmpty;
  };
  // Plain inserts suffice, as the tables were just emptied. Insertion follows array order, which
  // the loader restores by sorting on rowid.
  for (const auto& block : list("blocks")) ZARP_TRY_STATUS(save_blocks(conn, block, links, false));
  for (const auto& project : list("projects")) ZARP_TRY_STATUS(save_projects(conn, project, false));
  for (const auto& task : list("tasks")) ZARP_TRY_STATUS(save_tasks(conn, task, false));

  if (const Json* threads = find_member(document, "threads"); threads != nullptr && threads->is_object())
    for (const auto& [name, thread] : threads->items()) ZARP_TRY_STATUS(save_threads(conn, name, thread, false));
  if (const Json* proposals = find_member(document, "proposals"); proposals != nullptr && proposals->is_object())
    for (const auto& [name, proposal] : proposals->items())
      ZARP_TRY_STATUS(save_proposals(conn, name, proposal, calendar_state, false));

  ZARP_TRY_STATUS(save_app_state(conn, document));
  return save_note_workspaces(conn, find_member(document, "noteWorkspaces"));
}

}  // namespace zarp::db
