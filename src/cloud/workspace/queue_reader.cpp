/*
 * Rebuilds one owner's queue document from its header row, entity rows and conflict rows. The
 * header comes first, and without it the read ends with no state. Each entity row is decoded into
 * an entity with optional parts, which are then regrouped into maps by record key. A column that
 * cannot be read or parsed fails the whole read, so no partial document is returned. The queries
 * open no transaction here, so they share one view of the data only when the caller holds one.
 */
#include "zarp/cloud_workspace/queue_reader.h"

#include <map>

#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/cloud_queue/queue_state.h"
#include "zarp/cloud_workspace/owner_state.h"
#include "zarp/db/row_fields.h"

namespace zarp::cloud_workspace {

using cloud_queue::CloudQueueEntity;
using db::sqlite::Row;
using db::sqlite::Value;

namespace {

// Column positions in the entity SELECT. They must follow the order of
// cloud_queue::kEntityColumns, because decode_entity_row reads by index alone.
enum EntityColumn : std::size_t {
  kKey,
  kKind,
  kEntityId,
  kDesired,
  kRemoteRevision,
  kRemoteDeleted,
  kRemoteData,
  kDirty,
  kDirtyBase,
  kDirtyRecord,
  kChangedAt,
  kPendingSince,
  kQuarantine,
  kRestored,
  kDirtyLegacy
};

// A row keeps kind and id in their own columns and only the bare data as JSON, so the full record
// has to be put together again for the desired and dirty parts.
Json record_object(const std::string& kind, const std::string& id, Json data) {
  return Json{{"data", std::move(data)}, {"entityId", id}, {"entityType", kind}};
}

// SQL NULL and the JSON text null both come back as no value, so a desired column holding null
// produces no desired part.
Result<std::optional<Json>> json_column(const Row& row, std::size_t i) {
  return parse_json_column(ZARP_TRY(db::sqlite::row_get_optional_text(row, i)));
}

// Keeps the stored number as it is, so a push limit of 2.5 stays 2.5; NULL gives no value and the
// caller leaves the member out.
Result<std::optional<Json>> number_column(const Row& row, std::size_t i) {
  return sql_number_value(*ZARP_TRY(db::sqlite::row_get_value(row, i)));
}

}  // namespace

Result<std::pair<std::string, CloudQueueEntity>> decode_entity_row(const Row& row) {
  std::string key = ZARP_TRY(db::sqlite::row_get_text(row, kKey));
  const std::string kind = ZARP_TRY(db::sqlite::row_get_text(row, kKind));
  const std::string id = ZARP_TRY(db::sqlite::row_get_text(row, kEntityId));
  CloudQueueEntity e;
  if (auto desired = ZARP_TRY(json_column(row, kDesired))) e.desired = record_object(kind, id, std::move(*desired));
  // The revision decides whether there is a remote part. With a NULL revision the deleted flag and
  // the remote data are not looked at.
  if (auto revision = ZARP_TRY(db::sqlite::row_get_optional_text(row, kRemoteRevision))) {
    const Value* deleted = ZARP_TRY(db::sqlite::row_get_value(row, kRemoteDeleted));
    // A deleted column that is NULL or not an integer counts as not deleted.
    const auto* flag = std::get_if<std::int64_t>(deleted);
    auto data = ZARP_TRY(json_column(row, kRemoteData));
    e.remote = Json{{"data", data ? std::move(*data) : Json(nullptr)},
                    {"deleted", flag != nullptr && *flag != 0},
                    {"entityId", id},
                    {"entityType", kind},
                    {"revision", *revision}};
  }
  const Value* dirty = ZARP_TRY(db::sqlite::row_get_value(row, kDirty));
  // Only the integer 0 means no pending change; a value of another type counts as dirty. A dirty
  // row must name its base revision, so dirty 1 with a NULL dirty_base is an invalid queue state.
  if (const auto* flag = std::get_if<std::int64_t>(dirty); flag == nullptr || *flag != 0) {
    auto base = ZARP_TRY(db::sqlite::row_get_optional_text(row, kDirtyBase));
    if (!base) return fail(cloud_queue::errors::kInvalidQueueState);
    Json part = Json::object();
    part["baseRevision"] = *base;
    if (auto changed = ZARP_TRY(number_column(row, kChangedAt))) part["changedAt"] = *changed;
    if (auto legacy = ZARP_TRY(json_column(row, kDirtyLegacy))) part["legacy"] = std::move(*legacy);
    if (auto pending = ZARP_TRY(number_column(row, kPendingSince))) part["pendingSince"] = *pending;
    auto record = ZARP_TRY(json_column(row, kDirtyRecord));
    // A null record is meaningful: it stands for a pending removal, so the member is written even
    // without data.
    part["record"] = record ? record_object(kind, id, std::move(*record)) : Json(nullptr);
    e.dirty = std::move(part);
  }
  if (auto quarantine = ZARP_TRY(json_column(row, kQuarantine))) e.quarantine = std::move(*quarantine);
  if (auto restored = ZARP_TRY(number_column(row, kRestored))) e.restored = std::move(*restored);
  return std::make_pair(std::move(key), std::move(e));
}

Result<std::optional<Json>> read_queue_state(db::sqlite::Connection& conn, const std::string& owner) {
  auto headers = ZARP_TRY(conn.query_all(
      "SELECT version,device_id,cursor,workspace_epoch,push_limit,in_flight,block_format FROM cloud_queue_header "
      "WHERE owner=?1",
      {Value{owner}}));
  // A missing header is a successful read with no value, which callers can tell apart from a
  // failed one.
  if (headers.empty()) return std::optional<Json>{};
  const Row& h = headers[0];
  Json state = Json::object();
  state["version"] = ZARP_TRY(db::sqlite::row_get_integer(h, 0));
  state["owner"] = owner;
  state["deviceId"] = ZARP_TRY(db::sqlite::row_get_text(h, 1));
  state["cursor"] = ZARP_TRY(db::sqlite::row_get_text(h, 2));
  // Epoch, push limit and block format appear only when their columns are set, whereas inFlight is
  // present in every document and is null when nothing is being pushed.
  if (auto epoch = ZARP_TRY(db::sqlite::row_get_optional_text(h, 3))) state["workspaceEpoch"] = *epoch;
  if (auto limit = ZARP_TRY(number_column(h, 4))) state["pushLimit"] = *limit;
  auto in_flight = ZARP_TRY(json_column(h, 5));
  state["inFlight"] = in_flight ? std::move(*in_flight) : Json(nullptr);
  if (auto format = ZARP_TRY(number_column(h, 6))) state["blockFormat"] = *format;

  auto rows = ZARP_TRY(
      conn.query_all(std::string("SELECT ") + cloud_queue::kEntityColumns + " FROM cloud_queue_entities WHERE owner=?1",
                     {Value{owner}}));
  std::map<std::string, CloudQueueEntity> records;
  for (const auto& row : rows) {
    auto [key, entity] = ZARP_TRY(decode_entity_row(row));
    records.emplace(std::move(key), std::move(entity));
  }
  // The array follows seq and not the order of insertion, so rows inserted as 1 then 0 are
  // returned as 0 then 1.
  auto conflict_rows = ZARP_TRY(conn.query_all(
      "SELECT request,reply,keys FROM cloud_queue_conflicts WHERE owner=?1 ORDER BY seq", {Value{owner}}));
  Json conflicts = Json::array();
  for (const auto& row : conflict_rows) {
    Json conflict = Json::object();
    auto request = ZARP_TRY(json_column(row, 0));
    auto reply = ZARP_TRY(json_column(row, 1));
    auto keys = ZARP_TRY(json_column(row, 2));
    // Request and reply are kept as null when they have no value; only keys may be absent from a
    // conflict.
    conflict["request"] = request ? std::move(*request) : Json(nullptr);
    conflict["reply"] = reply ? std::move(*reply) : Json(nullptr);
    if (keys) conflict["keys"] = std::move(*keys);
    conflicts.push_back(std::move(conflict));
  }

  // The parts are moved out of records, which must not be read after this loop. The order of the
  // five slots has to match present.
  Json parts[5] = {Json::object(), Json::object(), Json::object(), Json::object(), Json::object()};
  for (auto& [key, e] : records) {
    const std::optional<Json>* present[5] = {&e.desired, &e.remote, &e.dirty, &e.quarantine, &e.restored};
    for (int i = 0; i < 5; ++i)
      if (*present[i]) parts[i][key] = std::move(**present[i]);
  }
  state["desired"] = std::move(parts[0]);
  state["remote"] = std::move(parts[1]);
  state["dirty"] = std::move(parts[2]);
  if (!parts[3].empty()) state["quarantine"] = std::move(parts[3]);
  if (!parts[4].empty()) state["restored"] = std::move(parts[4]);
  state["conflicts"] = std::move(conflicts);
  // Sorting gives the members a fixed order, so equal states print as equal text.
  return std::optional<Json>{db::sorted(std::move(state))};
}

}  // namespace zarp::cloud_workspace
