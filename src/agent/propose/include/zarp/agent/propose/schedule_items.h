// The checks of one schedule item of a proposal's arguments: a new block, a
// change to an existing block or event, the cancellation of a local recurring
// series. Each turns one JSON element into one item or the first failure
// text; none reads the snapshot, the clock or a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::propose {

// Exactly "YYYY-MM-DD" naming a real day of the Gregorian calendar.
bool is_valid_date(std::string_view text);

// A new block within one day (an end of 1440 is midnight at its end); the
// category "focus" when none is given, the repeat rule kept as sent.
Result<ProposedBlock> check_block(const Json& element);

// A change naming at least one field; with "endDate" the end may lie on a
// later day, so start and end minutes are compared against the snapshot
// later, not here.
Result<ProposedBlockUpdate> check_block_update(const Json& element);

// A repeat rule: one of the words "none", "day", "week", "month", "year", or
// an object with "frequency", "interval" (1 to 999), optional "weekdays" (0 is
// Sunday) that a weekly rule needs and that must hold the block's own
// weekday, and "end" ("never", a "count" of 1 to 999, or a "date" not before
// the block's).
bool check_repeat_rule(const Json& repeat, std::string_view block_date);

// {"id", "scope"} or ["id", "scope"], nothing else; the id kept exactly as
// sent. An id the same proposal also updates or deletes is refused.
Result<ProposedRecurringDelete> check_recurring_delete(const Json& element,
                                                       const std::vector<ProposedBlockUpdate>& updates,
                                                       const std::vector<std::string>& deletes);

}  // namespace zarp::agent::propose
