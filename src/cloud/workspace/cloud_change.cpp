/*
 * Applies one change to the active owner's queue rows, and optionally to the document, in a single
 * transaction. The caller names the owner and the generation it last saw; if either no longer
 * matches, the change is refused before anything is written. Header, rows and conflicts are then
 * written in that order, the generation goes up by one, and the commit comes last, so an early
 * return leaves without committing. The second overload opens its own connection and hands over to
 * the first.
 */
#include "zarp/cloud_workspace/cloud_change.h"

#include "zarp/base/json_read.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/cloud_workspace/owner_state.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/main_database.h"

namespace zarp::cloud_workspace {

using db::sqlite::Value;

namespace {

using cloud_queue::present_member;

Result<cloud_queue::QueueRecords> read_rows(const Json& rows) {
  cloud_queue::QueueRecords records;
  for (const auto& row : rows) {
    const std::string* key = find_text_member(row, "key");
    if (!row.is_object() || key == nullptr) return fail(errors::kInvalidChange);
    const Json* entry = present_member(row, "entry");
    // A row with no entry, or a null one, becomes an entity without parts, which
    // write_queue_entities takes as an order to delete that key. If a key occurs twice, the later
    // row wins.
    records[*key] = entry != nullptr ? ZARP_TRY(decode_queue_entry(*entry)) : cloud_queue::CloudQueueEntity{};
  }
  return records;
}

}  // namespace

// Null parts are skipped, so {"desired":null} gives the same empty entity as a row with no entry.
// Names are checked here, but not the shape of the parts.
Result<cloud_queue::CloudQueueEntity> decode_queue_entry(const Json& entry) {
  if (!entry.is_object()) return fail(cloud_queue::errors::kInvalidQueueState);
  cloud_queue::CloudQueueEntity e;
  for (const auto& name : cloud_queue::sorted_keys(entry)) {
    const Json& value = entry[name];
    std::optional<Json>* part = cloud_queue::part_named(e, name);
    if (part == nullptr) return fail(std::string(cloud_queue::errors::kUnknownField) + "entry." + name);
    if (!value.is_null()) *part = value;
  }
  return e;
}

Result<CloudChangeResult> apply_cloud_change(db::sqlite::Connection& conn, const std::string& owner,
                                             const std::string& generation, const Json& change,
                                             const std::optional<Json>& document, bool read_document) {
  // The change is refused outright if it holds credentials, before a transaction is opened. The
  // document is treated differently: such members are stripped from it further down.
  ZARP_TRY_STATUS(cloud_queue::refuse_structured_credentials(change));
  auto tx = ZARP_TRY(conn.begin());
  // Read inside the transaction, so that the generation compared here is the one raised below.
  const ActiveOwnerState state = ZARP_TRY(read_active_owner_state(conn));
  if (state.owner != owner) return fail(cloud_queue::errors::kStaleAccount);
  // With the queue at 7, a caller passing "7" gets "8" back and must pass that next time; a second
  // change that still says "7" is refused. The comparison is by text.
  if (decimal_text(state.generation) != generation) return fail(cloud_queue::errors::kLocalChanged);
  // Without a header there is no queue to change. A blocked queue reports its own reason in place
  // of the general missing error.
  if (!state.has_header)
    return state.blocked && state.message ? fail(state.blocking_kind, *state.message) : fail(errors::kQueueMissing);

  // Tells whether queue content was written. An empty rows array does not count, but an empty
  // conflicts array does, since it clears the list. A change to the document alone leaves it
  // false.
  bool touched = false;
  if (const Json* header = change.is_object() ? present_member(change, "header") : nullptr) {
    if (!header->is_object()) return fail(errors::kInvalidChange);
    ZARP_TRY_STATUS(cloud_queue::write_queue_header(conn, owner, *header));
    touched = true;
  }
  if (const Json* rows = change.is_object() ? find_member(change, "rows") : nullptr;
      rows != nullptr && rows->is_array()) {
    const auto records = ZARP_TRY(read_rows(*rows));
    ZARP_TRY_STATUS(cloud_queue::write_queue_entities(conn, owner, records));
    touched = touched || !rows->empty();
  }
  if (const Json* conflicts = change.is_object() ? present_member(change, "conflicts") : nullptr) {
    if (!conflicts->is_array()) return fail(errors::kInvalidChange);
    ZARP_TRY_STATUS(cloud_queue::write_queue_conflicts(conn, owner, *conflicts));
    touched = true;
  }
  if (document) ZARP_TRY_STATUS(db::replace_document_rows(conn, db::strip_credential_members(*document)));
  // The generation rises even when nothing was touched, and an earlier error is cleared. max keeps
  // copy_stale at 1 once it is set, so an untouched change cannot reset it.
  ZARP_TRY(conn.execute(
      "UPDATE cloud_queue_meta SET generation=generation+1,error=NULL,copy_stale=max(copy_stale,?2) WHERE owner=?1",
      {Value{owner}, Value{std::int64_t{touched ? 1 : 0}}}));
  CloudChangeResult result{owner, decimal_text(state.generation + 1), state.notice, std::nullopt};
  // Read after the writes and before the commit, so the returned document belongs to the
  // generation in the result.
  if (read_document) result.document = ZARP_TRY(db::document_load_rows(conn));
  ZARP_TRY_STATUS(tx.commit());
  return result;
}

Result<CloudChangeResult> apply_cloud_change(const std::string& owner, const std::string& generation,
                                             const Json& change, const std::optional<Json>& document,
                                             bool read_document) {
  auto conn = ZARP_TRY(db::db_open());
  return apply_cloud_change(conn, owner, generation, change, document, read_document);
}

}  // namespace zarp::cloud_workspace
