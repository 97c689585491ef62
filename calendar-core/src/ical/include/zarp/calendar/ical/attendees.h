// ATTENDEE lines and the e-mail address check shared with the save checks.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

// A plain address check: one '@' not at the start, a '.' in the domain that
// does not start it, no final '.', no white space and none of , ; < >.
bool looks_like_email(std::string_view text);

// One ATTENDEE line given by a mailto: address; anything else is absent.
std::optional<EventAttendee> ics_read_attendee(std::string_view line);
// The same into a default attendee (built where it stays, not moved there);
// false, and `attendee` of no use, where ics_read_attendee gives nothing.
bool ics_read_attendee_into(std::string_view line, EventAttendee& attendee);

// The attendees of every ATTENDEE line, in line order.
std::vector<EventAttendee> ics_read_attendees(std::string_view lines);

}  // namespace zarp::calendar
