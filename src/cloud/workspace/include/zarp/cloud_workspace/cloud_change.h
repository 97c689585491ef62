// Storing the outcome of one cloud synchronisation step (the body of
// cloud_commit), only when the queue is still the one the front end read.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_queue/entity_record.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::cloud_workspace {

namespace errors {
inline constexpr const char* kInvalidChange = "Invalid cloud queue change";
}  // namespace errors

struct CloudChangeResult {
  std::string owner;
  std::string generation;
  std::optional<Json> notice;    // as read before the change
  std::optional<Json> document;  // when asked for: the document as stored after it
};

Result<CloudChangeResult> apply_cloud_change(db::sqlite::Connection& conn, const std::string& owner,
                                             const std::string& generation, const Json& change,
                                             const std::optional<Json>& document, bool read_document);
// The same on a new connection to the main database.
Result<CloudChangeResult> apply_cloud_change(const std::string& owner, const std::string& generation,
                                             const Json& change, const std::optional<Json>& document,
                                             bool read_document);

Result<cloud_queue::CloudQueueEntity> decode_queue_entry(const Json& entry);

}  // namespace zarp::cloud_workspace
