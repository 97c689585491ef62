/*
 * Checks a queue's JSON state and breaks it into typed rows, without touching a database.
 * check_queue_identity is the gate for owner, version and the three required maps.
 * split_queue_state then sorts the members into header, records and conflicts, and
 * decode_queue_header and decode_conflict turn the first and last of these into row structs. The
 * functions keep no shared state and report the first fault they meet as a Failure. Once split,
 * queue_needs_block_format tells whether the content calls for the block format.
 */
#include "zarp/cloud_queue/queue_state.h"

#include <array>

#include "zarp/base/json_read.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/db/row_fields.h"

namespace zarp::cloud_queue {

namespace {

// Both split_queue_state and decode_queue_header accept exactly these names. A name added here
// must also be read in decode_queue_header, or its value passes the checks and is lost.
constexpr std::array<std::string_view, 8> kHeaderKeys = {"version",  "owner",     "deviceId",       "cursor",
                                                         "inFlight", "pushLimit", "workspaceEpoch", "blockFormat"};
// split_queue_state dereferences what part_named returns for these names, so each one must be a
// name that part_named knows.
constexpr std::array<std::string_view, 5> kPartNames = {"desired", "remote", "dirty", "quarantine", "restored"};

Failure invalid_state() { return fail(errors::kInvalidQueueState); }

// Floats fail even when whole, so 1.0 is not version 1. Unsigned values are compared as unsigned
// because a number above the signed range would change its value if read as int64. The callers
// pass 1 and 2, for which the cast of expected changes nothing.
bool is_integer_value(const Json* v, std::int64_t expected) {
  if (v == nullptr || !v->is_number_integer()) return false;
  return v->is_number_unsigned() ? v->get<std::uint64_t>() == static_cast<std::uint64_t>(expected)
                                 : v->get<std::int64_t>() == expected;
}

}  // namespace

bool is_header_key(std::string_view key) {
  return std::find(kHeaderKeys.begin(), kHeaderKeys.end(), key) != kHeaderKeys.end();
}
bool is_part_name(std::string_view key) {
  return std::find(kPartNames.begin(), kPartNames.end(), key) != kPartNames.end();
}

// Owner and version come first, so a foreign state gives the stale account error whatever its
// shape; even an array does, having no owner member. A wrong version counts as stale here, while
// decode_queue_header calls it an invalid state.
Status check_queue_identity(const std::string& owner, const Json& state) {
  const std::string* named = find_text_member(state, "owner");
  if (named == nullptr || *named != owner || !is_integer_value(find_member(state, "version"), 1))
    return fail(errors::kStaleAccount);
  // These three maps must be present and be objects. The quarantine and restored maps may be
  // missing.
  for (const char* part : {"desired", "remote", "dirty"}) {
    const Json* map = find_member(state, part);
    if (map == nullptr || !map->is_object()) return invalid_state();
  }
  return refuse_structured_credentials(state);
}

Result<CloudQueueSplit> split_queue_state(const Json& state) {
  if (!state.is_object()) return invalid_state();
  CloudQueueSplit split;
  for (const auto& key : sorted_keys(state)) {
    const Json& value = state[key];
    if (key == "conflicts") {
      // Unlike the part maps, a null conflicts member is refused, because null is not an array.
      if (!value.is_array()) return invalid_state();
      split.conflicts = value;
    } else if (is_part_name(key)) {
      if (value.is_null()) continue;
      if (!value.is_object()) return invalid_state();
      // Turns part → key into key → part: a desired map and a dirty map that both hold t1 give one
      // record with two parts. The null test runs before split.records is indexed, since indexing
      // would create an empty record for a key that has only nulls.
      for (const auto& [record_key, part] : value.items())
        if (!part.is_null()) *part_named(split.records[record_key], key) = part;
    } else if (is_header_key(key)) {
      // A null header member is left out, so later steps see it as absent.
      if (!value.is_null()) split.header[key] = value;
    } else {
      return fail(std::string(errors::kUnknownField) + key);
    }
  }
  return split;
}

// The checks run in a fixed order: unknown keys, owner, version, then field types. A header with
// both an unknown key and a foreign owner therefore reports the key.
Result<QueueHeaderRow> decode_queue_header(const std::string& owner, const Json& header) {
  if (!header.is_object()) return invalid_state();
  for (const auto& key : sorted_keys(header))
    if (!is_header_key(key)) return fail(std::string(errors::kUnknownField) + "header." + key);
  const std::string* named = find_text_member(header, "owner");
  if (named == nullptr || *named != owner) return fail(errors::kStaleAccount);
  if (!is_integer_value(find_member(header, "version"), 1)) return invalid_state();

  auto present = [&](const char* key) { return present_member(header, key); };
  QueueHeaderRow row;
  if (const Json* in_flight = present("inFlight")) {
    if (!in_flight->is_object()) return invalid_state();
    row.in_flight = db::json_text(*in_flight);
  }
  if (const Json* epoch = present("workspaceEpoch")) {
    if (!epoch->is_string()) return invalid_state();
    row.workspace_epoch = epoch->get<std::string>();
  }
  if (const Json* format = present("blockFormat")) {
    // Just the integer 2 passes; 3, 2.0 and "2" make the whole header invalid.
    if (!is_integer_value(format, 2)) return invalid_state();
    row.block_format = 2;
  }
  const std::string* device = find_text_member(header, "deviceId");
  const std::string* cursor = find_text_member(header, "cursor");
  if (device == nullptr || cursor == nullptr) return invalid_state();
  row.device_id = *device;
  row.cursor = *cursor;
  // The limit is optional and keeps fractions: 2.5 is accepted, the text "5" is refused.
  row.push_limit = ZARP_TRY(json_number_value(find_member(header, "pushLimit")));
  return row;
}

// The operation id is lifted out of the request into its own field, while request and reply are
// kept whole as JSON text. Unknown members are refused at the top level of the conflict, not
// inside request or reply.
Result<ConflictRow> decode_conflict(const Json& conflict) {
  if (!conflict.is_object()) return invalid_state();
  for (const auto& key : sorted_keys(conflict))
    if (key != "request" && key != "reply" && key != "keys")
      return fail(std::string(errors::kUnknownField) + "conflict." + key);
  const Json* request = find_member(conflict, "request");
  const Json* reply = find_member(conflict, "reply");
  const Json* keys = find_member(conflict, "keys");
  if (request == nullptr || !request->is_object() || reply == nullptr || !reply->is_object()) return invalid_state();
  const std::string* operation = find_text_member(*request, "operationId");
  if (operation == nullptr) return invalid_state();
  // Absent and null keys both leave row.keys empty; an array is stored as text, and other types
  // are refused.
  if (keys != nullptr && !keys->is_null() && !keys->is_array()) return invalid_state();
  ConflictRow row{*operation, db::json_text(*request), db::json_text(*reply), std::nullopt};
  if (keys != nullptr && keys->is_array()) row.keys = db::json_text(*keys);
  return row;
}

// One sign is enough: a blockFormat in the header, whatever its value, or a single block record.
// The header is asked first, which saves the walk over the records.
bool queue_needs_block_format(const CloudQueueSplit& split) {
  if (present_member(split.header, "blockFormat") != nullptr) return true;
  for (const auto& [key, entity] : split.records)
    if (is_block_record(key, entity)) return true;
  return false;
}

}  // namespace zarp::cloud_queue
