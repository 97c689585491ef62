// Calendar revisions as the event cache reads them, on an open connection.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zarp/calendar/cache/event_cache.h"
#include "zarp/db/main_database.h"

namespace zarp::calendar {

// 0 when the calendar has no revision row yet. `account_key` is already a
// cache account key.
Result<int64_t> read_calendar_revision(db::Connection& conn, std::string_view provider, std::string_view account_key,
                                       std::string_view calendar_id);

Result<CacheSnapshot> snapshot_on(db::Connection& conn, std::string_view provider, std::string_view account,
                                  const std::vector<std::string>& calendar_ids);

Status verify_on(db::Connection& conn, const CacheSnapshot& snapshot);

// Raises a calendar's revision by 1 (a calendar without a row gets 1). One
// statement on whatever connection it is given: callers run it inside the
// transaction of the cache change it announces, so that a fetch that read
// the old revision refuses to store its window. `account` is the calendar
// account or already its cache key.
Status bump_calendar_revision(db::Connection& conn, std::string_view provider, std::string_view account,
                              std::string_view calendar_id);

}  // namespace zarp::calendar
