/*
 * Turns the stored text of an older queue into queue rows and a meta row. decode_queue_copy works
 * in memory: it checks the identity, strips unknown top-level fields, splits the object, then
 * repairs records and drops bad conflicts one at a time, collecting notes as it goes.
 * migrate_queue_copy decodes the owner's text, rewrites the rows when that succeeds, and records
 * the outcome in the meta row either way. A database failure returns at once, so the caller has to
 * roll back its transaction.
 */
#include "zarp/cloud_queue/queue_copy.h"

#include <set>

#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/base/wall_clock.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/db/open_retry.h"
#include "zarp/db/row_fields.h"

namespace zarp::cloud_queue {

using db::sqlite::Value;

namespace {

// The count covers every note, while the set keeps each kind once and in order. Two notes on one
// kind plus one about the whole queue give a count of 3 and a single kind.
Json repaired_notice(const std::vector<QueueRepair>& notes, long long at) {
  std::set<std::string> kinds;
  for (const auto& n : notes)
    if (n.kind) kinds.insert(*n.kind);
  Json notice = Json::object();
  notice["at"] = at;
  notice["code"] = notices::kRepaired;
  notice["count"] = notes.size();
  notice["kinds"] = Json::array();
  for (const auto& k : kinds) notice["kinds"].push_back(k);
  return notice;
}

}  // namespace

Result<DecodedQueueCopy> decode_queue_copy(const std::string& owner, std::string_view text) {
  Json state = ZARP_TRY(parse_json(text, DuplicateKeys::keep_last));
  ZARP_TRY_STATUS(check_queue_identity(owner, state));
  DecodedQueueCopy out;
  // sorted_keys returns its own list of names, so erasing from the object inside the loop does not
  // disturb the iteration.
  for (const auto& key : sorted_keys(state)) {
    if (key == "conflicts" || is_part_name(key) || is_header_key(key)) continue;
    state.erase(key);
    out.notes.push_back({"dropped field " + key, std::nullopt});
  }
  CloudQueueSplit split = ZARP_TRY(split_queue_state(state));
  // Called only for its check; the decoded row is discarded. A header that does not decode fails
  // the whole copy, whereas a bad record or conflict costs only itself.
  ZARP_TRY(decode_queue_header(owner, split.header));

  out.split.header = std::move(split.header);
  for (auto& [key, entity] : split.records)
    if (auto kept = repair_queue_entity(key, std::move(entity), out.notes)) out.split.records.emplace(key, *kept);

  // Each conflict is copied so that its extra fields can be erased. One that is not an object
  // skips the stripping and goes straight to decode_conflict.
  for (Json conflict : split.conflicts) {
    if (conflict.is_object()) {
      for (const auto& key : sorted_keys(conflict)) {
        if (key == "request" || key == "reply" || key == "keys") continue;
        conflict.erase(key);
        out.notes.push_back({"dropped field conflict." + key, std::nullopt});
      }
    }
    if (auto decoded = decode_conflict(conflict); !decoded.ok())
      out.notes.push_back({"dropped a conflict: " + decoded.error(), std::nullopt});
    else out.split.conflicts.push_back(std::move(conflict));
  }
  return out;
}

Status migrate_queue_copy(db::sqlite::Connection& conn, const std::string& owner, const MigrationHooks& hooks) {
  // The meta and header rows may not exist yet, hence the left joins; only a missing workspace row
  // ends the migration with an error.
  auto rows = ZARP_TRY(conn.query_all(
      "SELECT w.generation,w.error,w.state,m.generation,h.owner IS NOT NULL,m.format FROM cloud_workspaces w\n"
      "             LEFT JOIN cloud_queue_meta m ON m.owner=w.owner LEFT JOIN cloud_queue_header h ON h.owner=w.owner\n"
      "             WHERE w.owner=?1",
      {Value{owner}}));
  if (rows.empty()) return fail(errors::kWorkspaceMetadataMissing);
  const auto& row = rows[0];
  const std::int64_t workspace_generation = ZARP_TRY(db::sqlite::row_get_integer(row, 0));
  const auto workspace_error = ZARP_TRY(db::sqlite::row_get_optional_text(row, 1));
  const auto copy = ZARP_TRY(db::sqlite::row_get_optional_text(row, 2));
  const auto meta_generation = ZARP_TRY(db::sqlite::row_get_optional_integer(row, 3));
  const bool has_header = ZARP_TRY(db::sqlite::row_get_integer(row, 4)) != 0;
  std::int64_t format = ZARP_TRY(db::sqlite::row_get_optional_integer(row, 5)).value_or(2);

  const std::optional<std::string> legacy_hash = copy ? std::optional<std::string>(sha256_hex(*copy)) : std::nullopt;
  const long long now = hooks.now_ms ? hooks.now_ms() : unix_time_ms();
  auto diagnostic = [&](const std::string& line) {
    if (hooks.diagnostic) hooks.diagnostic(line);
    else db::write_stderr_line(line);
  };

  std::optional<std::string> problem;
  std::optional<Json> notice;
  // No stored text counts as a successful decode of an empty queue, so it takes the branch that
  // clears the rows.
  Result<DecodedQueueCopy> decoded =
      copy ? decode_queue_copy(owner, *copy) : Result<DecodedQueueCopy>(DecodedQueueCopy{});
  // An unreadable copy leaves the existing queue rows and the stored format as they are. The
  // notice is set only if a header row shows that a queue was already there.
  if (!decoded.ok()) {
    diagnostic("Cloud queue migration failed: " + decoded.error());
    problem = std::string(failure_code_text(errors::kQueueUnreadable)) + ": " + decoded.error();
    if (has_header) notice = Json{{"at", now}, {"code", notices::kOlderCopyUnreadable}};
  } else {
    // Needed for the case without a copy, where replace_queue_rows is not reached and old rows
    // would otherwise remain.
    ZARP_TRY_STATUS(delete_queue_rows(conn, owner));
    format = 2;
    if (copy) {
      for (const auto& n : decoded->notes)
        diagnostic("Cloud queue migration repaired " + n.kind.value_or("queue") + ": " + n.detail);
      if (!decoded->notes.empty()) notice = repaired_notice(decoded->notes, now);
      // Decided here although the row writers raise the format too: their update finds no row on a
      // first migration, and the upsert below overwrites the format in any case.
      if (queue_needs_block_format(decoded->split)) format = 3;
      ZARP_TRY_STATUS(replace_queue_rows(conn, owner, decoded->split));
    }
  }

  // Moves past the stored meta generation without falling behind the workspace: workspace 5 and
  // meta 7 give 8, workspace 12 and meta 7 give 12.
  const std::int64_t generation =
      meta_generation ? std::max(workspace_generation, *meta_generation + 1) : workspace_generation;
  // legacy_generation takes the workspace's own generation, not the advanced one, and copy_stale
  // is 1 exactly when a notice is stored.
  ZARP_TRY(conn.execute(
      "INSERT INTO "
      "cloud_queue_meta(owner,format,generation,error,problem,notice,legacy_generation,legacy_hash,copy_stale)\n"
      "         VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)\n"
      "         ON CONFLICT(owner) DO UPDATE SET "
      "format=excluded.format,generation=excluded.generation,error=excluded.error,\n"
      "         problem=excluded.problem,notice=excluded.notice,legacy_generation=excluded.legacy_generation,\n"
      "         legacy_hash=excluded.legacy_hash,copy_stale=excluded.copy_stale",
      {Value{owner}, Value{format}, Value{generation}, workspace_error ? Value{*workspace_error} : Value{},
       problem ? Value{*problem} : Value{}, notice ? Value{db::json_text(*notice)} : Value{},
       Value{workspace_generation}, legacy_hash ? Value{*legacy_hash} : Value{}, Value{std::int64_t{notice ? 1 : 0}}}));
  return ok();
}

Status migrate_queue_copy(db::sqlite::Connection& conn, const std::string& owner) {
  return migrate_queue_copy(conn, owner, MigrationHooks{});
}

}  // namespace zarp::cloud_queue
