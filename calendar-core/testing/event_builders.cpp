/*
 * Builds event inputs, remote events, attendees and repeat rules for tests from a few arguments,
 * leaving the other fields at their defaults. Arguments are taken by value and moved into the
 * result, so each call returns an independent object.
 */
#include "zarp/calendar/testing/event_builders.h"

#include <utility>

namespace zarp::calendar::testing {

CalendarEventInput event_input(std::string provider, std::string calendar_id, std::string title, std::string start,
                               std::string end) {
  CalendarEventInput in;
  in.provider = std::move(provider);
  in.calendarId = std::move(calendar_id);
  in.title = std::move(title);
  in.start = std::move(start);
  in.end = std::move(end);
  return in;
}

CalendarEventInput repeat_input(std::string provider, std::optional<RepeatRule> repeat, std::string start, bool all_day,
                                std::optional<std::string> time_zone) {
  // `start` is passed twice, so the event ends when it begins; tests that need a duration must set
  // the end themselves.
  CalendarEventInput in = event_input(std::move(provider), "c", "T", start, start);
  in.allDay = all_day;
  in.timeZone = std::move(time_zone);
  in.repeat = std::move(repeat);
  return in;
}

RemoteEvent remote_event(std::string provider, std::string calendar_id, std::string id, std::string title,
                         std::string start, std::string end) {
  RemoteEvent e;
  // Copied first because the next line moves from `id`; in the other order this field would
  // receive a moved-from string.
  e.id = id;
  e.eventId = std::move(id);
  e.provider = std::move(provider);
  e.calendarId = std::move(calendar_id);
  e.calendarTitle = "Work";
  e.title = std::move(title);
  e.start = std::move(start);
  e.end = std::move(end);
  return e;
}

EventAttendee attendee(std::string email) {
  EventAttendee a;
  a.email = std::move(email);
  return a;
}

RepeatRule repeat_text(const char* text) { return RepeatRule(std::string(text)); }

RepeatRule repeat_custom(const char* frequency, uint32_t interval, std::vector<uint32_t> weekdays, RepeatEnd end) {
  return RepeatRule(CustomRepeat{frequency, interval, std::move(weekdays), std::move(end)});
}

}  // namespace zarp::calendar::testing
