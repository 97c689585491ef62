/*
 * Writes an owner's header, record and conflict rows, passing each through its decoder before
 * binding it. replace_queue_rows clears all three tables and then calls the three writers; each
 * writer can also be used alone. Writing a block format header or a block record also raises the
 * format in the owner's meta row. The first failure stops the work with earlier statements already
 * executed, so undoing them depends on the caller's transaction.
 */
#include "zarp/cloud_queue/queue_rows.h"

#include "zarp/cloud_queue/json_values.h"

namespace zarp::cloud_queue {

using db::sqlite::Value;

namespace {

constexpr const char* kHeaderUpsert =
    "INSERT INTO cloud_queue_header(owner,version,device_id,cursor,workspace_epoch,push_limit,in_flight,block_format) "
    "VALUES(?1,1,?2,?3,?4,?5,?6,?7)\n"
    "         ON CONFLICT(owner) DO UPDATE SET "
    "version=excluded.version,device_id=excluded.device_id,cursor=excluded.cursor,\n"
    "         workspace_epoch=excluded.workspace_epoch,push_limit=excluded.push_limit,in_flight=excluded.in_flight,\n"
    "         block_format=excluded.block_format";

// The placeholders follow the order of entity_row_values, with dirty_legacy before quarantine and
// restored. kEntityColumns puts dirty_legacy last, so the two orders cannot be interchanged
// without storing values in the wrong columns.
constexpr const char* kEntityUpsert =
    "INSERT INTO cloud_queue_entities(owner,key,kind,entity_id,desired,remote_revision,remote_deleted,remote_data,"
    "dirty,dirty_base,dirty_record,changed_at,pending_since,dirty_legacy,quarantine,restored)\n"
    "    VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)\n"
    "    ON CONFLICT(owner,key) DO UPDATE SET "
    "kind=excluded.kind,entity_id=excluded.entity_id,desired=excluded.desired,\n"
    "    "
    "remote_revision=excluded.remote_revision,remote_deleted=excluded.remote_deleted,remote_data=excluded.remote_data,"
    "\n"
    "    "
    "dirty=excluded.dirty,dirty_base=excluded.dirty_base,dirty_record=excluded.dirty_record,changed_at=excluded."
    "changed_at,\n"
    "    "
    "pending_since=excluded.pending_since,dirty_legacy=excluded.dirty_legacy,quarantine=excluded.quarantine,restored="
    "excluded.restored";

constexpr const char* kEntityDelete = "DELETE FROM cloud_queue_entities WHERE owner=?1 AND key=?2";
// The format<?1 condition means the format can only go up: 2 becomes 3, and 3 or more stays.
// Without a meta row nothing is updated and no error results, so whoever creates that row must set
// the format itself.
constexpr const char* kRaiseFormat = "UPDATE cloud_queue_meta SET format=?1 WHERE owner=?2 AND format<?1";

Status raise_to_block_format(db::sqlite::Connection& conn, const std::string& owner) {
  ZARP_TRY(conn.execute(kRaiseFormat, {Value{std::int64_t{3}}, Value{owner}}));
  return ok();
}

}  // namespace

Status write_queue_header(db::sqlite::Connection& conn, const std::string& owner, const Json& header) {
  const QueueHeaderRow row = ZARP_TRY(decode_queue_header(owner, header));
  ZARP_TRY(conn.execute(
      kHeaderUpsert, {Value{owner}, Value{row.device_id}, Value{row.cursor},
                      db::sqlite::text_or_null(row.workspace_epoch), row.push_limit,
                      db::sqlite::text_or_null(row.in_flight), row.block_format ? Value{*row.block_format} : Value{}}));
  if (present_member(header, "blockFormat") != nullptr) ZARP_TRY_STATUS(raise_to_block_format(conn, owner));
  return ok();
}

Status write_entity_rows(db::sqlite::Connection& conn, const std::string& owner,
                         const std::vector<std::pair<std::string, CloudQueueEntity>>& records) {
  // Collected over the whole batch so that the meta row is updated at most once, after the loop.
  // Deleted records do not count towards it, and once one block record is found the remaining ones
  // are not tested.
  bool block_record = false;
  for (const auto& [key, entity] : records) {
    // A record with no parts is stored as the absence of a row; deleting a key that has none
    // simply changes nothing.
    if (entity.empty()) {
      auto* remove = ZARP_TRY(conn.prepare_cached(kEntityDelete));
      ZARP_TRY(remove->execute({Value{owner}, Value{key}}));
      continue;
    }
    auto values = ZARP_TRY(entity_row_values(owner, key, entity));
    auto* upsert = ZARP_TRY(conn.prepare_cached(kEntityUpsert));
    ZARP_TRY(upsert->execute(values));
    if (!block_record) block_record = is_block_record(key, entity);
  }
  if (block_record) ZARP_TRY_STATUS(raise_to_block_format(conn, owner));
  return ok();
}

Status write_queue_entities(db::sqlite::Connection& conn, const std::string& owner, const QueueRecords& records) {
  // Copying from the map keeps its ascending key order, which write_entity_rows then follows.
  std::vector<std::pair<std::string, CloudQueueEntity>> ordered(records.begin(), records.end());
  return write_entity_rows(conn, owner, ordered);
}

Status write_queue_conflicts(db::sqlite::Connection& conn, const std::string& owner, const Json& conflicts) {
  // The list is replaced as a whole, so seq restarts at 0 and three conflicts get 0, 1 and 2 in
  // array order. A value that is not an array leaves the owner with no conflicts.
  ZARP_TRY(conn.execute("DELETE FROM cloud_queue_conflicts WHERE owner=?1", {Value{owner}}));
  if (!conflicts.is_array()) return ok();
  std::int64_t seq = 0;
  for (const auto& conflict : conflicts) {
    const ConflictRow row = ZARP_TRY(decode_conflict(conflict));
    ZARP_TRY(conn.execute(
        "INSERT INTO cloud_queue_conflicts(owner,seq,operation_id,request,reply,keys) VALUES(?1,?2,?3,?4,?5,?6)",
        {Value{owner}, Value{seq++}, Value{row.operation_id}, Value{row.request}, Value{row.reply},
         db::sqlite::text_or_null(row.keys)}));
  }
  return ok();
}

Status delete_queue_rows(db::sqlite::Connection& conn, const std::string& owner) {
  // SQLite cannot bind a table name as a parameter, so it is joined into the text from these fixed
  // literals; the owner is still bound.
  for (const char* table : {"cloud_queue_header", "cloud_queue_entities", "cloud_queue_conflicts"})
    ZARP_TRY(conn.execute(std::string("DELETE FROM ") + table + " WHERE owner=?1", {Value{owner}}));
  return ok();
}

Status replace_queue_rows(db::sqlite::Connection& conn, const std::string& owner, const CloudQueueSplit& split) {
  // Has to come first: the record writer touches only the keys it is given, so rows for keys
  // missing from the split would otherwise survive.
  ZARP_TRY_STATUS(delete_queue_rows(conn, owner));
  ZARP_TRY_STATUS(write_queue_header(conn, owner, split.header));
  ZARP_TRY_STATUS(write_queue_entities(conn, owner, split.records));
  return write_queue_conflicts(conn, owner, split.conflicts);
}

}  // namespace zarp::cloud_queue
