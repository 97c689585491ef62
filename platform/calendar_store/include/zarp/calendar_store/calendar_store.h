// The system's calendar and reminders store, as the calendar bridge and the
// reminders code see it: event calendars with their events, reminder lists
// with their reminders. On Linux the store is Evolution Data Server
// (eds_calendar_store.h); tests use the in-memory fake
// (fake_calendar_store.h). docs/calendar-store.md maps every member to its
// iCalendar form.
//
// One store value serves one request: it may keep connections open for its
// own life, and callers make a new one for the next request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar_store {

// Numbered as the platform numbers its permission states.
enum class Access { not_determined = 0, restricted = 1, denied = 2, full = 3, write_only = 4 };

enum class Entity { events, reminders };

// The answer to an access request; `error` is the store's own description
// of why it was refused, when it gave one.
struct AccessReply {
  bool granted = false;
  std::optional<std::string> error;
};

// sRGB components, nominally 0 to 1.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// An event calendar or a reminder list.
struct StoreCalendar {
  std::string id;
  std::string title;
  std::optional<Colour> colour;
  std::optional<std::string> source;  // title of the account it belongs to
  bool writable = false;              // its content may be changed
};

// One event, or one occurrence of a repeating event, inside a window.
// All-day events start at local midnight of their first day and end one
// second before local midnight after their last day, in the zone the store
// was opened with.
struct StoreEvent {
  std::optional<std::string> id;
  std::optional<std::string> calendar_id;
  std::string title;
  bool all_day = false;
  std::optional<std::string> time_zone;  // the event's own zone; none for floating times
  calendar::tz::Instant start;
  calendar::tz::Instant end;
  std::optional<std::string> location;
  std::optional<std::string> notes;
  bool has_recurrence_rules = false;
};

// The parts of a due or start date that are set. `utc_offset` is present
// when the parts carry a time zone: that zone's offset from UTC, in seconds,
// at this date and time.
struct DateParts {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  std::optional<int64_t> hour;
  std::optional<int64_t> minute;
  std::optional<int64_t> second;
  std::optional<int64_t> nanosecond;
  std::optional<int64_t> utc_offset;

  bool operator==(const DateParts&) const = default;
};

// A weekday (1 Sunday to 7 Saturday) and its week number in the period
// (0: every week, -1: the last).
struct RuleDay {
  int64_t day = 0;
  int64_t week = 0;

  bool operator==(const RuleDay&) const = default;
};

// How a repeat rule ends: at an instant, or after `count` occurrences.
struct RuleEnd {
  std::optional<calendar::tz::Instant> until;
  uint64_t count = 0;

  bool operator==(const RuleEnd&) const = default;
};

struct StoreRule {
  int64_t frequency = 0;  // 0 daily, 1 weekly, 2 monthly, 3 yearly; others: a frequency beyond these
  int64_t interval = 1;
  std::vector<RuleDay> days_of_week;
  std::vector<int64_t> days_of_month;
  std::vector<int64_t> months_of_year;
  std::vector<int64_t> weeks_of_year;
  std::vector<int64_t> days_of_year;
  std::vector<int64_t> set_positions;
  int64_t first_day_of_week = 0;  // 0: the store's default
  std::optional<RuleEnd> end;
  // The store's own text of a rule read from it. A rule that carries it is
  // written back as that text with its end replaced by `end`; the members
  // above then only describe it.
  std::optional<std::string> carried;

  bool operator==(const StoreRule&) const = default;
};

// An alarm; only alarms at a fixed instant have `at`.
struct StoreAlarm {
  std::optional<calendar::tz::Instant> at;

  bool operator==(const StoreAlarm&) const = default;
};

struct StoreReminder {
  std::string id;
  std::optional<std::string> external_id;
  std::optional<std::string> list_id;
  std::string title;
  std::optional<std::string> notes;
  std::optional<DateParts> due;
  std::optional<DateParts> start;
  int64_t priority = 0;  // 0 none, 1 highest to 9 lowest
  bool completed = false;
  std::vector<StoreAlarm> alarms;
  std::optional<std::string> url;
  std::vector<StoreRule> rules;

  bool operator==(const StoreReminder&) const = default;
};

// What one save sets; members left unset keep what the store holds.
struct ReminderChanges {
  std::optional<std::string> list_id;  // a new reminder's list (an existing one never moves)
  std::optional<std::string> title;
  std::optional<std::string> notes;
  std::optional<std::optional<DateParts>> due;  // holding none clears the due date
  std::optional<DateParts> start;
  std::optional<int64_t> priority;
  std::optional<std::string> url;
  std::optional<std::vector<calendar::tz::Instant>> alarms;  // replaces every alarm
  std::optional<std::vector<StoreRule>> rules;               // replaces every rule
  std::optional<bool> completed;
};

// The reminders of some lists, or why none came.
struct ReminderFetch {
  enum class Outcome { fetched, no_answer, timed_out };
  Outcome outcome = Outcome::fetched;
  std::vector<StoreReminder> reminders;
};

struct CalendarStore {
  // The permission state; never asks the user.
  std::function<Access(Entity)> access;
  // Asks for full access and waits for the answer.
  std::function<AccessReply(Entity)> request_access;
  // The event calendars or the reminder lists, in the store's order.
  std::function<Result<std::vector<StoreCalendar>>(Entity)> calendars;
  // The events and occurrences of the calendars that overlap [start, end],
  // in the store's order, at most `limit` of them.
  std::function<Result<std::vector<StoreEvent>>(const std::vector<std::string>& calendar_ids,
                                                calendar::tz::Instant start, calendar::tz::Instant end, size_t limit)>
      events;
  // Every reminder of the lists, completed ones included.
  std::function<ReminderFetch(const std::vector<std::string>& list_ids)> reminders;
  // Creates a reminder (`existing` none) or changes one as read from the
  // store; answers it as the store now holds it. The failure is the store's
  // own description.
  std::function<Result<StoreReminder>(const std::optional<StoreReminder>& existing, const ReminderChanges& changes)>
      save_reminder;
  std::function<Status(const StoreReminder& reminder)> remove_reminder;
};

}  // namespace zarp::calendar_store
