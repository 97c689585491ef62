// Writing an owner's change queue rows. Every operation runs on the caller's
// connection inside the caller's transaction and begins none of its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zarp/cloud_queue/queue_state.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_queue {

// The entity columns in the order decode_entity_row reads them.
inline constexpr const char* kEntityColumns =
    "key,kind,entity_id,desired,remote_revision,remote_deleted,remote_data,dirty,dirty_base,dirty_record,"
    "changed_at,pending_since,quarantine,restored,dirty_legacy";

Status write_queue_header(db::sqlite::Connection& conn, const std::string& owner, const Json& header);
// Upserts each record with a part, deletes each record without one, in key order.
Status write_queue_entities(db::sqlite::Connection& conn, const std::string& owner, const QueueRecords& records);
// The same for records in the given order.
Status write_entity_rows(db::sqlite::Connection& conn, const std::string& owner,
                         const std::vector<std::pair<std::string, CloudQueueEntity>>& records);
Status write_queue_conflicts(db::sqlite::Connection& conn, const std::string& owner, const Json& conflicts);
// The header, record and conflict rows (not the meta row).
Status delete_queue_rows(db::sqlite::Connection& conn, const std::string& owner);
Status replace_queue_rows(db::sqlite::Connection& conn, const std::string& owner, const CloudQueueSplit& split);

}  // namespace zarp::cloud_queue
