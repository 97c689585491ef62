/*
 * Reads which owner is active and whether its change queue can be used, by joining the active row
 * with the owner's meta and header rows. When no generation is found, the queue is prepared from
 * its older copy and the query runs once more, so a second miss is an error and not a loop. The
 * answer is either blocked with a message, or carries the header flag and the recorded error. The
 * small readers turn column values and JSON text into optional values.
 */
#include "zarp/cloud_workspace/owner_state.h"

#include <sqlite3.h>

#include <cmath>

#include "zarp/cloud_queue/queue_copy.h"
#include "zarp/cloud_queue/queue_errors.h"

namespace zarp::cloud_workspace {

using db::sqlite::Value;

std::string decimal_text(std::int64_t value) { return std::to_string(value); }

std::optional<Json> sql_number_value(const Value& value) {
  if (const auto* n = std::get_if<std::int64_t>(&value)) return Json(*n);
  // An infinite REAL gives nothing, because JSON cannot express it.
  if (const auto* d = std::get_if<double>(&value); d != nullptr && std::isfinite(*d)) return Json(*d);
  return std::nullopt;
}

Result<std::optional<Json>> parse_json_column(const std::optional<std::string>& text) {
  if (!text) return std::optional<Json>{};
  Json parsed = ZARP_TRY(parse_json(*text, DuplicateKeys::keep_last));
  if (parsed.is_null()) return std::optional<Json>{};
  return std::optional<Json>{std::move(parsed)};
}

Result<std::optional<Json>> parse_json_text(const std::optional<std::string>& text) {
  if (!text) return std::optional<Json>{};
  return std::optional<Json>{ZARP_TRY(parse_json(*text, DuplicateKeys::keep_last))};
}

Status prepare_owner_queue(db::sqlite::Connection& conn, const std::string& owner) {
  ZARP_TRY_STATUS(conn.finish_dangling_transaction());
  // Autocommit is off while a transaction is open, and SQLite cannot nest BEGIN. The migration
  // then joins the caller's transaction and leaves commit or rollback to the caller.
  if (sqlite3_get_autocommit(conn.raw()) == 0) return cloud_queue::migrate_queue_copy(conn, owner);
  auto tx = ZARP_TRY(conn.begin());
  Status migrated = cloud_queue::migrate_queue_copy(conn, owner);
  if (!migrated.ok()) {
    (void)tx.rollback();
    return migrated;
  }
  return tx.commit();
}

Result<ActiveOwnerState> read_active_owner_state(db::sqlite::Connection& conn) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool last = attempt == 1;
    auto rows = ZARP_TRY(conn.query_all(
        "SELECT a.owner,m.generation,m.error,h.owner IS NOT NULL,m.format,m.problem,m.notice FROM cloud_active a "
        "LEFT JOIN cloud_queue_meta m ON m.owner=a.owner LEFT JOIN cloud_queue_header h ON h.owner=a.owner "
        "WHERE a.id=1"));
    if (rows.empty()) return fail(cloud_queue::errors::kWorkspaceMetadataMissing);
    const auto& row = rows[0];
    ActiveOwnerState state;
    state.owner = ZARP_TRY(db::sqlite::row_get_text(row, 0));
    const auto generation = ZARP_TRY(db::sqlite::row_get_optional_integer(row, 1));
    // The left join gives NULL here when the owner has no meta row, so this test must come before
    // the other meta columns are read.
    if (!generation) {
      if (last) return fail(cloud_queue::errors::kWorkspaceMetadataMissing);
      ZARP_TRY_STATUS(prepare_owner_queue(conn, state.owner));
      continue;
    }
    state.generation = *generation;
    const auto error = ZARP_TRY(db::sqlite::row_get_optional_text(row, 2));
    const bool header = ZARP_TRY(db::sqlite::row_get_integer(row, 3)) != 0;
    const std::int64_t format = ZARP_TRY(db::sqlite::row_get_integer(row, 4));
    const auto problem = ZARP_TRY(db::sqlite::row_get_optional_text(row, 5));
    state.notice = ZARP_TRY(parse_json_text(ZARP_TRY(db::sqlite::row_get_optional_text(row, 6))));
    // The format is tested first, so a format above 3 blocks the queue even when a header row
    // exists.
    if (format > 3) {
      state.blocked = true;
      state.blocking_kind = failure_kind(errors::kFormatUnsupported);
      state.message = std::string(failure_code_text(errors::kFormatUnsupported));
    } else if (problem && !header) {
      // The migration of the older queue copy records the only problems.
      state.blocked = true;
      state.blocking_kind = failure_kind(cloud_queue::errors::kQueueUnreadable);
      state.message = problem;
    } else {
      // With a header present, a recorded problem does not block. With neither header nor problem,
      // both flags stay false.
      state.has_header = header;
      state.message = error;
    }
    return state;
  }
  return fail(cloud_queue::errors::kWorkspaceMetadataMissing);
}

}  // namespace zarp::cloud_workspace
