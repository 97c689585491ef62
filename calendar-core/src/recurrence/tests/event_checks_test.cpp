/*
 * Runs check_event_input over a table of small changes to one event that passes. An entry alters a
 * fresh copy of that event and names the error expected, or none. Most entries break a single
 * rule; the one that breaks two fixes which rule is reported first. Neighbouring entries often
 * differ in one field, such as the provider or the scope, to show what the outcome depends on.
 */
#include "zarp/calendar/recurrence/event_checks.h"

#include <functional>

#include <gtest/gtest.h>

#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/testing/event_builders.h"

namespace zarp::calendar {
namespace {

using testing::attendee;

// The starting point has to pass by itself, which the first table entry confirms; otherwise an
// error could not be put down to the entry's own change.
CalendarEventInput valid() {
  return testing::event_input("google", "primary", "Review", "2025-03-04T09:00:00+08:00", "2025-03-04T10:00:00+08:00");
}

// The default original start equals the start in valid(), and the series id is filled in. Passing
// "" stands for an occurrence whose original start is not known.
RecurringChange change(RecurringScope scope, std::string original = "2025-03-04T09:00:00+08:00") {
  return RecurringChange{scope, "series", std::move(original)};
}

TEST(CheckEventInput, FirstFailingRuleDecides) {
  struct Case {
    const char* name;
    std::function<void(CalendarEventInput&)> change_input;
    std::string_view error;  // empty: passes
  };
  // Times are compared as instants. "Same instant in another offset" ends at 01:00Z, which is
  // 09:00+08:00 and so the start itself, and fails; "fraction decides" ends one millisecond after
  // the start and passes.
  const std::vector<Case> cases = {
      {"valid timed event", [](CalendarEventInput&) {}, ""},
      {"invalid rule before empty title",
       [](CalendarEventInput& in) {
         // Both the rule and the title are wrong here. Expecting the rule's error pins the order
         // of the checks; "weekly" is not a frequency name, the plain form being "week".
         in.repeat = RepeatRule(std::string("weekly"));
         in.title = "";
       },
       errors::kInvalidRepeatRule},
      {"repeat on one occurrence",
       [](CalendarEventInput& in) {
         // A repeat rule cannot be put on one occurrence. The next entry differs in the scope
         // alone and passes.
         in.repeat = RepeatRule(std::string("day"));
         in.eventId = "e";
         in.recurrence = change(RecurringScope::this_event);
       },
       errors::kRepeatNeedsSeries},
      {"repeat on the following occurrences",
       [](CalendarEventInput& in) {
         in.repeat = RepeatRule(std::string("day"));
         in.eventId = "e";
         in.recurrence = change(RecurringScope::following);
       },
       ""},
      {"preserve on a new event", [](CalendarEventInput& in) { in.preserveSchedule = true; },
       errors::kPreserveNeedsOneOccurrence},
      {"preserve on one occurrence",
       [](CalendarEventInput& in) {
         // Of the three preserveSchedule entries this one passes: it has an event id and the scope
         // of one occurrence. A new event and the whole series are refused.
         in.preserveSchedule = true;
         in.eventId = "e";
         in.recurrence = change(RecurringScope::this_event);
       },
       ""},
      {"preserve on the whole series",
       [](CalendarEventInput& in) {
         in.preserveSchedule = true;
         in.eventId = "e";
         in.recurrence = change(RecurringScope::all);
       },
       errors::kPreserveNeedsOneOccurrence},
      {"outlook occurrence without original start",
       [](CalendarEventInput& in) {
         // Outlook gets by without the original start, while the same gap is an error for Google
         // and Apple below.
         in.provider = "outlook";
         in.eventId = "e";
         in.recurrence = change(RecurringScope::this_event, "");
       },
       ""},
      {"google occurrence without original start",
       [](CalendarEventInput& in) {
         in.eventId = "e";
         in.recurrence = change(RecurringScope::this_event, "");
       },
       errors::kMissingSeriesInfo},
      {"apple occurrence without original start",
       [](CalendarEventInput& in) {
         // The scope is the whole series, so for Apple the original start is required beyond
         // changes to one occurrence.
         in.provider = "apple";
         in.eventId = "e";
         in.recurrence = change(RecurringScope::all, "");
       },
       errors::kMissingSeriesInfo},
      {"occurrence without event id", [](CalendarEventInput& in) { in.recurrence = change(RecurringScope::all); },
       errors::kMissingSeriesInfo},
      {"occurrence of a caldav event",
       [](CalendarEventInput& in) {
         // Event id, series id and original start are all present, so it is the provider that
         // causes the refusal.
         in.provider = "caldav";
         in.eventId = "e";
         in.recurrence = change(RecurringScope::all);
       },
       errors::kMissingSeriesInfo},
      {"occurrence with empty series id",
       [](CalendarEventInput& in) {
         // The event id and original start are filled in, leaving the empty series id as the one
         // thing missing.
         in.eventId = "e";
         in.recurrence = change(RecurringScope::all);
         in.recurrence->seriesId = "";
       },
       errors::kMissingSeriesInfo},
      {"title of spaces", [](CalendarEventInput& in) { in.title = " \t "; }, errors::kTitleAndCalendar},
      {"title of ideographic spaces", [](CalendarEventInput& in) { in.title = "\u3000"; }, errors::kTitleAndCalendar},
      {"calendar id of one space", [](CalendarEventInput& in) { in.calendarId = " "; }, ""},
      {"empty calendar id", [](CalendarEventInput& in) { in.calendarId = ""; }, errors::kTitleAndCalendar},
      {"all-day on one date",
       [](CalendarEventInput& in) {
         // The end date of an all-day event is exclusive, so equal dates cover no day at all.
         in.allDay = true;
         in.start = in.end = "2024-03-01";
       },
       errors::kEndAfterStart},
      {"all-day to the next day",
       [](CalendarEventInput& in) {
         // One full day: 1 March is covered and 2 March is the exclusive end.
         in.allDay = true;
         in.start = "2024-03-01";
         in.end = "2024-03-02";
       },
       ""},
      {"all-day with times", [](CalendarEventInput& in) { in.allDay = true; }, errors::kEndAfterStart},
      {"same instant in another offset", [](CalendarEventInput& in) { in.end = "2025-03-04T01:00:00Z"; },
       errors::kEndAfterStart},
      {"reversed", [](CalendarEventInput& in) { std::swap(in.start, in.end); }, errors::kEndAfterStart},
      {"fraction decides", [](CalendarEventInput& in) { in.end = "2025-03-04T09:00:00.001+08:00"; }, ""},
      {"timed with local times",
       [](CalendarEventInput& in) {
         // The end is an hour later on the clock, yet the entry fails: without an offset the texts
         // name no instants.
         in.start = "2025-03-04T09:00:00";
         in.end = "2025-03-04T10:00:00";
       },
       errors::kEndAfterStart},
      {"client id upper case", [](CalendarEventInput& in) { in.clientId = std::string(32, 'A'); },
       errors::kInvalidClientId},
      {"client id 31", [](CalendarEventInput& in) { in.clientId = std::string(31, 'a'); }, errors::kInvalidClientId},
      {"client id 33", [](CalendarEventInput& in) { in.clientId = std::string(33, 'a'); }, errors::kInvalidClientId},
      {"client id 32 hex", [](CalendarEventInput& in) { in.clientId = "0123456789abcdef0123456789abcdef"; }, ""},
      {"200 attendees",
       [](CalendarEventInput& in) { in.attendees = std::vector<EventAttendee>(200, attendee("a@example.com")); }, ""},
      {"201 attendees",
       [](CalendarEventInput& in) { in.attendees = std::vector<EventAttendee>(201, attendee("a@example.com")); },
       errors::kInvalidAttendees},
      {"attendee without @",
       [](CalendarEventInput& in) { in.attendees = std::vector<EventAttendee>{attendee("nobody")}; },
       errors::kInvalidAttendees},
      {"empty attendee list", [](CalendarEventInput& in) { in.attendees = std::vector<EventAttendee>{}; }, ""},
      {"meet on outlook",
       [](CalendarEventInput& in) {
         // The provider decides here: the same request id passes on Google in the next entry.
         in.provider = "outlook";
         in.conferenceRequestId = "r";
       },
       errors::kMeetNeedsGoogle},
      {"meet on google", [](CalendarEventInput& in) { in.conferenceRequestId = "r"; }, ""},
      {"invitations on apple",
       [](CalendarEventInput& in) {
         // Invitations are refused for Apple and accepted for Outlook just below.
         in.provider = "apple";
         in.sendUpdates = true;
       },
       errors::kInvitesUnsupported},
      {"invitations on outlook",
       [](CalendarEventInput& in) {
         in.provider = "outlook";
         in.sendUpdates = true;
       },
       ""},
  };
  for (const Case& c : cases) {
    // Built anew for each entry, so that no change leaks into the next one.
    CalendarEventInput in = valid();
    c.change_input(in);
    Status s = check_event_input(in);
    if (c.error.empty()) {
      EXPECT_TRUE(s.ok()) << c.name << ": " << s.error();
    } else {
      // ASSERT leaves the test at once, because the next line reads an error that a passing status
      // would not have.
      ASSERT_FALSE(s.ok()) << c.name;
      EXPECT_EQ(s.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace zarp::calendar
