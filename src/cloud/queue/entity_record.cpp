/*
 * Turns a queue entity, held as optional JSON parts, into the values of its database row, and
 * mends entities that the strict decoders would refuse. entity_row_values parses the key and has
 * each decoder check its part against the key's kind and id, failing at the first fault.
 * repair_queue_entity runs the same decoders but alters or drops what they refuse, so that its
 * result passes entity_row_values; a rule made stricter in a decoder therefore takes effect in
 * both. The search for credential names is a separate recursive walk over any JSON value.
 */
#include "zarp/cloud_queue/entity_record.h"

#include <algorithm>
#include <array>
#include <span>

#include "zarp/base/json_read.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/db/row_fields.h"

namespace zarp::cloud_queue {

using db::sqlite::Value;

namespace {

constexpr std::array<std::string_view, 14> kKinds = {
    "project",     "task",   "time_block", "note",          "daily_note", "daily_node",   "note_block",
    "daily_block", "thread", "message",    "thread_memory", "proposal",   "ai_operation", "ai_activity"};

// Written as refuse_structured_credentials reduces a key, in lower case with letters and digits
// only; an entry with a capital or an underscore would never match.
constexpr std::array<std::string_view, 9> kCredentialNames = {"apikey",       "idtoken",       "password",
                                                              "accesstoken",  "apppassword",   "refreshtoken",
                                                              "clientsecret", "authorization", "supabasejwtsecret"};

using KeyList = std::span<const std::string_view>;
// Serves both `desired` and the record inside `dirty`, which have the same shape.
constexpr std::array<std::string_view, 3> kRecordKeys = {"entityType", "entityId", "data"};
// Used by the repair to drop extra fields; decode_remote reads the members it needs and does not
// refuse others.
constexpr std::array<std::string_view, 5> kRemoteKeys = {"entityType", "entityId", "revision", "deleted", "data"};
constexpr std::array<std::string_view, 5> kDirtyKeys = {"baseRevision", "record", "changedAt", "pendingSince",
                                                        "legacy"};

bool listed(KeyList keys, std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

Failure invalid() { return fail(errors::kInvalidQueueState); }

// The part must be an object holding only the listed keys.
Status check_known_fields(const Json& part, KeyList keys, std::string_view part_name) {
  if (!part.is_object()) return invalid();
  // Going through the keys in sorted order makes the reported field predictable: with extras "b"
  // and "a" in `dirty`, the error names "dirty.a".
  for (const auto& k : sorted_keys(part))
    if (!listed(keys, k)) return fail(std::string(errors::kUnknownField) + std::string(part_name) + "." + k);
  return ok();
}

// Covers integers held as unsigned and as signed; a fraction such as 1.5 is neither.
bool is_non_negative_integer(const Json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// Expects a value that passed is_non_negative_integer. Reading unsigned values as such keeps those
// above the signed 64-bit maximum intact.
std::string decimal(const Json& v) {
  return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
}

}  // namespace

bool is_entity_kind(std::string_view kind) { return std::find(kKinds.begin(), kKinds.end(), kind) != kKinds.end(); }
bool is_block_kind(std::string_view kind) { return kind == "note_block" || kind == "daily_block"; }

// The pointer leads into `entity`, so a caller can set or reset the part in place, but only while
// the entity lives. An unknown name gives nullptr.
std::optional<Json>* part_named(CloudQueueEntity& entity, std::string_view name) {
  if (name == "desired") return &entity.desired;
  if (name == "remote") return &entity.remote;
  if (name == "dirty") return &entity.dirty;
  if (name == "quarantine") return &entity.quarantine;
  if (name == "restored") return &entity.restored;
  return nullptr;
}

// The key is JSON text holding exactly two strings: ["task","t1"] gives kind "task" and id "t1".
// An unknown kind or an empty id is refused.
Result<RecordKey> parse_record_key(std::string_view key) {
  auto parsed = parse_json(key);
  // The order matters: the elements are looked at only after the value is known to be an array of
  // two.
  if (!parsed.ok() || !parsed->is_array() || parsed->size() != 2 || !(*parsed)[0].is_string() ||
      !(*parsed)[1].is_string())
    return fail(errors::kInvalidRecordKey);
  RecordKey out{(*parsed)[0].get<std::string>(), (*parsed)[1].get<std::string>()};
  if (!is_entity_kind(out.kind) || out.id.empty()) return fail(errors::kInvalidRecordKey);
  return out;
}

// Each record repeats the kind and id of its key. Requiring both to be equal keeps a record from
// being stored in another entity's row.
bool record_matches_key(const Json& part, std::string_view kind, std::string_view id) {
  const std::string* type = find_text_member(part, "entityType");
  const std::string* entity = find_text_member(part, "entityId");
  return type != nullptr && entity != nullptr && *type == kind && *entity == id;
}

// `part_name` serves only the unknown-field error, so that a fault inside a dirty record is
// reported as "dirty.record". What is returned is the text of `data` alone, since kind and id have
// columns of their own.
Result<std::string> decode_desired(const Json& part, std::string_view kind, std::string_view id,
                                   std::string_view part_name) {
  ZARP_TRY_STATUS(check_known_fields(part, kRecordKeys, part_name));
  if (!record_matches_key(part, kind, id)) return invalid();
  const Json* data = find_member(part, "data");
  if (data == nullptr || !data->is_object()) return invalid();
  return db::json_text(*data);
}

Result<RemoteColumns> decode_remote(const Json& part, std::string_view kind, std::string_view id) {
  if (!record_matches_key(part, kind, id)) return invalid();
  const Json* data = find_member(part, "data");
  // Missing and null data are both accepted and leave the data column empty.
  if (data != nullptr && !data->is_object() && !data->is_null()) return invalid();
  // The revision must be text. A number is refused here, which is why the repair converts it
  // beforehand.
  const std::string* revision = find_text_member(part, "revision");
  const Json* deleted = find_member(part, "deleted");
  if (revision == nullptr || deleted == nullptr || !deleted->is_boolean()) return invalid();
  RemoteColumns out{*revision, deleted->get<bool>(), std::nullopt};
  if (data != nullptr && data->is_object()) out.data = db::json_text(*data);
  return out;
}

// The needed members are checked, but the whole object is returned, so members beyond them are
// kept in the stored text.
Result<std::string> decode_legacy(const Json& legacy) {
  if (!legacy.is_object()) return invalid();
  const Json* data = find_member(legacy, "data");
  // Stricter than decode_remote: `data` may be null but has to be present.
  if (data == nullptr || !(data->is_object() || data->is_null())) return invalid();
  if (find_text_member(legacy, "revision") == nullptr || find_text_member(legacy, "convertedAt") == nullptr)
    return invalid();
  return db::json_text(legacy);
}

Result<DirtyColumns> decode_dirty(const Json& part, std::string_view kind, std::string_view id) {
  ZARP_TRY_STATUS(check_known_fields(part, kDirtyKeys, "dirty"));
  const Json* record = find_member(part, "record");
  if (record == nullptr) return invalid();
  DirtyColumns out;
  // A null record stands for a delete. It is stored as the text "null", which differs from the
  // empty value that an entity without a dirty part gets.
  out.record = record->is_null() ? std::string("null") : ZARP_TRY(decode_desired(*record, kind, id, "dirty.record"));
  const std::string* base = find_text_member(part, "baseRevision");
  if (base == nullptr) return invalid();
  out.base_revision = *base;
  out.changed_at = ZARP_TRY(json_number_value(find_member(part, "changedAt")));
  out.pending_since = ZARP_TRY(json_number_value(find_member(part, "pendingSince")));
  // A null legacy counts as absent.
  if (const Json* legacy = find_member(part, "legacy"); legacy != nullptr && !legacy->is_null())
    out.legacy = ZARP_TRY(decode_legacy(*legacy));
  return out;
}

Result<std::vector<Value>> entity_row_values(const std::string& owner, const std::string& key,
                                             const CloudQueueEntity& entity) {
  // Kind and id come from the key alone, and the parts are measured against them.
  const RecordKey parsed = ZARP_TRY(parse_record_key(key));
  Value desired;
  if (entity.desired) desired = Value{ZARP_TRY(decode_desired(*entity.desired, parsed.kind, parsed.id))};
  // Values left at their default mark an absent part, so the three columns are filled together or
  // not at all.
  Value remote_revision, remote_deleted, remote_data;
  if (entity.remote) {
    RemoteColumns remote = ZARP_TRY(decode_remote(*entity.remote, parsed.kind, parsed.id));
    remote_revision = Value{remote.revision};
    remote_deleted = Value{std::int64_t{remote.deleted ? 1 : 0}};
    remote_data = db::sqlite::text_or_null(remote.data);
  }
  // The flag is 0 or 1 and never empty, so a row shows whether it has a dirty part without a look
  // at the columns beside it.
  Value dirty{std::int64_t{0}}, dirty_base, dirty_record, changed_at, pending_since, dirty_legacy;
  if (entity.dirty) {
    DirtyColumns d = ZARP_TRY(decode_dirty(*entity.dirty, parsed.kind, parsed.id));
    dirty = Value{std::int64_t{1}};
    dirty_base = Value{d.base_revision};
    dirty_record = Value{d.record};
    changed_at = d.changed_at;
    pending_since = d.pending_since;
    dirty_legacy = db::sqlite::text_or_null(d.legacy);
  }
  Value quarantine;
  if (entity.quarantine) {
    if (!entity.quarantine->is_object()) return invalid();
    quarantine = Value{db::json_text(*entity.quarantine)};
  }
  Value restored;
  if (entity.restored) restored = ZARP_TRY(json_number_value(&*entity.restored));
  // The values are told apart by position only, so their order is part of this function's contract
  // and a new one shifts all that follow it.
  return std::vector<Value>{Value{owner},  Value{key},      Value{parsed.kind}, Value{parsed.id},
                            desired,       remote_revision, remote_deleted,     remote_data,
                            dirty,         dirty_base,      dirty_record,       changed_at,
                            pending_since, dirty_legacy,    quarantine,         restored};
}

// An entity counts through its kind or through a non-null dirty.legacy, so a "task" with legacy
// data is one too. An invalid key is no failure here; the legacy check still decides.
bool is_block_record(std::string_view key, const CloudQueueEntity& entity) {
  auto parsed = parse_record_key(key);
  if (parsed.ok() && is_block_kind(parsed->kind)) return true;
  if (!entity.dirty || !entity.dirty->is_object()) return false;
  const Json* legacy = find_member(*entity.dirty, "legacy");
  return legacy != nullptr && !legacy->is_null();
}

// Works on its own copy of the entity and returns nothing when the key is invalid or no part
// survives. The parts are mended in a fixed order, because the dirty part borrows from an already
// checked `desired`.
std::optional<CloudQueueEntity> repair_queue_entity(const std::string& key, CloudQueueEntity e,
                                                    std::vector<QueueRepair>& notes) {
  auto parsed = parse_record_key(key);
  if (!parsed.ok()) {
    // This note carries no kind, since an invalid key yields none.
    notes.push_back({"dropped an entry with an invalid key", std::nullopt});
    return std::nullopt;
  }
  const std::string& kind = parsed->kind;
  const std::string& id = parsed->id;
  std::vector<QueueRepair> made;
  auto note = [&](std::string detail) { made.push_back({std::move(detail), kind}); };
  auto drop_unlisted = [&](Json& part, KeyList keys, std::string_view part_name) {
    if (!part.is_object()) return;
    // The loop walks the sorted key list and not the part itself, so erasing does not disturb it.
    for (const auto& k : sorted_keys(part)) {
      if (listed(keys, k)) continue;
      part.erase(k);
      note("dropped field " + std::string(part_name) + "." + k);
    }
  };

  if (e.desired) {
    // Extra fields go first; decode_desired would otherwise refuse the whole part because of one
    // of them.
    drop_unlisted(*e.desired, kRecordKeys, "desired");
    if (auto d = decode_desired(*e.desired, kind, id); !d.ok()) {
      note("dropped desired: " + d.error());
      e.desired.reset();
    }
  }

  // Remembered because the part may be reset below, and a dropped server copy must later be told
  // from one that never existed.
  const bool had_remote = e.remote.has_value();
  if (e.remote) {
    Json& remote = *e.remote;
    if (remote.is_object()) {
      drop_unlisted(remote, kRemoteKeys, "remote");
      // 7 becomes "7". A negative or fractional number is left alone and makes decode_remote
      // refuse the part below.
      if (auto r = remote.find("revision"); r != remote.end() && is_non_negative_integer(*r)) {
        *r = decimal(*r);
        note("remote revision stored as text");
      }
      // Without a boolean flag the data decides: missing or null data means deleted, anything else
      // means not deleted.
      if (auto d = remote.find("deleted"); d == remote.end() || !d->is_boolean()) {
        const Json* data = find_member(remote, "data");
        remote["deleted"] = data == nullptr || data->is_null();
        note("remote deleted flag taken from its data");
      }
    }
    if (auto r = decode_remote(remote, kind, id); !r.ok()) {
      note("dropped remote: " + r.error());
      e.remote.reset();
    }
  }

  const bool had_dirty = e.dirty.has_value();
  if (e.dirty && !e.dirty->is_object()) {
    note("dropped dirty: not an object");
    e.dirty.reset();
  } else if (e.dirty) {
    Json& dirty = *e.dirty;
    drop_unlisted(dirty, kDirtyKeys, "dirty");
    // Text is kept as it is, a non-negative integer becomes text, and everything else, a missing
    // member included, falls to "0".
    if (auto b = dirty.find("baseRevision"); b != dirty.end() && b->is_string()) {
    } else if (b != dirty.end() && is_non_negative_integer(*b)) {
      *b = decimal(*b);
      note("dirty base revision stored as text");
    } else {
      dirty["baseRevision"] = "0";
      note("dirty base revision reset to 0, so the server reports a conflict");
    }
    auto record = dirty.find("record");
    // Missing and null differ: a null record is already a valid delete and stays, while a missing
    // one is filled from `desired` or, without that, becomes a delete.
    if (record == dirty.end()) {
      dirty["record"] = e.desired ? *e.desired : Json(nullptr);
      note(e.desired ? "dirty record missing: taken from desired" : "dirty record missing: kept as a delete");
    } else if (!record->is_null()) {
      drop_unlisted(*record, kRecordKeys, "dirty.record");
      if (!decode_desired(*record, kind, id, "dirty.record").ok()) {
        // `desired` has passed decode_desired above, so its copy is a usable record for the same
        // kind and id.
        if (e.desired) {
          *record = *e.desired;
          note("dirty record taken from desired");
        } else {
          note("dropped dirty: its record was unusable");
          e.dirty.reset();
        }
      }
    }
    // Asked again because the part may just have been reset, after which the reference `dirty`
    // must not be used.
    if (e.dirty) {
      // A time that is not a number is removed by itself, so that it does not cost the whole dirty
      // part.
      for (const char* member : {"changedAt", "pendingSince"})
        if (auto m = dirty.find(member); m != dirty.end() && !m->is_number()) {
          dirty.erase(m);
          note(std::string("dropped dirty.") + member);
        }
      if (auto l = dirty.find("legacy"); l != dirty.end() && !decode_legacy(*l).ok()) {
        dirty.erase(l);
        note("dropped dirty.legacy");
      }
      // The strict decoder has the last word on the mended part, so nothing is kept that
      // entity_row_values would refuse.
      if (auto d = decode_dirty(dirty, kind, id); !d.ok()) {
        note("dropped dirty: " + d.error());
        e.dirty.reset();
      }
    }
  }
  // `desired` goes with a dropped dirty part; left behind, it would be a value with nothing
  // marking it as changed.
  if (had_dirty && !e.dirty) e.desired.reset();

  // Applies only when a server copy was present and had to be dropped. An entity that never had
  // one keeps its `desired`, and so does one with a usable dirty part.
  if (had_remote && !e.remote && !e.dirty && e.desired) {
    note("dropped desired: its server copy was unusable");
    e.desired.reset();
  }
  if (e.quarantine && !e.quarantine->is_object()) {
    note(std::string("dropped quarantine: ") + errors::kInvalidQueueState);
    e.quarantine.reset();
  }
  // The same test as in entity_row_values, where a refused value would fail the whole row.
  if (e.restored && !json_number_value(&*e.restored).ok()) {
    note(std::string("dropped restored: ") + errors::kInvalidQueueState);
    e.restored.reset();
  }
  notes.insert(notes.end(), made.begin(), made.end());
  // The notes are handed over before this check, so the caller learns what was dropped even when
  // no entity is left.
  if (e.empty()) return std::nullopt;
  return e;
}

// Descends through arrays and objects to any depth and judges member names, not values. The first
// match ends the walk with a failure; a plain value at the top passes.
Status refuse_structured_credentials(const Json& value) {
  if (value.is_array()) {
    for (const auto& item : value) ZARP_TRY_STATUS(refuse_structured_credentials(item));
    return ok();
  }
  if (!value.is_object()) return ok();
  for (const auto& [k, v] : value.items()) {
    // Lower-casing ASCII letters and skipping all but letters and digits makes spellings meet:
    // "accessToken", "access_token" and "Access-Token" all become "accesstoken".
    std::string normalised;
    for (char c : k) {
      if (c >= 'A' && c <= 'Z') normalised.push_back(static_cast<char>(c - 'A' + 'a'));
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) normalised.push_back(c);
    }
    // The whole reduced name must match, so "passwordHint" is not taken for "password". A match
    // fails whatever the value is, even null.
    if (std::find(kCredentialNames.begin(), kCredentialNames.end(), normalised) != kCredentialNames.end())
      return fail(errors::kStructuredCredentials);
    ZARP_TRY_STATUS(refuse_structured_credentials(v));
  }
  return ok();
}

}  // namespace zarp::cloud_queue
