/*
 * Moves the main database from one workspace owner to another in a single transaction. The live
 * document is archived with the owner being left, and the target's archive, an imported copy or a
 * blank document takes its place in the rows. Requests name the owner and generation they were
 * based on and are refused once either has changed. The admission, document choice and queue
 * creation helpers serve the switch and rely on its order; the refresh of the older queue copy
 * also runs on its own at exit.
 */
#include "zarp/cloud_workspace/workspace_switch.h"

#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/cloud_workspace/owner_state.h"
#include "zarp/cloud_workspace/queue_reader.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/main_database.h"
#include "zarp/db/row_fields.h"

namespace zarp::cloud_workspace {

using db::sqlite::Value;

namespace {

// A missing status, or one that is not text, counts as no match rather than as an error.
bool status_is(const Json& item, std::initializer_list<const char*> statuses) {
  const std::string* status = find_text_member(item, "status");
  if (status == nullptr) return false;
  for (const char* s : statuses)
    if (*status == s) return true;
  return false;
}

Json empty_external_agent() {
  return Json{{"grants", Json::array()},
              {"ledger", Json{{"changeSets", Json::array()},
                              {"handles", Json::array()},
                              {"idempotency", Json::array()},
                              {"operations", Json::array()}}}};
}

struct TargetRow {
  bool exists = false;
  // Empty when the row is missing and also when its column is NULL; exists tells the two apart.
  std::optional<Json> archived;
  bool needs_queue = false;  // the row exists but the owner has no meta row
};

Result<TargetRow> read_target_row(db::sqlite::Connection& conn, const std::string& target) {
  // The LEFT JOIN keeps a workspace that has no meta row and yields a NULL format for it. An inner
  // join would make such an owner look new.
  auto rows = ZARP_TRY(conn.query_all(
      "SELECT w.archived_document,m.format FROM cloud_workspaces w LEFT JOIN cloud_queue_meta m ON m.owner=w.owner "
      "WHERE w.owner=?1",
      {Value{target}}));
  TargetRow out;
  if (rows.empty()) return out;
  out.exists = true;
  if (auto text = ZARP_TRY(db::sqlite::row_get_optional_text(rows[0], 0)))
    out.archived = ZARP_TRY(parse_json(*text, DuplicateKeys::keep_last));
  out.needs_queue = db::sqlite::is_null(*ZARP_TRY(db::sqlite::row_get_value(rows[0], 1)));
  return out;
}

// Decides whether the target has a queue to work with. The local owner needs none, and an account
// without a row must bring a projection. It has to run after prepare_owner_queue, whose result it
// looks for in the tables.
Status admit_target(db::sqlite::Connection& conn, const WorkspaceSwitchRequest& request, const TargetRow& row) {
  if (request.target == kLocalOwner) return ok();
  if (!row.exists) return request.projection ? ok() : Status(fail(errors::kQueueMissing));
  if (!ZARP_TRY(conn.query_all("SELECT 1 FROM cloud_queue_header WHERE owner=?1", {Value{request.target}})).empty())
    return ok();
  // Without a header, an owner still gets in if its format is above 3 or a problem is recorded.
  // Format 4 passes; format 2 with a NULL problem ends in kQueueMissing.
  auto usable = ZARP_TRY(conn.query_all("SELECT format>?1 OR problem IS NOT NULL FROM cloud_queue_meta WHERE owner=?2",
                                        {Value{std::int64_t{3}}, Value{request.target}}));
  if (!usable.empty() && ZARP_TRY(db::sqlite::row_get_integer(usable[0], 0)) != 0) return ok();
  return fail(errors::kQueueMissing);
}

Status create_target_workspace(db::sqlite::Connection& conn, const WorkspaceSwitchRequest& request) {
  // The stored state and its hash are made from this one string, so they agree byte for byte.
  // Serializing twice would put that at risk.
  const std::optional<std::string> copy =
      request.projection ? std::optional<std::string>(db::json_text(*request.projection)) : std::nullopt;
  ZARP_TRY(conn.execute("INSERT INTO cloud_workspaces(owner,state) VALUES(?1,?2)",
                        {Value{request.target}, copy ? Value{*copy} : Value{}}));
  ZARP_TRY(conn.execute(
      "INSERT INTO cloud_queue_meta(owner,format,generation,legacy_generation,legacy_hash) VALUES(?1,?2,0,0,?3)",
      {Value{request.target}, Value{std::int64_t{2}}, copy ? Value{sha256_hex(*copy)} : Value{}}));
  // Only the local owner can arrive here without a projection, as admit_target has turned away new
  // accounts that lack one.
  if (!request.projection) return ok();
  const auto split = ZARP_TRY(cloud_queue::split_queue_state(*request.projection));
  return cloud_queue::replace_queue_rows(conn, request.target, split);
}

Json target_document(const WorkspaceSwitchRequest& request, const TargetRow& row, const std::optional<Json>& current,
                     const Json& blank) {
  // Credentials are stripped after the choice, so archived, imported and blank documents all pass
  // through the same removal.
  Json doc = db::strip_credential_members(choose_owner_document(row.archived, request.import_local, current, blank));
  if (!doc.is_object()) return doc;
  // Grants and ledger of the local workspace stay behind on import. The replacement comes before
  // the id is set below, which would otherwise be overwritten.
  if (request.import_local) doc["externalAgent"] = blank["externalAgent"];
  if (auto agent = doc.find("externalAgent"); agent != doc.end() && agent->is_object())
    (*agent)["workspaceId"] = request.target;
  return doc;
}

}  // namespace

// True while an operation, activity or proposal is still in progress. Members of an unexpected
// type are passed over, so a malformed list does not block a switch.
bool workspace_is_busy(const Json& document) {
  if (!document.is_object()) return false;
  for (const char* list : {"aiOperations", "aiActivities"})
    if (const Json* items = find_member(document, list); items != nullptr && items->is_array())
      for (const auto& item : *items)
        if (status_is(item, {"applying", "running", "undoing"})) return true;
  if (const Json* proposals = find_member(document, "proposals"); proposals != nullptr && proposals->is_object())
    for (const auto& [id, proposal] : proposals->items()) {
      const Json* generating = find_member(proposal, "generating");
      // Generating counts only as a boolean true; a text "true" or a 1 does not.
      if ((generating != nullptr && generating->is_boolean() && generating->get<bool>()) ||
          status_is(proposal, {"applying"}))
        return true;
    }
  return false;
}

Json blank_workspace_document(const std::optional<Json>& current) {
  Json doc = Json::object();
  for (const char* key : {"blocks", "projects", "tasks", "notes", "aiOperations", "aiActivities", "history"})
    doc[key] = Json::array();
  for (const char* key :
       {"dailyNotes", "dailyDocuments", "dailyNodes", "threads", "activeByScope", "proposals", "connections",
        "agentSessions", "remindersSync", "taskSync", "plugins", "agentModelOptions", "pageMeta"})
    doc[key] = Json::object();
  doc["agent"] = Json{{"kind", "local"}};
  for (const char* key : {"codexModelId", "selectedProjectId", "displayName"}) doc[key] = "";
  doc["avatarUrl"] = nullptr;
  doc["agentApprovalMode"] = "request";
  doc["schedulingStyle"] = Json{{"custom", ""}, {"preset", "off"}};
  doc["externalAgent"] = empty_external_agent();
  // Only these view settings survive from the current document, and only where it has them.
  // Content, connections and agent data never come along.
  if (current && current->is_object())
    for (const char* key : {"view", "board", "defaultDurationMin", "calendarDensity", "popoverGlass", "sidebarGlass",
                            "trayVisible", "trayShowRemaining", "trayRangeHours", "calendarTimeZones"})
      if (const Json* v = find_member(*current, key)) doc[key] = *v;
  return db::sorted(std::move(doc));
}

Json choose_owner_document(const std::optional<Json>& archived, bool import_local, const std::optional<Json>& current,
                           const Json& blank) {
  // An archive wins over an import. In a switch the two cannot meet, because import is refused for
  // a target that already has a row.
  if (archived) return *archived;
  if (import_local && current) return *current;
  return blank;
}

// Rebuilds the JSON copy in cloud_workspaces from the queue rows. It does nothing unless the copy
// is flagged stale and the format is exactly 2. Two statements have to take effect together, so
// callers hold a transaction.
Status refresh_older_copy(db::sqlite::Connection& conn, const std::string& owner) {
  auto rows = ZARP_TRY(conn.query_all("SELECT copy_stale,format FROM cloud_queue_meta WHERE owner=?1", {Value{owner}}));
  if (rows.empty() || ZARP_TRY(db::sqlite::row_get_integer(rows[0], 0)) == 0 ||
      ZARP_TRY(db::sqlite::row_get_integer(rows[0], 1)) != 2)
    return ok();
  auto state = ZARP_TRY(read_queue_state(conn, owner));
  if (!state) return ok();
  const std::string text = dump_json(*state);
  ZARP_TRY(conn.execute("UPDATE cloud_workspaces SET state=?1 WHERE owner=?2", {Value{text}, Value{owner}}));
  // Hash, flag and problem change in one statement, and the hash is taken from the very text
  // stored above.
  ZARP_TRY(conn.execute("UPDATE cloud_queue_meta SET legacy_hash=?1,copy_stale=0,problem=NULL WHERE owner=?2",
                        {Value{sha256_hex(text)}, Value{owner}}));
  return ok();
}

Status cloud_queue_exit_refresh() {
  auto conn = ZARP_TRY(db::db_open());
  const std::string owner = ZARP_TRY(db::db_active_owner(conn));
  auto tx = ZARP_TRY(conn.begin());
  ZARP_TRY_STATUS(refresh_older_copy(conn, owner));
  return tx.commit();
}

Result<CloudWorkspaceState> switch_workspace_owner(db::sqlite::Connection& conn, const WorkspaceSwitchRequest& request,
                                                   durable::DurableStore& durable_store) {
  // Checks that need no database come first, so a malformed request takes neither the lock nor a
  // transaction.
  if (request.target.empty() || cloud_queue::has_control_character(request.target))
    return fail(errors::kInvalidAccount);
  if (request.projection) {
    if (request.target == kLocalOwner) return fail(errors::kLocalQueue);
    ZARP_TRY_STATUS(cloud_queue::check_queue_identity(request.target, *request.projection));
  }
  // The lock is declared before the transaction and so is released after it, on early returns too.
  // It stays held until the epoch has been advanced.
  const auto durable_lock = durable::lock_store(durable_store);
  // From here on a return without commit drops the changes made so far, including a queue prepared
  // for the target.
  auto tx = ZARP_TRY(conn.begin());

  // Read inside the transaction, so the owner and generation compared here are those the changes
  // below build on.
  const ActiveOwnerState active = ZARP_TRY(read_active_owner_state(conn));
  if (active.owner != request.expected_owner) return fail(cloud_queue::errors::kStaleAccount);
  if (decimal_text(active.generation) != request.expected_generation) return fail(cloud_queue::errors::kLocalChanged);
  // Has to precede the busy check: asking for the active owner only reads and leaves generation
  // and epoch alone.
  if (request.target == active.owner) {
    CloudWorkspaceState snapshot = ZARP_TRY(read_cloud_workspace_with_document(conn));
    ZARP_TRY_STATUS(tx.commit());
    return snapshot;
  }

  const std::optional<Json> current = ZARP_TRY(db::document_load_rows(conn));
  if (current && workspace_is_busy(*current)) return fail(errors::kWorkspaceBusy);
  const TargetRow target = ZARP_TRY(read_target_row(conn, request.target));
  // Runs before admission so that a header it creates can count. The target struct keeps what was
  // read earlier, and needs_queue is not updated.
  if (target.exists && target.needs_queue) ZARP_TRY_STATUS(prepare_owner_queue(conn, request.target));
  ZARP_TRY_STATUS(admit_target(conn, request, target));
  // Import is only for going from the local workspace to an account that has no row yet, so it
  // cannot replace an existing workspace.
  if (request.import_local && (active.owner != kLocalOwner || request.target == kLocalOwner || target.exists))
    return fail(errors::kImportNotAllowed);

  Json blank = blank_workspace_document(current);
  const Json document = target_document(request, target, current, blank);
  ZARP_TRY_STATUS(refresh_older_copy(conn, active.owner));
  // Uses the document loaded before any row was replaced. After the two replacements below, the
  // old content would exist nowhere else.
  ZARP_TRY(conn.execute("UPDATE cloud_workspaces SET archived_document=?1 WHERE owner=?2",
                        {current ? Value{db::json_text(*current)} : Value{}, Value{active.owner}}));
  if (!target.exists) ZARP_TRY_STATUS(create_target_workspace(conn, request));
  // The chosen document was built before this erase, so it keeps its agent section even when it is
  // the blank one.
  blank.erase("externalAgent");
  ZARP_TRY_STATUS(db::replace_document_rows(conn, blank));
  ZARP_TRY_STATUS(db::replace_document_rows(conn, document));
  ZARP_TRY(conn.execute("UPDATE cloud_active SET owner=?1 WHERE id=1", {Value{request.target}}));
  // The document now lives in the rows. An archive left here would be a second copy that ages with
  // the first edit.
  ZARP_TRY(conn.execute("UPDATE cloud_workspaces SET archived_document=NULL WHERE owner=?1", {Value{request.target}}));
  // Makes requests based on the target's earlier generation fail with kLocalChanged. A new account
  // goes from 0 to 1, and the snapshot below already reports the raised number.
  ZARP_TRY(conn.execute("UPDATE cloud_queue_meta SET generation=generation+1 WHERE owner=?1", {Value{request.target}}));
  CloudWorkspaceState snapshot = ZARP_TRY(read_cloud_workspace_with_document(conn));
  durable::advance_epoch(durable_store, durable_lock);
  ZARP_TRY_STATUS(tx.commit());
  return snapshot;
}

Result<CloudWorkspaceState> switch_workspace_owner(db::sqlite::Connection& conn,
                                                   const WorkspaceSwitchRequest& request) {
  return switch_workspace_owner(conn, request, durable::process_store());
}

}  // namespace zarp::cloud_workspace
