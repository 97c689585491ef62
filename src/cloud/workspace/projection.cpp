/*
 * Turns the front end's view of the workspace into pending changes on the active owner's queue
 * rows. A delta or a full projection is reduced to a list of change items, each item is merged
 * with its stored row, and the rows that changed are written before the queue generation goes up
 * by one. The in-flight batch from the header travels along, because a record that is being sent
 * cannot be treated as settled. No transaction is opened here, so the caller must hold one for the
 * rows and the generation to stay in step.
 */
#include "zarp/cloud_workspace/projection.h"

#include <array>

#include "zarp/base/json_read.h"
#include "zarp/base/wall_clock.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/cloud_queue/queue_copy.h"
#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/cloud_workspace/owner_state.h"
#include "zarp/cloud_workspace/queue_reader.h"
#include "zarp/db/row_fields.h"

namespace zarp::cloud_workspace {

using cloud_queue::CloudQueueEntity;
using db::sqlite::Value;

namespace {

using cloud_queue::present_member;

constexpr std::size_t kErrorScalars = 200;
constexpr std::size_t kMaxEntityIdBytes = 200;

struct ChangeItem {
  std::string key;
  // A held item may fill a row that has no desired part, but it neither replaces nor removes an
  // existing one.
  bool hold = false;
  std::optional<Json> record;  // none: a removal
};

// A projected record's data: its `data` member when present and not null.
const Json* data_of(const Json* record) {
  if (record == nullptr || !record->is_object()) return nullptr;
  const Json* data = find_member(*record, "data");
  return data != nullptr && !data->is_null() ? data : nullptr;
}

const Json* data_of(const std::optional<Json>& record) { return record ? data_of(&*record) : nullptr; }

// When either pointer is null, the result is true only if both are: missing data equals missing
// data and differs from every present value.
bool same_data(const Json* a, const Json* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return json_equal(*a, *b);
}

// Repeated keys collapse into one. Keys are matched as text, so to hold an upserted record a key
// must be spelled exactly as make_record_key writes it.
Result<std::set<std::string>> read_held(const Json& value) {
  const Json* held = find_member(value, "held");
  if (held == nullptr || !held->is_array()) return fail(errors::kMissingHeld);
  std::set<std::string> keys;
  for (const auto& item : *held) {
    if (!item.is_string()) return fail(errors::kInvalidHeldKey);
    keys.insert(item.get<std::string>());
  }
  return keys;
}

Result<bool> read_hold_workspace(const Json& value) {
  const Json* hold = find_member(value, "holdWorkspace");
  if (hold == nullptr || !hold->is_boolean()) return fail(errors::kMissingHold);
  return hold->get<bool>();
}

// An absent blockFormat and an explicit null mean the same: no format.
Json block_format_of(const Json& value) {
  const Json* format = find_member(value, "blockFormat");
  return format != nullptr ? *format : Json(nullptr);
}

std::string kind_of_key(const std::string& key) {
  auto parsed = cloud_queue::parse_record_key(key);
  return parsed.ok() ? parsed->kind : std::string();
}

// Checks the whole delta before the header is read, so a malformed delta fails before any row is
// touched. in_flight is set only when there is at least one item.
Result<std::vector<ChangeItem>> delta_items(db::sqlite::Connection& conn, const std::string& owner, const Json& delta,
                                            Json& in_flight) {
  ZARP_TRY_STATUS(cloud_queue::refuse_structured_credentials(delta));
  const Json* upsert = find_member(delta, "upsert");
  if (upsert == nullptr || !upsert->is_array()) return fail(errors::kMissingUpserts);
  const Json* remove = find_member(delta, "remove");
  if (remove == nullptr || !remove->is_array()) return fail(errors::kMissingRemovals);
  const auto held = ZARP_TRY(read_held(delta));
  const bool hold_workspace = ZARP_TRY(read_hold_workspace(delta));

  // Keyed by record, so a key that is both removed and upserted ends as one item: the upsert,
  // stored later, replaces the removal.
  std::map<std::string, ChangeItem> items;
  for (const auto& key : *remove) {
    if (!key.is_string()) return fail(cloud_queue::errors::kInvalidRecordKey);
    const std::string text = key.get<std::string>();
    const auto parsed = ZARP_TRY(cloud_queue::parse_record_key(text));
    items[text] = ChangeItem{text, is_held(held, hold_workspace, text, parsed.kind), std::nullopt};
  }
  // Duplicates are tracked apart from items, because an upsert may replace a removal of the same
  // key but two upserts of one key are an error.
  std::set<std::string> upserted;
  for (const auto& record : *upsert) {
    std::string key = ZARP_TRY(check_projected_record(record));
    if (!upserted.insert(key).second) return fail(errors::kDuplicateEntity);
    const bool hold = is_held(held, hold_workspace, key, record["entityType"].get<std::string>());
    items[key] = ChangeItem{key, hold, record};
  }
  // An empty delta returns before the header check, so its block format is not compared with the
  // stored one.
  if (items.empty()) return std::vector<ChangeItem>{};

  const HeaderCheck header = ZARP_TRY(check_queue_header(conn, owner, block_format_of(delta)));
  in_flight = header.in_flight;
  std::vector<ChangeItem> out;
  // Without a block format on both sides, block items are dropped silently while the other kinds
  // go on.
  for (auto& [key, item] : items)
    if (header.has_block_format || !cloud_queue::is_block_kind(kind_of_key(key))) out.push_back(std::move(item));
  return out;
}

// A full projection removes by absence: a stored record that it does not list becomes a removal,
// unless the record is held or is a block while no block format is agreed.
Result<std::vector<ChangeItem>> full_items(db::sqlite::Connection& conn, const std::string& owner,
                                           const Json& projection, Json& in_flight) {
  const ParsedProjection parsed = ZARP_TRY(parse_cloud_projection(projection));
  const HeaderCheck header = ZARP_TRY(check_queue_header(conn, owner, parsed.block_format));
  in_flight = header.in_flight;

  // Rows without a desired part are left out, so a projected record whose row holds only other
  // parts is handled as new in the second loop.
  auto rows = ZARP_TRY(conn.query_all(
      "SELECT key,kind,desired FROM cloud_queue_entities WHERE owner=?1 AND desired IS NOT NULL", {Value{owner}}));
  struct Stored {
    std::string kind;
    std::string desired;
  };
  std::map<std::string, Stored> stored;
  for (const auto& row : rows) {
    // Column by column: a failure inside the braced Stored{...} would leak.
    std::string key = ZARP_TRY(db::sqlite::row_get_text(row, 0));
    Stored s;
    s.kind = ZARP_TRY(db::sqlite::row_get_text(row, 1));
    s.desired = ZARP_TRY(db::sqlite::row_get_text(row, 2));
    stored.emplace(std::move(key), std::move(s));
  }

  std::vector<ChangeItem> out;
  for (const auto& [key, s] : stored) {
    // Held rows and blocks without an agreed format are skipped before the lookup. Otherwise their
    // absence from the projection would read as a deletion.
    if (is_held(parsed.held, parsed.hold_workspace, key, s.kind)) continue;
    if (cloud_queue::is_block_kind(s.kind) && !header.has_block_format) continue;
    auto projected = parsed.records.find(key);
    if (projected != parsed.records.end()) {
      const Json& data = projected->second["data"];
      // Equal text spares a parse. When the texts differ the values are compared, so a mere
      // difference in formatting is no change, while stored text that cannot be parsed counts as
      // changed.
      if (db::json_text(data) == s.desired) continue;
      auto stored_value = parse_json(s.desired, DuplicateKeys::keep_last);
      if (stored_value.ok() && json_equal(*stored_value, data)) continue;
      out.push_back(ChangeItem{key, false, projected->second});
    } else {
      out.push_back(ChangeItem{key, false, std::nullopt});
    }
  }
  for (const auto& [key, record] : parsed.records) {
    if (stored.count(key) != 0) continue;
    const std::string kind = record["entityType"].get<std::string>();
    if (cloud_queue::is_block_kind(kind) && !header.has_block_format) continue;
    // The hold flag is passed on here, not used to skip: a held record without a desired part is
    // still stored for the first time.
    out.push_back(ChangeItem{key, is_held(parsed.held, parsed.hold_workspace, key, kind), record});
  }
  return out;
}

// Absent parts are left out of the object. An entity with no parts at all gives null.
Json entry_json(const CloudQueueEntity& e) {
  if (e.empty()) return Json(nullptr);
  Json entry = Json::object();
  if (e.desired) entry["desired"] = *e.desired;
  if (e.remote) entry["remote"] = *e.remote;
  if (e.dirty) entry["dirty"] = *e.dirty;
  if (e.quarantine) entry["quarantine"] = *e.quarantine;
  if (e.restored) entry["restored"] = *e.restored;
  return entry;
}

// Reads every affected row first, then merges and writes the changed ones in one call. The
// entities returned are those written, which also decides whether the older copy is marked stale.
Result<std::vector<std::pair<std::string, CloudQueueEntity>>> write_record_changes(db::sqlite::Connection& conn,
                                                                                   const std::string& owner,
                                                                                   std::int64_t save_time,
                                                                                   const std::vector<ChangeItem>& items,
                                                                                   const Json& in_flight) {
  std::vector<std::pair<std::string, CloudQueueEntity>> changed;
  if (items.empty()) return changed;
  const auto mutations = index_in_flight_mutations(in_flight);
  const std::string select =
      std::string("SELECT ") + cloud_queue::kEntityColumns + " FROM cloud_queue_entities WHERE owner=?1 AND key=?2";
  // Runs parallel to items: records[i] is the stored state for items[i], or an empty entity when
  // there is no row.
  std::vector<CloudQueueEntity> records;
  records.reserve(items.size());
  for (const auto& item : items) {
    auto* statement = ZARP_TRY(conn.prepare_cached(select));
    ZARP_TRY_STATUS(statement->bind({Value{owner}, Value{item.key}}));
    auto row = ZARP_TRY(statement->next());
    records.push_back(row ? ZARP_TRY(decode_entity_row(*row)).second : CloudQueueEntity{});
    ZARP_TRY_STATUS(statement->bind({}));  // resets the cursor
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    auto mutation = mutations.find(item.key);
    const Json* projected = item.record ? &*item.record : nullptr;
    if (set_desired_part(records[i], mutation == mutations.end() ? nullptr : &mutation->second, item.hold, projected,
                         save_time))
      changed.emplace_back(item.key, std::move(records[i]));
  }
  ZARP_TRY_STATUS(cloud_queue::write_entity_rows(conn, owner, changed));
  return changed;
}

}  // namespace

Json save_result_json(const ProjectionResult& result) {
  Json out = Json::object();
  out["owner"] = result.owner;
  out["previous"] = result.previous;
  out["generation"] = result.generation;
  out["rows"] = db::sorted(result.rows);
  return out;
}

std::string make_record_key(std::string_view kind, std::string_view id) {
  return dump_json(Json::array({std::string(kind), std::string(id)}));
}

// Kinds outside this list are not covered by a workspace hold and stay free unless held by key.
bool is_workspace_kind(std::string_view kind) {
  static constexpr std::array<std::string_view, 8> kWorkspaceKinds = {
      "task", "note", "project", "time_block", "note_block", "daily_note", "daily_node", "daily_block"};
  return std::find(kWorkspaceKinds.begin(), kWorkspaceKinds.end(), kind) != kWorkspaceKinds.end();
}

namespace {

// The key of the page a block record belongs to ("note_block" ["n","b"] ->
// "note" "n"); empty for other kinds or an id that is not such a pair.
std::string page_key_of_block(const std::string& key, std::string_view kind) {
  if (!cloud_queue::is_block_kind(kind)) return {};
  auto parsed = parse_json(key);
  if (!parsed.ok() || !parsed->is_array() || parsed->size() != 2 || !(*parsed)[1].is_string()) return {};
  auto pair = parse_json((*parsed)[1].get<std::string>());
  if (!pair.ok() || !pair->is_array() || pair->size() != 2 || !(*pair)[0].is_string()) return {};
  return make_record_key(kind == "note_block" ? "note" : "daily_note", (*pair)[0].get<std::string>());
}

}  // namespace

bool is_held(const std::set<std::string>& held, bool hold_workspace, const std::string& key, std::string_view kind) {
  if (held.count(key) != 0 || (hold_workspace && is_workspace_kind(kind))) return true;
  // A held page holds its blocks: a page the front end cannot project as
  // blocks must not read as the deletion of every block it had.
  if (held.empty()) return false;
  // With ["note","n"] held, a note_block whose id is the text ["n","b"] gives the page key
  // ["note","n"] and so is held too.
  const std::string page = page_key_of_block(key, kind);
  return !page.empty() && held.count(page) != 0;
}

Result<std::string> check_projected_record(const Json& record) {
  const std::string* kind = find_text_member(record, "entityType");
  if (kind == nullptr) return fail(errors::kInvalidEntityType);
  const std::string* id = find_text_member(record, "entityId");
  if (id == nullptr) return fail(errors::kInvalidEntityId);
  const Json* data = find_member(record, "data");
  // The limit counts bytes, not characters: in UTF-8 an id of 100 two-byte letters just fits. Data
  // must be an object, so a record with null data is refused and cannot serve as a removal.
  if (!cloud_queue::is_entity_kind(*kind) || id->empty() || id->size() > kMaxEntityIdBytes ||
      cloud_queue::has_control_character(*id) || data == nullptr || !data->is_object())
    return fail(errors::kInvalidProjection);
  return make_record_key(*kind, *id);
}

Result<ParsedProjection> parse_cloud_projection(const Json& projection) {
  const Json* records = find_member(projection, "records");
  if (records == nullptr || !records->is_array()) return fail(errors::kMissingRecords);
  ZARP_TRY_STATUS(cloud_queue::refuse_structured_credentials(projection));
  ParsedProjection out;
  out.held = ZARP_TRY(read_held(projection));
  out.hold_workspace = ZARP_TRY(read_hold_workspace(projection));
  out.block_format = block_format_of(projection);
  for (const auto& record : *records) {
    std::string key = ZARP_TRY(check_projected_record(record));
    // A second record with the same key fails even when its data is identical.
    if (!out.records.emplace(std::move(key), record).second) return fail(errors::kDuplicateEntity);
  }
  return out;
}

Result<bool> compare_block_format(const Json& expected, const Json& stored) {
  const bool has_expected = !expected.is_null();
  const bool has_stored = !stored.is_null();
  if (!has_expected && !has_stored) return false;
  // Two equal formats give true and two nulls give false, but 2 against null, or 2 against 3,
  // fails as a local change instead of letting blocks be written under a format the other side
  // does not share.
  if (has_expected != has_stored || !json_equal(expected, stored)) return fail(cloud_queue::errors::kLocalChanged);
  return true;
}

Result<HeaderCheck> check_queue_header(db::sqlite::Connection& conn, const std::string& owner,
                                       const Json& block_format) {
  auto rows =
      ZARP_TRY(conn.query_all("SELECT in_flight,block_format FROM cloud_queue_header WHERE owner=?1", {Value{owner}}));
  // The callers here get this far only when the owner state reported a header, so a missing row is
  // an error.
  if (rows.empty()) return fail(errors::kQueueMissing);
  HeaderCheck out;
  auto in_flight = ZARP_TRY(parse_json_column(ZARP_TRY(db::sqlite::row_get_optional_text(rows[0], 0))));
  out.in_flight = in_flight ? std::move(*in_flight) : Json(nullptr);
  // Only a numeric column counts as a stored format. NULL or text reads as none, and then fails
  // against a projection that names a format.
  const auto stored = sql_number_value(*ZARP_TRY(db::sqlite::row_get_value(rows[0], 1)));
  out.has_block_format = ZARP_TRY(compare_block_format(block_format, stored ? *stored : Json(nullptr)));
  return out;
}

// Mutations without a text type and id are skipped, not reported. When two name the same record,
// the later one is kept.
std::map<std::string, Json> index_in_flight_mutations(const Json& in_flight) {
  std::map<std::string, Json> out;
  const Json* mutations = find_member(in_flight, "mutations");
  if (mutations == nullptr || !mutations->is_array()) return out;
  for (const auto& m : *mutations) {
    const std::string* kind = find_text_member(m, "entityType");
    const std::string* id = find_text_member(m, "entityId");
    if (kind != nullptr && id != nullptr) out[make_record_key(*kind, *id)] = m;
  }
  return out;
}

// Merges one projected record, or its removal when projected is null, into the stored entity. On
// false the entity is untouched. On true the desired part follows the projection and the dirty
// part is either cleared or rebuilt, while the remote, quarantine and restored parts stay as they
// were.
bool set_desired_part(CloudQueueEntity& record, const Json* mutation, bool hold, const Json* projected,
                      std::optional<std::int64_t> time) {
  // Under a hold, only a record that has no desired part yet may come in; edits and removals stop
  // here.
  if (hold && (record.desired || projected == nullptr)) return false;
  const Json* new_data = data_of(projected);
  // Only the data is compared, so a difference in other members of the record is no change.
  // Removing a record that has no desired data also ends here.
  if (same_data(data_of(record.desired), new_data)) return false;

  // Stays null when the remote record is marked deleted, so a local removal agrees with a remote
  // one.
  const Json* remote_data = nullptr;
  if (record.remote && record.remote->is_object()) {
    const Json* deleted = find_member(*record.remote, "deleted");
    if (!(deleted != nullptr && deleted->is_boolean() && deleted->get<bool>()))
      remote_data = present_member(*record.remote, "data");
  }
  auto set_desired = [&] {
    if (projected != nullptr) record.desired = *projected;
    else record.desired.reset();
  };
  // Agreement with the remote cancels the pending change: with remote A and a pending edit to B,
  // editing back to A leaves nothing to send. This must not happen while a mutation for the record
  // is in flight, since B may still reach the remote and the return to A would be lost.
  if (mutation == nullptr && same_data(new_data, remote_data)) {
    record.dirty.reset();
    set_desired();
    return true;
  }

  // A copy, because the pointers taken below lead into it and must outlive the replacement of
  // record.dirty.
  const Json old = record.dirty && record.dirty->is_object() ? *record.dirty : Json(nullptr);
  const bool had_dirty = record.dirty.has_value();
  Json dirty = Json::object();
  // The base of an earlier pending change wins over the current remote revision, because the local
  // edits started from it. A dirty base of "5" stays "5" when the remote is at "7"; with no base
  // and no remote revision it is "0".
  if (const std::string* base = find_text_member(old, "baseRevision")) dirty["baseRevision"] = *base;
  else if (const std::string* revision = record.remote ? find_text_member(*record.remote, "revision") : nullptr)
    dirty["baseRevision"] = *revision;
  else dirty["baseRevision"] = "0";
  // A null record marks the pending change as a removal.
  dirty["record"] = projected != nullptr ? *projected : Json(nullptr);
  if (time) dirty["changedAt"] = *time;
  else if (const Json* changed = present_member(old, "changedAt")) dirty["changedAt"] = *changed;

  const Json* mutation_data = nullptr;
  if (mutation != nullptr) {
    const std::string* action = find_text_member(*mutation, "action");
    // Any action other than put counts as having no data, which then matches a pending removal,
    // whose record is null.
    if (action != nullptr && *action == "put") mutation_data = present_member(*mutation, "data");
  }
  const Json* old_record = find_member(old, "record");
  // Waiting starts anew when nothing was pending, or when the pending record is the very one in
  // flight. If that one has waited since 100 and a new edit comes at 250, pendingSince becomes
  // 250. If the pending record already differs from the one in flight, 100 is kept.
  const bool restart = !had_dirty || (mutation != nullptr && same_data(mutation_data, data_of(old_record)));
  const Json* old_pending = present_member(old, "pendingSince");
  if (time && restart) {
    dirty["pendingSince"] = *time;
  } else if (old_pending != nullptr) {
    Json pending = *old_pending;
    // An unsigned value above INT64_MAX would not survive conversion to a signed one, so it is
    // kept as it is and not compared.
    const bool fits =
        pending.is_number_integer() && (!pending.is_number_unsigned() || pending.get<std::uint64_t>() <= INT64_MAX);
    // Handles a clock that was set back: pendingSince 500 with a save at 300 becomes 300, so it is
    // not later than changedAt.
    if (time && fits && *time < pending.get<std::int64_t>()) pending = *time;
    dirty["pendingSince"] = std::move(pending);
  }
  // The dirty part is built afresh, so members of the old one that are not copied explicitly are
  // dropped.
  if (const Json* legacy = present_member(old, "legacy")) dirty["legacy"] = *legacy;
  record.dirty = std::move(dirty);
  set_desired();
  return true;
}

// The owner is checked before anything is written. Later failures can come after rows were
// written, so the caller has to roll back on error.
Result<ProjectionResult> apply_cloud_projection(db::sqlite::Connection& conn, const ProjectionInput& input,
                                                const std::optional<std::string>& expected_owner,
                                                const std::optional<std::string>& cloud_error, std::int64_t save_time) {
  const std::optional<std::string> error =
      cloud_error ? std::optional<std::string>(cloud_queue::first_scalars(*cloud_error, kErrorScalars)) : std::nullopt;
  const ActiveOwnerState state = ZARP_TRY(read_active_owner_state(conn));
  // A caller that names an owner must name the active one. A caller that names none is accepted
  // only while the active owner has neither a header nor a blocked queue.
  if (expected_owner ? *expected_owner != state.owner : (state.has_header || state.blocked))
    return fail(cloud_queue::errors::kStaleAccount);

  std::vector<ChangeItem> items;
  Json in_flight;
  if (!state.has_header) {
    // The local workspace, or a blocked queue: nothing is projected.
  } else if (input.form == ProjectionInput::Form::none) {
    // With a queue present, a save may omit the projection only when it brings an error to record.
    // It then changes no rows but still raises the generation.
    if (!error) return fail(errors::kProjectionMissing);
  } else if (input.form == ProjectionInput::Form::delta) {
    items = ZARP_TRY(delta_items(conn, state.owner, input.value, in_flight));
  } else {
    items = ZARP_TRY(full_items(conn, state.owner, input.value, in_flight));
  }
  const auto changed = ZARP_TRY(write_record_changes(conn, state.owner, save_time, items, in_flight));

  // The generation rises even when no row changed, and a save without an error clears the recorded
  // one. max() keeps an earlier stale mark: 1 stays 1 when this save changed nothing.
  ZARP_TRY(conn.execute(
      "UPDATE cloud_queue_meta SET generation=generation+1,error=?1,copy_stale=max(copy_stale,?3) WHERE owner=?2",
      {error ? Value{*error} : Value{}, Value{state.owner}, Value{std::int64_t{changed.empty() ? 0 : 1}}}));
  // The new generation is computed from the value read at the start, so it matches the stored one
  // only because both happen in the caller's transaction.
  ProjectionResult result{state.owner, decimal_text(state.generation), decimal_text(state.generation + 1),
                          Json::array()};
  for (const auto& [key, entity] : changed) result.rows.push_back(Json{{"entry", entry_json(entity)}, {"key", key}});
  return result;
}

Result<ProjectionResult> apply_cloud_projection(db::sqlite::Connection& conn, const ProjectionInput& input,
                                                const std::optional<std::string>& expected_owner,
                                                const std::optional<std::string>& cloud_error) {
  // The clock is read once, so all records changed by one save share the same time.
  return apply_cloud_projection(conn, input, expected_owner, cloud_error, unix_time_ms());
}

}  // namespace zarp::cloud_workspace
