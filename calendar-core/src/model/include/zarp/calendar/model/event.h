// The calendar event model every provider, the event cache, the write layer
// and the front end exchange. Plain values: members in declaration order,
// which is also the order the JSON writers emit them (event_json.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::calendar {

// The title of an event that has no summary, or a blank one.
inline constexpr std::string_view kUntitledEvent = "（无标题）";

// One attendee. The three flags are three-state: absent means the provider
// did not say, and never turns into false.
struct EventAttendee {
  std::string email;
  std::optional<std::string> displayName;
  std::optional<std::string> photoUrl;
  std::optional<std::string> responseStatus;
  std::optional<bool> optional;
  std::optional<bool> organizer;
  std::optional<bool> self;

  bool operator==(const EventAttendee&) const = default;
};

// How a repeat rule ends. `date` is "YYYY-MM-DD" (meaningful for kind date),
// `count` the number of occurrences (meaningful for kind count).
struct RepeatEnd {
  enum class Kind { never, date, count };
  Kind kind = Kind::never;
  std::string date;
  uint32_t count = 0;

  static RepeatEnd never() { return {}; }
  static RepeatEnd on_date(std::string d) { return {Kind::date, std::move(d), 0}; }
  static RepeatEnd after(uint32_t n) { return {Kind::count, {}, n}; }

  bool operator==(const RepeatEnd&) const = default;
};

// A repeat rule with its own interval, weekdays (0 = Sunday ... 6 =
// Saturday) and end. Readers keep any values; repeat normalisation checks them.
struct CustomRepeat {
  std::string frequency;  // "day", "week", "month" or "year" once checked
  uint32_t interval = 1;
  std::vector<uint32_t> weekdays;
  RepeatEnd end;

  bool operator==(const CustomRepeat&) const = default;
};

// A text ("none", "day", "week", "month", "year", or anything a peer sent)
// or a custom rule.
using RepeatRule = std::variant<std::string, CustomRepeat>;

// One event of a remote calendar: what a provider mapping builds, the event
// cache stores and the calendar commands return. `start`/`end` are RFC 3339
// with offset, a local date-time without offset, or "YYYY-MM-DD" (all-day).
struct RemoteEvent {
  std::optional<std::string> etag;
  std::optional<std::string> recurringEventId;
  std::optional<std::string> originalStartTime;
  std::optional<RepeatRule> repeat;
  bool repeatReadOnly = false;
  std::string id;
  std::string eventId;
  std::optional<std::string> zarpTaskId;
  std::optional<std::string> zarpBlockId;
  std::string provider;  // "google", "outlook", "apple", "caldav" or "dida"
  std::string calendarId;
  std::string calendarTitle;
  std::string title;
  std::string start;
  std::string end;
  bool allDay = false;
  std::optional<std::string> timeZone;
  std::optional<std::string> location;
  std::optional<std::string> link;
  std::optional<std::string> description;
  std::vector<EventAttendee> attendees;
  std::optional<std::string> color;

  bool operator==(const RemoteEvent&) const = default;
};

// One calendar of a calendars command's reply. Only ever written.
struct RemoteCalendar {
  std::string id;
  std::string title;
  std::optional<std::string> color;
  std::optional<std::string> source;
  std::optional<std::string> timeZone;
  bool primary = false;
  bool writable = false;

  bool operator==(const RemoteCalendar&) const = default;
};

// Which part of a recurring series a change or deletion applies to.
enum class RecurringScope { this_event, following, all };

struct RecurringChange {
  RecurringScope scope = RecurringScope::this_event;
  std::string seriesId;
  std::string originalStartTime;

  bool operator==(const RecurringChange&) const = default;
};

// The write request of one event. `attendees` absent leaves them to the
// write layer; an empty list is a list.
struct CalendarEventInput {
  std::optional<RecurringChange> recurrence;
  std::optional<RepeatRule> repeat;
  std::string provider;
  std::string calendarId;
  std::optional<std::string> eventId;
  std::optional<std::string> clientId;
  std::optional<std::string> zarpTaskId;
  std::optional<std::string> zarpBlockId;
  std::optional<std::string> etag;
  std::string title;
  std::string start;
  std::string end;
  bool allDay = false;
  bool preserveSchedule = false;
  std::optional<std::string> timeZone;
  std::optional<std::string> colorId;
  std::optional<std::string> location;
  std::optional<std::string> link;
  std::optional<std::string> description;
  std::optional<std::vector<EventAttendee>> attendees;
  std::optional<std::string> conferenceRequestId;
  bool clearConference = false;
  bool sendUpdates = false;

  bool operator==(const CalendarEventInput&) const = default;
};

// The stored plan of a "this and following" split of a Google series.
// The three JSON members are kept exactly as they were read or built.
struct SplitPlan {
  std::string series_id;
  std::string etag;
  Json original_recurrence;  // array of recurrence lines, or null
  Json trimmed;
  Json future;
  std::string new_id;
  bool rolled_back = false;

  bool operator==(const SplitPlan&) const = default;
};

}  // namespace zarp::calendar
