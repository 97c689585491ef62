/*
 * Turns a patch object into row writes on the caller's connection, in a fixed order: plugin, agent
 * and AI history sections, then deletions, then upserts, then state and note workspaces. A
 * collection's change is an object such as {"delete":["b1"],"upsert":[...]}, which change_member
 * reads by name and JSON kind. A change of the wrong kind is passed over as if absent, while the
 * first failing write ends the run and leaves the earlier ones for the caller's transaction to
 * undo.
 */
#include "zarp/document/document_patch.h"

#include <algorithm>
#include <array>

#include "zarp/base/json_read.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"

namespace zarp::document {

using db::sqlite::Value;

namespace {

// These names are joined into the DELETE text, because SQL cannot bind a table name as a
// parameter. They must therefore stay fixed table names and never come from the patch.
constexpr std::array<const char*, 5> kCollections = {"blocks", "projects", "tasks", "threads", "proposals"};

// The member of the collection's change object when it has the given kind.
const Json* change_member(const Json& patch, const char* collection, const char* member,
                          bool (Json::*kind)() const noexcept) {
  // Both levels may be missing or of another kind without an error. For example, a list under
  // threads.upsert fails the is_object test and yields null, so the caller skips it while
  // threads.delete still runs.
  const Json* change = find_member(patch, collection);
  if (change == nullptr || !change->is_object()) return nullptr;
  const Json* value = find_member(*change, member);
  return value != nullptr && (value->*kind)() ? value : nullptr;
}

// The members of an object in ascending byte order of their names.
std::vector<std::pair<std::string, const Json*>> by_name(const Json& object) {
  // The pointers refer into the object, so it must outlive the list. Sorting fixes the write order
  // whatever order the object keeps.
  std::vector<std::pair<std::string, const Json*>> out;
  for (const auto& [name, value] : object.items()) out.emplace_back(name, &value);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace

Status apply_document_patch(db::sqlite::Connection& conn, const Json& input) {
  if (!input.is_object()) return fail(db::errors::kDocumentNotObject);
  // The rows get what a full save would store: no credential members.
  const Json patch = db::scrub_document_for_storage(input);

  ZARP_TRY_STATUS(db::save_plugin_workspace(conn, find_member(patch, "plugins")));
  ZARP_TRY_STATUS(db::save_external_agent_workspace(conn, find_member(patch, "externalAgent")));
  ZARP_TRY_STATUS(db::save_ai_history(conn, find_member(patch, "aiOperations"), find_member(patch, "aiActivities")));

  // All deletions finish before the first upsert, so an id named in both ends up stored.
  for (const char* collection : kCollections) {
    const Json* ids = change_member(patch, collection, "delete", &Json::is_array);
    if (ids == nullptr) continue;
    const std::string sql = std::string("DELETE FROM ") + collection + " WHERE id = ?1";
    for (const auto& id : *ids) {
      if (!id.is_string()) continue;
      auto* statement = ZARP_TRY(conn.prepare_cached(sql));
      ZARP_TRY(statement->execute({Value{id.get<std::string>()}}));
    }
  }

  if (const Json* blocks = change_member(patch, "blocks", "upsert", &Json::is_array))
    for (const auto& block : *blocks) {
      const auto id = db::text_field(block, "id");
      if (!id) continue;
      // The stored links are read before the save and handed to it, since the patch's block is not
      // their source here.
      const auto links = ZARP_TRY(db::load_block_calendar_links(conn, id));
      ZARP_TRY_STATUS(db::save_blocks(conn, block, links, true));
    }
  if (const Json* projects = change_member(patch, "projects", "upsert", &Json::is_array))
    for (const auto& project : *projects) ZARP_TRY_STATUS(db::save_projects(conn, project, true));
  if (const Json* tasks = change_member(patch, "tasks", "upsert", &Json::is_array))
    for (const auto& task : *tasks) ZARP_TRY_STATUS(db::save_tasks(conn, task, true));
  if (const Json* threads = change_member(patch, "threads", "upsert", &Json::is_object))
    for (const auto& [name, thread] : by_name(*threads)) ZARP_TRY_STATUS(db::save_threads(conn, name, *thread, true));
  if (const Json* proposals = change_member(patch, "proposals", "upsert", &Json::is_object))
    for (const auto& [name, proposal] : by_name(*proposals)) {
      // The map name stands in for a missing id: {"p1":{"summary":"new"}} looks up the stored
      // calendar state of p1.
      const std::string id = db::text_field(*proposal, "id").value_or(name);
      const auto state = ZARP_TRY(db::load_proposal_calendar_state(conn, id));
      ZARP_TRY_STATUS(db::save_proposals(conn, name, *proposal, state, true));
    }

  if (const Json* state = find_member(patch, "state"); state != nullptr && state->is_object())
    ZARP_TRY_STATUS(db::save_app_state(conn, *state));
  if (const Json* note_workspaces = find_member(patch, "noteWorkspaces"))
    ZARP_TRY_STATUS(db::save_note_workspaces(conn, note_workspaces));
  return ok();
}

}  // namespace zarp::document
