// What a remote write does to the event cache: it drops every cached row of
// the calendar, before and after each request, and raises the calendar's
// revision, so that a window fetch that overlapped the write refuses to store
// what it read (kCacheChanged) and the next fetch reads the calendar again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/db/main_database.h"

namespace zarp::calendar {

// Revision + 1 of one calendar of an account (a new row starts at 1), on
// whatever connection or transaction the caller runs.
Status bump_calendar_revision(db::Connection& conn, std::string_view provider, std::string_view account,
                              std::string_view calendar_id);

// Forgets the remembered series rules of a provider and account, of one
// calendar when given. Cannot fail.
void forget_calendar_memo(std::string_view provider, std::string_view account,
                          const std::optional<std::string>& calendar_id);

// Forgets the memo, then in one transaction bumps the revision and deletes
// the calendar's cached rows of that account. Blocking.
Status purge_calendar_cache(std::string_view provider, std::string_view calendar_id, std::string_view account);

}  // namespace zarp::calendar
