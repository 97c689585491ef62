// The event cache write after a provider accepted a create or update: the
// saved event goes into remote_events at once (local_write_ms set, so a
// window fetch that started earlier leaves it alone) and the calendar's
// revision rises. Best effort: the save returns its event whatever happens.
#pragma once

#include <string_view>

#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

// Forgets the calendar's remembered series rules, then in one transaction
// bumps the revision and upserts the event's row (or, when its start or end
// does not read, drops every cached row of the calendar). Failures are
// dropped. Blocking.
void cache_saved_event(const RemoteEvent& event, std::string_view account);

}  // namespace zarp::calendar
