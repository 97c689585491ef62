// The whole change queue as one JSON object (the queue state object), its
// header and conflicts: the checks and decoders every write goes through.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_queue/entity_record.h"
#include "zarp/db/sqlite/value.h"

namespace zarp::cloud_queue {

// Records by record key, in ascending byte order of the keys.
using QueueRecords = std::map<std::string, CloudQueueEntity>;

// A queue state object taken apart.
struct CloudQueueSplit {
  Json header = Json::object();  // the header keys whose values are not null
  QueueRecords records;
  Json conflicts = Json::array();
};

// The header in row form (beside `version`, always 1).
struct QueueHeaderRow {
  std::string device_id;
  std::string cursor;
  std::optional<std::string> workspace_epoch;
  db::sqlite::Value push_limit;
  std::optional<std::string> in_flight;  // JSON text
  std::optional<std::int64_t> block_format;
};

struct ConflictRow {
  std::string operation_id;
  std::string request;
  std::string reply;
  std::optional<std::string> keys;
};

bool is_header_key(std::string_view key);
bool is_part_name(std::string_view key);

// The owner and version, the three required part maps, then the structured
// credential refusal over the whole object.
Status check_queue_identity(const std::string& owner, const Json& state);
Result<CloudQueueSplit> split_queue_state(const Json& state);
Result<QueueHeaderRow> decode_queue_header(const std::string& owner, const Json& header);
Result<ConflictRow> decode_conflict(const Json& conflict);
bool queue_needs_block_format(const CloudQueueSplit& split);

}  // namespace zarp::cloud_queue
