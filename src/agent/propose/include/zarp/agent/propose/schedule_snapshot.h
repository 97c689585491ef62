// The checks of a proposal's schedule changes against the run's schedule
// snapshot: ids the agent was shown, items that allow the change, local
// recurring series, and times that are real and well ordered in the
// schedule's time zone (a daylight-saving change skips some local times and
// repeats others).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::agent::propose {

// Updates, deletes and recurring deletes against the snapshot's "items".
Status check_schedule_snapshot(const std::vector<ProposedBlockUpdate>& updates, const std::vector<std::string>& deletes,
                               const std::vector<ProposedRecurringDelete>& recurring_deletes,
                               std::string_view snapshot);

// New blocks against the snapshot's "timeZone"; without one, nothing to check.
Status check_blocks_time_zone(const std::vector<ProposedBlock>& blocks, std::string_view snapshot);

// The snapshot's "timeZone": nothing when absent, else a zone the database
// knows, or a failure.
Result<std::optional<calendar::tz::Zone>> snapshot_time_zone(const Json& snapshot);

// Minute `minute` (1440 is the next midnight) of `day` in `zone`. With a
// reference time (RFC 3339, the item's current start or end): the reference
// itself when it names the same local minute, its seconds kept when only the
// clock time matches, and its offset choosing between the two instants of a
// repeated local time. A skipped local time, or a repeated one the reference
// cannot settle, fails.
Result<calendar::tz::Instant> local_to_instant(std::string_view day, uint32_t minute, calendar::tz::Zone zone,
                                               std::optional<std::string_view> reference);

}  // namespace zarp::agent::propose
