// What a remote write does to the event cache: it drops every cached row of
// the calendar, before and after each request, and raises the calendar's
// revision, so that a window fetch that overlapped the write refuses to store
// what it read (kCacheChanged) and the next fetch reads the calendar again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/calendar/cache/cache_revisions.h"     // bump_calendar_revision
#include "zarp/calendar/repeat/series_rule_cache.h"  // forget_calendar_memo

namespace zarp::calendar {

// Forgets the calendar's remembered series rules (forget_calendar_memo),
// then in one transaction bumps the revision and deletes the calendar's
// cached rows of that account. Blocking.
Status purge_calendar_cache(std::string_view provider, std::string_view calendar_id, std::string_view account);

}  // namespace zarp::calendar
