// The older copy of a queue: the queue state object that earlier builds kept
// as one text in the `state` column of cloud_workspaces. Reading it repairs
// what it can; migrating it turns it into queue rows and the meta row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zarp/cloud_queue/queue_state.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_queue {

struct DecodedQueueCopy {
  CloudQueueSplit split;
  std::vector<QueueRepair> notes;
};

Result<DecodedQueueCopy> decode_queue_copy(const std::string& owner, std::string_view text);

struct MigrationHooks {
  std::function<long long()> now_ms;                   // empty: the system clock
  std::function<void(const std::string&)> diagnostic;  // empty: standard error
};

// Makes the owner's queue rows and meta row from its older copy, inside the
// caller's transaction. An unreadable copy is recorded as the queue's problem,
// not returned as a failure.
Status migrate_queue_copy(db::sqlite::Connection& conn, const std::string& owner, const MigrationHooks& hooks);
// With the system clock and standard error: the form the schema step installs.
Status migrate_queue_copy(db::sqlite::Connection& conn, const std::string& owner);

}  // namespace zarp::cloud_queue
