// A main database in a temporary folder for event cache tests, with the
// writes the calendar write layer makes (revision bumps, local row writes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../../storage/db/tests/test_folder.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/model/event.h"
#include "zarp/db/main_database.h"

namespace zarp::calendar::testing {

class CacheTestDb {
 public:
  CacheTestDb();
  ~CacheTestDb();

  // A write layer's change of a calendar: revision + 1 (a new row starts at 1).
  void bump_revision(const std::string& provider, const std::string& account_key, const std::string& calendar_id);
  // The write layer's cache write of one event after a remote save.
  void write_local_row(const std::string& provider, const std::string& account_key, const RemoteEvent& event,
                       int64_t local_write_ms);
  int64_t count(const std::string& where = "1=1");
  std::optional<std::string> text(const std::string& sql);
  void exec(const std::string& sql);

  db::testing::TestFolder folder;
  db::Connection conn;
};

// The events of a cached read as values, in order.
std::vector<RemoteEvent> event_values(const CachedEvents& events);

// A timed event of calendar "cal" in UTC.
RemoteEvent make_event(const std::string& id, const std::string& start, const std::string& end,
                       const std::string& provider = "apple", const std::string& calendar = "cal");

}  // namespace zarp::calendar::testing
