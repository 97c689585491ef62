/*
 * Writes an event that was just saved into the remote_events cache, so that cached reads can find
 * it. cache_saved_event first forgets the calendar's memo, then runs the write as a blocking
 * database step and discards its status, so callers do not learn of a failure. The write raises
 * the calendar's revision and changes its rows in one transaction, and calls sync_remote_database
 * only after the commit.
 */
#include "zarp/calendar/cache/saved_event_cache.h"

#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/calendar/provider/clock.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

// The memo of decoded events trusts json_version without comparing texts, so changed JSON must get
// a new number, drawn by random(). Unchanged JSON keeps its old number and the memo's entry stays
// usable; a row that had none takes the new one.
constexpr std::string_view kUpsertSaved = R"SQL(INSERT INTO remote_events (
        id, provider, calendar_id, calendar_title, title, start, end, start_ms, end_ms,
        all_day, location, link, color, time_zone, local_write_ms, account, event_json, json_version
    ) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,random())
    ON CONFLICT(id) DO UPDATE SET
        calendar_title=excluded.calendar_title, title=excluded.title, start=excluded.start, end=excluded.end,
        start_ms=excluded.start_ms, end_ms=excluded.end_ms, all_day=excluded.all_day,
        location=excluded.location, link=excluded.link, color=excluded.color, time_zone=excluded.time_zone,
        local_write_ms=excluded.local_write_ms, event_json=excluded.event_json,
        json_version=CASE WHEN remote_events.event_json IS excluded.event_json
                          THEN COALESCE(remote_events.json_version, excluded.json_version)
                          ELSE excluded.json_version END)SQL";

constexpr std::string_view kDropCalendar =
    "DELETE FROM remote_events WHERE provider=?1 AND account=?2 AND calendar_id=?3";

Status write_saved_event(const RemoteEvent& event, std::string_view account) {
  db::Connection conn = ZARP_TRY(db::db_open());
  const int64_t now = unix_now_ms();
  const std::string key = cache_account_key(account);
  db::Transaction tx = ZARP_TRY(db::db_begin(conn));
  // Raised even when the key is empty and no row is written below.
  ZARP_TRY_STATUS(bump_calendar_revision(conn, event.provider, key, event.calendarId));
  if (!key.empty()) {
    std::optional<int64_t> start_ms = cache_time_ms(event.start);
    std::optional<int64_t> end_ms = cache_time_ms(event.end);
    // Window reads select rows by start_ms and end_ms, so an event needs both to be stored.
    if (start_ms && end_ms) {
      // The values follow the numbering ?1 to ?17 of kUpsertSaved; a new column must be added in
      // both places.
      ZARP_TRY(db::db_execute_with_values(
          conn, kUpsertSaved,
          {cache_row_id(key, event.id), event.provider, event.calendarId, event.calendarTitle, event.title, event.start,
           event.end, *start_ms, *end_ms, int64_t{event.allDay}, db::sqlite::text_or_null(event.location),
           db::sqlite::text_or_null(event.link), db::sqlite::text_or_null(event.color),
           db::sqlite::text_or_null(event.timeZone), now, key, remote_event_to_json(event)}));
    } else {
      // Without a usable time the event cannot be placed, so all cached rows of its calendar go,
      // rather than leaving an outdated copy of the event among them.
      ZARP_TRY(db::db_execute_with_values(conn, kDropCalendar, {event.provider, key, event.calendarId}));
    }
  }
  ZARP_TRY_STATUS(db::db_commit(tx));
  db::sync_remote_database();
  return ok();
}

}  // namespace

void cache_saved_event(const RemoteEvent& event, std::string_view account) {
  forget_calendar_memo(event.provider, account, event.calendarId);
  (void)db::db_block_on([&] { return write_saved_event(event, account); });
}

}  // namespace zarp::calendar
