// The JSON bodies the system sends to Graph: create and update bodies built
// from a write request, and the bodies an undo uses to put an event back.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

// `existing` is the event as Graph has it, or JSON null for a create. The
// body is complete or there is none.
Result<Json> outlook_body_from_input(const CalendarEventInput& input, const Json& existing);

Json outlook_attendee_to_graph(const EventAttendee& attendee);

// The body that puts an event back into the state of `snapshot`, with its
// times in the event's original zone again.
Json outlook_event_body(const Json& snapshot);

// The body that re-creates a deleted event; the same snapshot and restore id
// always give the same transaction id, so Graph drops a repeated create.
Json outlook_restore_body(const Json& snapshot, std::string_view restore_id);

// "%Y-%m-%dT%H:%M:%S" with a fraction only when not zero (3, 6 or 9 digits).
std::string graph_local_date_time(tz::LocalSeconds local, uint32_t nanos);

}  // namespace zarp::calendar
