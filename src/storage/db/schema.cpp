#include "zarp/db/schema.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "zarp/base/crypto.h"
#include "zarp/base/json.h"
#include "zarp/base/wall_clock.h"
#include "zarp/db/schema_sql.h"

namespace zarp::db {

namespace fs = std::filesystem;
using sqlite::Connection;
using sqlite::Row;
using sqlite::Value;

namespace {

// What is known of one owner before its transaction opens. legacy_generation and legacy_hash
// describe the older copy as it was last settled; comparing them with the present generation and
// state shows whether there is anything to do.
struct LegacyOwnerRow {
  std::string owner;
  std::int64_t generation = 0;
  // Tells an owner without a meta row from one whose meta columns are NULL, which the optionals
  // alone cannot do.
  bool has_meta = false;
  std::optional<std::int64_t> format;
  std::optional<std::int64_t> legacy_generation;
  std::optional<std::string> legacy_hash;
  // Set only when the meta row records a problem and there is no header row; with a header the
  // recorded problem does not count here.
  bool problem = false;
};

Result<std::vector<LegacyOwnerRow>> read_legacy_rows(Connection& conn) {
  // The left joins keep owners that have no meta or header row yet. All rows are collected before
  // any owner is handled, so no read is open while the tables change.
  auto rows = ZARP_TRY(
      conn.query_all("SELECT w.owner, w.generation, m.owner IS NOT NULL, m.format, m.legacy_generation, m.legacy_hash, "
                     "(m.problem IS NOT NULL AND h.owner IS NULL) "
                     "FROM cloud_workspaces w "
                     "LEFT JOIN cloud_queue_meta m ON m.owner = w.owner "
                     "LEFT JOIN cloud_queue_header h ON h.owner = w.owner"));
  std::vector<LegacyOwnerRow> out;
  for (const auto& row : rows) {
    LegacyOwnerRow r;
    r.owner = ZARP_TRY(sqlite::row_get_text(row, 0));
    r.generation = ZARP_TRY(sqlite::row_get_integer(row, 1));
    r.has_meta = ZARP_TRY(sqlite::row_get_integer(row, 2)) != 0;
    r.format = ZARP_TRY(sqlite::row_get_optional_integer(row, 3));
    r.legacy_generation = ZARP_TRY(sqlite::row_get_optional_integer(row, 4));
    r.legacy_hash = ZARP_TRY(sqlite::row_get_optional_text(row, 5));
    auto problem = ZARP_TRY(sqlite::row_get_optional_integer(row, 6));
    r.problem = problem.value_or(0) != 0;
    out.push_back(std::move(r));
  }
  return out;
}

// No copy gives no digest instead of the hash of an empty text, so it matches a NULL legacy_hash
// in decide_owner.
std::optional<std::string> legacy_digest(const std::optional<std::string>& copy) {
  if (!copy) return std::nullopt;
  return sha256_hex(*copy);
}

struct ParsedCopy {
  std::string cursor;
  std::optional<std::string> workspace_epoch;
};

// Gives nothing for a copy that cannot be used: absent, not a JSON object, without a text cursor,
// or with an epoch that is neither text nor null. A missing or null epoch is accepted and left
// unset.
std::optional<ParsedCopy> parse_copy(const std::optional<std::string>& copy) {
  if (!copy) return std::nullopt;
  auto parsed = parse_json(*copy, DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const Json& obj = *parsed;
  auto cursor = obj.find("cursor");
  if (cursor == obj.end() || !cursor->is_string()) return std::nullopt;
  ParsedCopy out{cursor->get<std::string>(), std::nullopt};
  if (auto epoch = obj.find("workspaceEpoch"); epoch != obj.end()) {
    if (epoch->is_string()) out.workspace_epoch = epoch->get<std::string>();
    else if (!epoch->is_null()) return std::nullopt;
  }
  return out;
}

enum class OwnerOutcome { done, migrate };

// Decides, inside the owner's transaction, whether the older copy still has
// to be migrated; writes the meta row itself when it does not.
Result<OwnerOutcome> decide_owner(Connection& conn, const LegacyOwnerRow& r, const MigrateHooks& hooks) {
  // Without a meta row nothing has been settled yet, and a recorded problem without a header means
  // there are no queue rows to weigh the copy against.
  if (!r.has_meta || r.problem) return OwnerOutcome::migrate;
  // The state is read here, within the transaction, because the list of owners was read before it
  // began.
  auto rows = ZARP_TRY(conn.query_all("SELECT state FROM cloud_workspaces WHERE owner=?1", {Value{r.owner}}));
  if (rows.empty()) return fail("Cloud workspace metadata missing");
  const auto copy = ZARP_TRY(sqlite::row_get_optional_text(rows[0], 0));
  const auto digest = legacy_digest(copy);
  // The generation moved but the copy is the one already settled. Noting the new generation lets
  // the next pass skip this owner without reading or hashing its state.
  if (digest == r.legacy_hash) {
    ZARP_TRY(conn.execute("UPDATE cloud_queue_meta SET legacy_generation=?1 WHERE owner=?2",
                          {Value{r.generation}, Value{r.owner}}));
    return OwnerOutcome::done;
  }
  // Also true when format is NULL, as an empty optional never equals 3.
  if (r.format != 3) return OwnerOutcome::migrate;

  const auto parsed = parse_copy(copy);
  auto headers = ZARP_TRY(
      conn.query_all("SELECT cursor,workspace_epoch FROM cloud_queue_header WHERE owner=?1", {Value{r.owner}}));
  if (headers.empty()) return OwnerOutcome::migrate;
  const auto header_cursor = ZARP_TRY(sqlite::row_get_text(headers[0], 0));
  const auto header_epoch = ZARP_TRY(sqlite::row_get_optional_text(headers[0], 1));
  // compare_queue_cursors expects digits, so both cursors are tested before it is called.
  if (!queue_cursor_is_number(header_cursor)) return OwnerOutcome::migrate;
  // The copy loses when it is unreadable, belongs to another epoch, or is not ahead of the header.
  // With header "120", a copy at "95" is set aside, as is one at "120", and one at "121" is
  // migrated. The order matters: parsed is tested before it is dereferenced. A header without an
  // epoch skips the epoch test.
  const bool set_aside = !parsed || (header_epoch && header_epoch != parsed->workspace_epoch) ||
                         !queue_cursor_is_number(parsed->cursor) ||
                         compare_queue_cursors(header_cursor, parsed->cursor) >= 0;
  if (!set_aside) return OwnerOutcome::migrate;

  hooks.diagnostic("Cloud queue: kept the rows holding block documents over an older build's copy");
  // now_ms may be left empty and the wall clock is used instead; diagnostic is called without such
  // a test, so the caller has to supply it.
  const long long now = hooks.now_ms ? hooks.now_ms() : unix_time_ms();
  Json notice = Json::object();
  notice["at"] = now;
  notice["code"] = errors::kQueueNoticeSetAside;
  // Recording both the digest and the generation settles this copy, so the notice is not written
  // again until the state changes.
  ZARP_TRY(conn.execute(
      "UPDATE cloud_queue_meta SET legacy_generation=?1,legacy_hash=?2,copy_stale=1,notice=?3 WHERE owner=?4",
      {Value{r.generation}, sqlite::text_or_null(digest), Value{dump_json(notice)}, Value{r.owner}}));
  return OwnerOutcome::done;
}

// Moves each owner's older queue copy into the queue tables, or sets it
// aside; one transaction per owner, never failing the schema step.
void legacy_queue_pass(Connection& conn, const MigrateHooks& hooks) {
  // A failed read is reported and the pass ends, but schema_migrate carries on with its remaining
  // steps.
  auto rows = read_legacy_rows(conn);
  if (!rows.ok()) {
    hooks.diagnostic("Cloud queue migration skipped: " + rows.error());
    return;
  }
  for (const auto& r : *rows) {
    if (r.format && *r.format > 3) continue;
    // The cheap way out: an unchanged generation needs no transaction. An unset legacy_generation
    // never matches, so such an owner goes on to decide_owner.
    if (r.has_meta && !r.problem && r.legacy_generation == r.generation) continue;

    auto tx = conn.begin();
    if (!tx.ok()) {
      hooks.diagnostic("Cloud queue migration failed: " + tx.error());
      continue;
    }
    // The lambda catches the early returns of the TRY macros, so control always reaches the commit
    // or rollback below.
    Status work = [&]() -> Status {
      auto outcome = ZARP_TRY(decide_owner(conn, r, hooks));
      // Without the hook nothing is written and the empty transaction commits; the owner comes up
      // again on the next pass.
      if (outcome == OwnerOutcome::migrate && hooks.migrate_queue_copy)
        ZARP_TRY_STATUS(hooks.migrate_queue_copy(conn, r.owner));
      return ok();
    }();
    Status end = work.ok() ? tx->commit() : tx->rollback();
    if (!work.ok()) hooks.diagnostic("Cloud queue migration failed: " + work.error());
    else if (!end.ok()) hooks.diagnostic("Cloud queue migration failed: " + end.error());
  }
}

// Drops one leading plus and the leading zeros: "+007" gives "7", and "000" gives "0".
std::string strip_cursor(const std::string& text) {
  std::string digits = text.substr(!text.empty() && text[0] == '+' ? 1 : 0);
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

}  // namespace

// Accepts an optional plus and decimal digits up to 2^128 - 1. "", "+" and "-1" are refused.
bool queue_cursor_is_number(const std::string& text) {
  std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  static const std::string kMax = "340282366920938463463374607431768211455";  // 2^128 - 1
  const std::string digits = strip_cursor(text);
  // With the zeros gone, fewer digits means a smaller number, and texts of equal length sort as
  // their numbers do, so no 128-bit arithmetic is needed.
  return digits.size() < kMax.size() || (digits.size() == kMax.size() && digits <= kMax);
}

// Both texts must have passed queue_cursor_is_number. Length is compared first because plain text
// order would put "10" before "9".
int compare_queue_cursors(const std::string& a, const std::string& b) {
  const std::string x = strip_cursor(a), y = strip_cursor(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x < y ? -1 : (x == y ? 0 : 1);
}

Status schema_migrate(Connection& conn, const MigrateHooks& hooks) {
  auto version_rows = ZARP_TRY(conn.query_all("PRAGMA user_version"));
  if (version_rows.empty()) return fail(errors::kNoVersionRow);
  const std::int64_t version = ZARP_TRY(sqlite::row_get_integer(version_rows[0], 0));
  // Checked before the first write, so a database with a higher version is left as it was.
  if (version > kSchemaVersion)
    return fail(std::string(errors::kDatabaseNewer) + ": " + std::to_string(version) + " > " +
                std::to_string(kSchemaVersion));

  // These batches run on every call whatever the version, so anything added to them must be able
  // to run again on a database that already has it.
  ZARP_TRY_STATUS(conn.execute_batch(schema_sql::kBatchA));
  ZARP_TRY_STATUS(conn.execute_batch(schema_sql::kBatchB));
  ZARP_TRY_STATUS(conn.execute_batch(schema_sql::kBatchC));
  // Results are dropped, so a statement that fails, as adding an existing column does in SQLite,
  // does not stop the migration. This loop stays ahead of legacy_queue_pass, which reads and
  // writes the queue tables.
  for (auto sql : schema_sql::kQueueColumns) (void)conn.execute(sql);
  legacy_queue_pass(conn, hooks);
  for (auto sql : schema_sql::kAddedColumns) (void)conn.execute(sql);

  // Step n leads from version n to n + 1. With five steps, a database at version 2 runs steps 2, 3
  // and 4 and ends at 5; a negative version starts from 0.
  for (std::size_t n = static_cast<std::size_t>(version < 0 ? 0 : version); n < schema_sql::kVersionSteps.size(); ++n) {
    // The step and its version number share one transaction, so a step that fails leaves the old
    // number and is tried again next time.
    const std::string batch = "BEGIN; " + std::string(schema_sql::kVersionSteps[n]) +
                              "; PRAGMA user_version = " + std::to_string(n + 1) + "; COMMIT;";
    Status step = conn.execute_batch(batch);
    // A failure midway can leave the batch's transaction open. The rollback's own result is
    // dropped so that the step's error is the one returned.
    if (!step.ok()) {
      (void)conn.execute("ROLLBACK");
      return step;
    }
  }
  return ok();
}

// A failed query also counts as 0, so the import sees an unreadable table as an empty one.
long long count_rows(Connection& conn, const std::string& query) {
  auto rows = conn.query_all(query);
  if (!rows.ok() || rows->empty()) return 0;
  auto n = sqlite::row_get_integer(rows->front(), 0);
  return n.ok() ? *n : 0;
}

void legacy_events_import(Connection& conn, const fs::path& folder) {
  const fs::path legacy = folder / "events.db";
  struct stat st {};
  // Tested first because ATTACH can create a missing file.
  if (::stat(legacy.c_str(), &st) != 0) return;
  // Rows already present mean there is nothing to bring in, which also keeps a second call from
  // importing again.
  if (count_rows(conn, "SELECT COUNT(*) FROM remote_events") > 0) return;
  if (!conn.execute("ATTACH DATABASE ?1 AS legacy", {Value{legacy.string()}}).ok()) return;

  // OR IGNORE passes over a row that breaks a uniqueness or NOT NULL rule instead of giving up the
  // whole copy. The {} is filled in by with().
  static constexpr const char* kCopy =
      "INSERT OR IGNORE INTO remote_events (id, provider, calendar_id, calendar_title, title, start, end, "
      "start_ms, end_ms, all_day, location, link, color, local_write_ms) "
      "SELECT id, provider, calendar_id, calendar_title, title, start, end, start_ms, end_ms, all_day, "
      "location, link, color, {} FROM legacy.remote_events";
  auto with = [](const char* write_ms) {
    std::string sql = kCopy;
    return sql.replace(sql.find("{}"), 2, write_ms);
  };
  // A legacy table without local_write_ms makes the first statement fail, and the second then
  // writes 0 for every row.
  if (!conn.execute(with("COALESCE(local_write_ms, 0)")).ok()) (void)conn.execute(with("0"));
  (void)conn.execute("DETACH DATABASE legacy");

  // The old file is renamed only once rows are present, so an import that brought nothing can be
  // tried again. A failed rename is ignored: the file stays, but the row count above stops the
  // next call.
  if (count_rows(conn, "SELECT COUNT(*) FROM remote_events") >= 1) {
    std::error_code ignored;
    fs::rename(legacy, folder / "events.db.migrated", ignored);
  }
}

}  // namespace zarp::db
