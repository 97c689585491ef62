#include "zarp/calendar/icloud/icloud_reset.h"

#include <vector>

#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/cache_revisions.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/repeat/series_rule_cache.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

// Calendars with cached rows, and calendars whose revision was ever raised
// (a calendar emptied by a write still has one).
constexpr std::string_view kAccountCalendars =
    "SELECT DISTINCT calendar_id FROM remote_events WHERE provider = ?1 AND account = ?2\n"
    "             UNION SELECT calendar_id FROM remote_calendar_revisions WHERE provider = ?1 AND account = ?2";
constexpr std::string_view kDeleteAccountRows = "DELETE FROM remote_events WHERE provider = ?1 AND account = ?2";

}  // namespace

Status reset_icloud_cache_rows(std::string_view provider, std::string_view account) {
  return db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    const std::string key = cache_account_key(account);
    const std::vector<db::Value> keys = {std::string(provider), key};
    // Dropped without commit on any failure: the engine rolls it back.
    db::Transaction tx = ZARP_TRY(conn.begin());
    std::vector<db::Row> calendars = ZARP_TRY(conn.query_all(kAccountCalendars, keys));
    for (const db::Row& row : calendars) {
      std::string calendar_id = ZARP_TRY(db::row_get_text(row, 0));
      ZARP_TRY_STATUS(bump_calendar_revision(conn, provider, key, calendar_id));
    }
    ZARP_TRY(conn.execute(kDeleteAccountRows, keys));
    return tx.commit();
  });
}

Status reset_icloud_local_blocking(const std::optional<std::string>& expected_account) {
  credentials::ICloudLogin login = ZARP_TRY(credentials::icloud_credentials_load(calendar_account_guard));
  ZARP_TRY_STATUS(account_changed_error(expected_account, login.apple_id));
  // Each memo is emptied under its own lock; a fetch running meanwhile may
  // refill one, but the revision raise below keeps its rows out of the cache.
  icloud_window_memo_clear();
  icloud_forget_write_indexes();
  icloud_color_memo_clear();
  forget_calendar_memo(kIcloudProvider, login.apple_id, std::nullopt);
  return reset_icloud_cache_rows(kIcloudProvider, login.apple_id);
}

}  // namespace zarp::calendar
