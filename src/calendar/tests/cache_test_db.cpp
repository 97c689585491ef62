/*
 * Sets up a migrated main database in a temporary folder and points the process at it, so that the
 * cache code under test and the helpers here work on the same file. The helpers write through
 * their own connection, conn, and thus act as a second writer beside the cache. Their SQL failures
 * surface as exceptions through must.
 */
#include "cache_test_db.h"

#include <stdexcept>

#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/calendar/testing/event_builders.h"

namespace zarp::calendar::testing {
namespace {

// Runs as the initialiser of conn, so folder has to stay declared before conn in the class. The
// resolver is set after the migration and holds its own copy of the path.
db::Connection open_in(const db::testing::TestFolder& folder) {
  db::Connection conn = db::testing::migrated_connection(folder.path);
  std::filesystem::path path = folder.path;
  db::set_data_folder_resolver([path] { return std::optional<std::filesystem::path>(path); });
  return conn;
}

// Turns a failed result into an exception, which ends the test at once instead of letting it go on
// with bad data.
template <typename T>
T must(Result<T> result) {
  if (!result.ok()) throw std::runtime_error(result.error());
  return std::move(result).value();
}

}  // namespace

CacheTestDb::CacheTestDb() : conn(open_in(folder)) {}

// The resolver is cleared before the members are destroyed, so it does not point at the folder
// while that goes away.
CacheTestDb::~CacheTestDb() { db::set_data_folder_resolver(nullptr); }

void CacheTestDb::bump_revision(const std::string& provider, const std::string& account_key,
                                const std::string& calendar_id) {
  must(conn.execute(
      "INSERT INTO remote_calendar_revisions (provider, account, calendar_id, revision) VALUES (?1, ?2, ?3, 1) "
      "ON CONFLICT(provider, account, calendar_id) DO UPDATE SET revision = revision + 1",
      {provider, account_key, calendar_id}));
}

// The account column takes account_key as given, so pass it in its normalised form or cache reads
// will not match it. Both times must be readable by cache_time_ms, whose result is dereferenced
// unchecked. A row with the same id is replaced.
void CacheTestDb::write_local_row(const std::string& provider, const std::string& account_key, const RemoteEvent& event,
                                  int64_t local_write_ms) {
  must(conn.execute(
      "INSERT OR REPLACE INTO remote_events (id, provider, calendar_id, calendar_title, title, \"start\", \"end\", "
      "start_ms, end_ms, all_day, account, local_write_ms, event_json) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      {cache_row_id(account_key, event.id), provider, event.calendarId, event.calendarTitle, event.title, event.start,
       event.end, *cache_time_ms(event.start), *cache_time_ms(event.end), int64_t{event.allDay}, account_key,
       local_write_ms, remote_event_to_json(event)}));
}

int64_t CacheTestDb::count(const std::string& where) {
  auto rows = must(conn.query_all("SELECT COUNT(*) FROM remote_events WHERE " + where));
  return std::get<int64_t>(rows.at(0).columns.at(0));
}

// Gives the first column of the first row; no row and NULL both come back as nullopt. Values that
// are not text are turned into text by value_form.
std::optional<std::string> CacheTestDb::text(const std::string& sql) {
  auto rows = must(conn.query_all(sql));
  if (rows.empty() || db::sqlite::is_null(rows[0].columns.at(0))) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&rows[0].columns[0])) return *s;
  return db::sqlite::value_form(rows[0].columns[0]);
}

void CacheTestDb::exec(const std::string& sql) { must(conn.execute(sql)); }

std::vector<RemoteEvent> event_values(const CachedEvents& events) {
  std::vector<RemoteEvent> out;
  out.reserve(events.size());
  for (const auto& event : events) out.push_back(*event);
  return out;
}

RemoteEvent make_event(const std::string& id, const std::string& start, const std::string& end,
                       const std::string& provider, const std::string& calendar) {
  RemoteEvent e = remote_event(provider, calendar, id, "Event " + id, start, end);
  // A plain date such as 2026-03-02 has exactly 10 characters, while a start with a time is
  // longer.
  e.allDay = start.size() == 10;
  return e;
}

}  // namespace zarp::calendar::testing
