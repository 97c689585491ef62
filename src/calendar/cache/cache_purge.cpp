/*
 * Drops a calendar's cached events and raises its revision in one transaction, after forgetting
 * its in-memory entry.
 */
#include "zarp/calendar/cache/cache_purge.h"

#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kDeleteCalendarRows =
    "DELETE FROM remote_events WHERE provider = ?1 AND calendar_id = ?2 AND account = ?3";

}  // namespace

Status purge_calendar_cache(std::string_view provider, std::string_view calendar_id, std::string_view account) {
  forget_calendar_memo(provider, account, std::string(calendar_id));
  return db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    db::Transaction tx = ZARP_TRY(db::db_begin(conn));
    // A window replace that began with the older revision now fails with kCacheChanged, so it
    // cannot put back events fetched before the purge.
    ZARP_TRY_STATUS(bump_calendar_revision(conn, provider, account, calendar_id));
    ZARP_TRY(db::db_execute_with_values(conn, kDeleteCalendarRows,
                                        {std::string(provider), std::string(calendar_id), cache_account_key(account)}));
    return db::db_commit(tx);
  });
}

}  // namespace zarp::calendar
