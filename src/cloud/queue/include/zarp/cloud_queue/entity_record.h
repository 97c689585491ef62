// One record of the change queue under its record key: the five parts in
// JSON form, their strict decoding into the sixteen row values, the
// block-record rule, the repair of records read from an older copy, and the
// refusal of structured credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/value.h"

namespace zarp::cloud_queue {

// The parts of one record; an absent part is nullopt (never a JSON null).
struct CloudQueueEntity {
  std::optional<Json> desired;
  std::optional<Json> remote;
  std::optional<Json> dirty;
  std::optional<Json> quarantine;
  std::optional<Json> restored;

  bool empty() const { return !desired && !remote && !dirty && !quarantine && !restored; }
};

// The part of `entity` called `name` ("desired", "remote", "dirty",
// "quarantine" or "restored"); nullptr for any other name.
std::optional<Json>* part_named(CloudQueueEntity& entity, std::string_view name);

struct RecordKey {
  std::string kind;
  std::string id;
};

// One repair note; notes about the queue as a whole carry no kind.
struct QueueRepair {
  std::string detail;
  std::optional<std::string> kind;
};

// The fourteen entity types, in the queue's order.
bool is_entity_kind(std::string_view kind);
bool is_block_kind(std::string_view kind);

// A text holding a JSON array of two strings: a known kind and a non-empty id.
Result<RecordKey> parse_record_key(std::string_view key);
bool record_matches_key(const Json& part, std::string_view kind, std::string_view id);

// The strict decoders. `part_name` is "desired" or "dirty.record".
Result<std::string> decode_desired(const Json& part, std::string_view kind, std::string_view id,
                                   std::string_view part_name = "desired");
struct RemoteColumns {
  std::string revision;
  bool deleted = false;
  std::optional<std::string> data;
};
Result<RemoteColumns> decode_remote(const Json& part, std::string_view kind, std::string_view id);
struct DirtyColumns {
  std::string base_revision;
  std::string record;  // the record's data as JSON text, or "null"
  db::sqlite::Value changed_at;
  db::sqlite::Value pending_since;
  std::optional<std::string> legacy;
};
Result<DirtyColumns> decode_dirty(const Json& part, std::string_view kind, std::string_view id);
Result<std::string> decode_legacy(const Json& legacy);

// owner, key, kind, entity id, desired, remote_revision, remote_deleted,
// remote_data, dirty, dirty_base, dirty_record, changed_at, pending_since,
// dirty_legacy, quarantine, restored.
Result<std::vector<db::sqlite::Value>> entity_row_values(const std::string& owner, const std::string& key,
                                                         const CloudQueueEntity& entity);

bool is_block_record(std::string_view key, const CloudQueueEntity& entity);

// The record repaired for storage, or nothing when nothing usable is left;
// the notes are appended to `notes`.
std::optional<CloudQueueEntity> repair_queue_entity(const std::string& key, CloudQueueEntity entity,
                                                    std::vector<QueueRepair>& notes);

// Fails when a member name at any depth, reduced to its ASCII letters and
// digits in lower case, names a structured credential.
Status refuse_structured_credentials(const Json& value);

}  // namespace zarp::cloud_queue
