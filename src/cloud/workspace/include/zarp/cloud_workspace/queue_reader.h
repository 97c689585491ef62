// Rebuilding an owner's queue state object from its rows.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "zarp/cloud_queue/entity_record.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_workspace {

// One row selected with cloud_queue::kEntityColumns: its key and its parts.
Result<std::pair<std::string, cloud_queue::CloudQueueEntity>> decode_entity_row(const db::sqlite::Row& row);

// The owner's queue state object, or nothing when it has no header row.
Result<std::optional<Json>> read_queue_state(db::sqlite::Connection& conn, const std::string& owner);

}  // namespace zarp::cloud_workspace
