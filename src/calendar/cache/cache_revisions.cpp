/*
 * Keeps a counter per provider, account and calendar in remote_calendar_revisions, so a reader can
 * tell whether a writer has touched a calendar since an earlier moment. The reader takes a
 * snapshot of the counters, does its work and then verifies the snapshot, while writers raise the
 * counter through bump_calendar_revision. The functions that take a connection run inside whatever
 * transaction the caller has open on it; cache_snapshot and cache_verify_snapshot open a
 * connection for each call.
 */
#include "zarp/calendar/cache/cache_revisions.h"

#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {

// Binds account_key as given, so the caller must already have passed it through cache_account_key.
Result<int64_t> read_calendar_revision(db::Connection& conn, std::string_view provider, std::string_view account_key,
                                       std::string_view calendar_id) {
  db::sqlite::Statement* stmt = ZARP_TRY(conn.prepare_cached(
      "SELECT revision FROM remote_calendar_revisions WHERE provider=?1 AND account=?2 AND calendar_id=?3"));
  ZARP_TRY_STATUS(stmt->bind({std::string(provider), std::string(account_key), std::string(calendar_id)}));
  std::optional<db::Row> row = ZARP_TRY(stmt->next());
  // A calendar without a row reads as 0 instead of failing. The first bump inserts 1, so a
  // snapshot that recorded 0 no longer matches.
  if (!row) return int64_t{0};
  // Stepped to its end: a kept statement left on its row would hold the
  // connection's read transaction open after the caller is done with it.
  ZARP_TRY(stmt->next());
  return db::row_get_integer(*row, 0);
}

Result<CacheSnapshot> snapshot_on(db::Connection& conn, std::string_view provider, std::string_view account,
                                  const std::vector<std::string>& calendar_ids) {
  // Stores the derived key, not the account as passed, so that verify_on can query with it
  // directly.
  CacheSnapshot snapshot{std::string(provider), cache_account_key(account), {}};
  snapshot.revisions.reserve(calendar_ids.size());
  for (const std::string& id : calendar_ids) {
    int64_t revision = ZARP_TRY(read_calendar_revision(conn, snapshot.provider, snapshot.account, id));
    snapshot.revisions.emplace_back(id, revision);
  }
  return snapshot;
}

Status verify_on(db::Connection& conn, const CacheSnapshot& snapshot) {
  for (const auto& [id, revision] : snapshot.revisions) {
    int64_t now = ZARP_TRY(read_calendar_revision(conn, snapshot.provider, snapshot.account, id));
    // The first difference ends the check; a snapshot of no calendars passes.
    if (now != revision) return fail(errors::kCacheChanged);
  }
  return ok();
}

// Run this in the transaction that changes the events, as write_saved_event does, so that the new
// number and the new rows are committed together.
Status bump_calendar_revision(db::Connection& conn, std::string_view provider, std::string_view account,
                              std::string_view calendar_id) {
  ZARP_TRY(
      conn.execute("INSERT INTO remote_calendar_revisions(provider, account, calendar_id, revision) "
                   "VALUES(?1,?2,?3,1)\n        ON CONFLICT(provider,account,calendar_id) DO UPDATE SET "
                   "revision=remote_calendar_revisions.revision+1",
                   {std::string(provider), cache_account_key(account), std::string(calendar_id)}));
  return ok();
}

Result<CacheSnapshot> cache_snapshot(std::string_view provider, std::string_view account,
                                     const std::vector<std::string>& calendar_ids) {
  return db::db_block_on([&]() -> Result<CacheSnapshot> {
    db::Connection conn = ZARP_TRY(db::db_open());
    return snapshot_on(conn, provider, account, calendar_ids);
  });
}

Status cache_verify_snapshot(const CacheSnapshot& snapshot) {
  return db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    return verify_on(conn, snapshot);
  });
}

}  // namespace zarp::calendar
