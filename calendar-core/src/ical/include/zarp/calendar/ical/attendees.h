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

// The attendees of every ATTENDEE line, in line order.
std::vector<EventAttendee> ics_read_attendees(std::string_view lines);

}  // namespace zarp::calendar
