/*
 * Builds a queue document in memory: an empty one for an owner, or an existing one with a
 * projection merged in. The merge first checks the owner, the projection and the block format,
 * then splits the document into entities by record key. It passes the projected records to
 * set_desired_part key by key and joins the entities into the document's maps again. A failed
 * check returns an error instead of a partly merged document.
 */
#include "zarp/cloud_workspace/queue_import.h"

#include <set>

#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/cloud_queue/queue_state.h"
#include "zarp/cloud_workspace/projection.h"
#include "zarp/db/row_fields.h"

namespace zarp::cloud_workspace {

using cloud_queue::CloudQueueEntity;

namespace {

// The queue document again: header members, the part maps, the conflicts.
Json queue_document_json(const cloud_queue::CloudQueueSplit& split) {
  // The header copy brings along the members that are not split by record, such as the cursor.
  Json doc = split.header;
  // Slots are matched by position with present below, so both lists must keep the same order; slot
  // 3 is quarantine in each.
  Json parts[5] = {Json::object(), Json::object(), Json::object(), Json::object(), Json::object()};
  for (const auto& [key, e] : split.records) {
    const std::optional<Json>* present[5] = {&e.desired, &e.remote, &e.dirty, &e.quarantine, &e.restored};
    for (int i = 0; i < 5; ++i)
      if (*present[i]) parts[i][key] = **present[i];
  }
  doc["desired"] = std::move(parts[0]);
  doc["remote"] = std::move(parts[1]);
  doc["dirty"] = std::move(parts[2]);
  // Quarantine and restored are left out when empty, while the three maps above are written even
  // as empty objects. read_queue_state uses the same layout.
  if (!parts[3].empty()) doc["quarantine"] = std::move(parts[3]);
  if (!parts[4].empty()) doc["restored"] = std::move(parts[4]);
  doc["conflicts"] = split.conflicts;
  if (!doc.contains("inFlight")) doc["inFlight"] = nullptr;
  return db::sorted(std::move(doc));
}

}  // namespace

Result<Json> fresh_queue_document(const std::string& owner) {
  const std::string device = ZARP_TRY(random_uuid_v4());
  return db::sorted(Json{{"version", 1},
                         {"owner", owner},
                         {"deviceId", device},
                         {"cursor", "0"},
                         {"inFlight", nullptr},
                         {"desired", Json::object()},
                         {"remote", Json::object()},
                         {"dirty", Json::object()},
                         {"conflicts", Json::array()}});
}

Result<Json> queue_import_projection(const Json& document, const Json& projection, std::int64_t save_time) {
  const std::string* owner = find_text_member(document, "owner");
  if (owner == nullptr) return fail(errors::kInvalidQueueOwner);
  ZARP_TRY_STATUS(cloud_queue::check_queue_identity(*owner, document));
  const ParsedProjection parsed = ZARP_TRY(parse_cloud_projection(projection));
  // A document without blockFormat is compared as null, so it agrees with a projection that has
  // none, and carries_blocks is then false.
  const Json* stored_format = find_member(document, "blockFormat");
  const bool carries_blocks =
      ZARP_TRY(compare_block_format(parsed.block_format, stored_format ? *stored_format : Json(nullptr)));

  cloud_queue::CloudQueueSplit split = ZARP_TRY(cloud_queue::split_queue_state(document));
  const Json* in_flight = find_member(document, "inFlight");
  const auto mutations = index_in_flight_mutations(in_flight ? *in_flight : Json(nullptr));

  // The union of both key sets is needed: a key only in the document gets a null projected record,
  // and a key only in the projection gets a new entity from operator[] below.
  std::set<std::string> keys;
  for (const auto& [key, entity] : split.records) keys.insert(key);
  for (const auto& [key, record] : parsed.records) keys.insert(key);
  for (const std::string& key : keys) {
    const cloud_queue::RecordKey parsed_key = ZARP_TRY(cloud_queue::parse_record_key(key));
    // Without a block format the projection says nothing about blocks, so stored ones are left
    // alone instead of being taken as missing.
    if (cloud_queue::is_block_kind(parsed_key.kind) && !carries_blocks) continue;
    auto projected = parsed.records.find(key);
    auto mutation = mutations.find(key);
    set_desired_part(split.records[key], mutation == mutations.end() ? nullptr : &mutation->second,
                     is_held(parsed.held, parsed.hold_workspace, key, parsed_key.kind),
                     projected == parsed.records.end() ? nullptr : &projected->second, save_time);
  }
  // An entity can end up with no part at all, for example a record that was never pushed and is no
  // longer projected.
  std::erase_if(split.records, [](const auto& entry) { return entry.second.empty(); });
  return queue_document_json(split);
}

}  // namespace zarp::cloud_workspace
