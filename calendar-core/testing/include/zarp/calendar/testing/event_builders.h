// Builders of the event model's records for the tests of the calendar library
// and of the core: the members every record needs are set here, in one
// place; a test then sets whatever its case is about.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/calendar/model/event.h"

namespace zarp::calendar::testing {

// A write request with the members every write needs.
CalendarEventInput event_input(std::string provider, std::string calendar_id, std::string title, std::string start,
                               std::string end);

// The write request the repeat-rule tests turn into rules: one instant
// (end = start) titled "T" of calendar "c".
CalendarEventInput repeat_input(std::string provider, std::optional<RepeatRule> repeat, std::string start,
                                bool all_day = false, std::optional<std::string> time_zone = std::nullopt);

// A remote event of the calendar titled "Work" with the members a reader
// requires; its id and eventId are both `id`.
RemoteEvent remote_event(std::string provider, std::string calendar_id, std::string id, std::string title,
                         std::string start, std::string end);

// An attendee known only by address.
EventAttendee attendee(std::string email);

// Repeat rules: a text ("day", "week", ...) or a custom rule.
RepeatRule repeat_text(const char* text);
RepeatRule repeat_custom(const char* frequency, uint32_t interval, std::vector<uint32_t> weekdays, RepeatEnd end);

}  // namespace zarp::calendar::testing
