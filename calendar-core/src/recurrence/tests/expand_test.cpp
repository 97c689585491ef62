/*
 * Feeds short calendar texts to expand_ics_events and checks the events that fall into a time
 * window, then tests rewrite_date_lists and parse_event_instant directly. Helpers wrap event
 * blocks into a calendar, expand them over a fixed part of March 2025 and reduce the result to its
 * start texts. The cases cover overrides, cancelled and excluded dates, window edges, clock
 * changes, odd zone offsets and the error chosen when a text is bad. The last expansion test
 * compares one large calendar with its series expanded one at a time.
 */
#include "zarp/calendar/recurrence/expand.h"

#include <gtest/gtest.h>
#include "occurrence_texts.h"

namespace zarp::calendar {
namespace {

// The event text must end with its own line break, as END:VCALENDAR is appended straight after it.
std::string calendar(const std::string& events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n";
}

// Weekly on Tuesdays at 09:00 Shanghai time (01:00Z), from 2025-03-04.
const std::string kWeeklyMaster =
    "BEGIN:VEVENT\r\nUID:w1\r\nSUMMARY:Sync\r\nDTSTART;TZID=Asia/Shanghai:20250304T090000\r\n"
    "DTEND;TZID=Asia/Shanghai:20250304T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=TU\r\nEND:VEVENT\r\n";

// The window holds four Tuesdays of the weekly master: 4, 11, 18 and 25 March at 01:00Z. The next
// one, 1 April, lies past its end. The "caldav" and "cal" given here come back as the front of the
// event ids.
Result<std::vector<RemoteEvent>> expand_march(const std::string& text) {
  return expand_ics_events(text, at("2025-03-01T00:00:00Z"), at("2025-03-26T00:00:00Z"), "cal", "Work", "caldav");
}

// Keeps the order of the result, so comparing with a list checks the order as well as the times.
std::vector<std::string> starts(const std::vector<RemoteEvent>& events) {
  std::vector<std::string> out;
  for (const RemoteEvent& e : events) out.push_back(e.start);
  return out;
}

TEST(ExpandIcsEvents, WeeklySeriesWithAMovedWeek) {
  const std::string text =
      calendar(kWeeklyMaster +
               "BEGIN:VEVENT\r\nUID:w1\r\nSUMMARY:Sync (moved)\r\n"
               "RECURRENCE-ID;TZID=Asia/Shanghai:20250311T090000\r\n"
               "DTSTART;TZID=Asia/Shanghai:20250311T110000\r\nDTEND;TZID=Asia/Shanghai:20250311T120000\r\n"
               "END:VEVENT\r\n");
  Result<std::vector<RemoteEvent>> r = expand_march(text);
  ASSERT_TRUE(r.ok()) << r.error();
  // The master's occurrences come first (its block comes first), then the override.
  ASSERT_EQ(r->size(), 4u);
  // The fourth entry is compared with itself: this line pins the first three texts, and the
  // override is checked further down as an instant, leaving its offset notation open.
  EXPECT_EQ(starts(*r), (std::vector<std::string>{"2025-03-04T01:00:00+00:00", "2025-03-18T01:00:00+00:00",
                                                  "2025-03-25T01:00:00+00:00", (*r)[3].start}));
  const RemoteEvent& first = (*r)[0];
  // An occurrence id is made of provider, calendar id, UID and original start, which keeps the
  // occurrences of one series apart.
  EXPECT_EQ(first.id, "caldav:cal:w1:2025-03-04T01:00:00+00:00");
  EXPECT_EQ(first.end, "2025-03-04T02:00:00+00:00");
  EXPECT_EQ(first.recurringEventId, "w1");
  EXPECT_EQ(first.originalStartTime, first.start);
  // BYDAY=TU names the weekday of the start, so the rule reduces to the plain weekly form.
  EXPECT_EQ(first.repeat, RepeatRule(std::string("week")));
  EXPECT_FALSE(first.repeatReadOnly);
  EXPECT_EQ(first.title, "Sync");

  const RemoteEvent& moved = (*r)[3];
  EXPECT_EQ(moved.title, "Sync (moved)");
  // 11:00 in Shanghai, the new time of the moved week.
  EXPECT_EQ(parse_event_instant(moved.start)->seconds, at("2025-03-11T03:00:00Z").seconds);
  EXPECT_EQ(moved.recurringEventId, "w1");
  ASSERT_TRUE(moved.originalStartTime.has_value());
  // The original start stays at the slot the override replaces, 09:00 in Shanghai or 01:00Z,
  // although the event itself now begins two hours later.
  EXPECT_EQ(parse_event_instant(*moved.originalStartTime)->seconds, at("2025-03-11T01:00:00Z").seconds);
  EXPECT_EQ(moved.id, "caldav:cal:w1:" + *moved.originalStartTime);
  // The override has no RRULE of its own; its repeat is that of the series.
  EXPECT_EQ(moved.repeat, RepeatRule(std::string("week")));
}

TEST(ExpandIcsEvents, CancelledOverrideAndExdateRemoveTheWeek) {
  // The cancelling block has no DTSTART or DTEND: RECURRENCE-ID and STATUS are enough to take out
  // the week of the 11th.
  const std::string cancelled =
      calendar(kWeeklyMaster +
               "BEGIN:VEVENT\r\nUID:w1\r\nRECURRENCE-ID;TZID=Asia/Shanghai:20250311T090000\r\n"
               "STATUS:CANCELLED\r\nEND:VEVENT\r\n");
  Result<std::vector<RemoteEvent>> r = expand_march(cancelled);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(starts(*r), (std::vector<std::string>{"2025-03-04T01:00:00+00:00", "2025-03-18T01:00:00+00:00",
                                                  "2025-03-25T01:00:00+00:00"}));
  // A cancelled override leaves the rule editable. The EXDATE below removes the same week but
  // marks the series read-only.
  EXPECT_FALSE(r->front().repeatReadOnly);

  std::string with_exdate = kWeeklyMaster;
  // Put in before END:VEVENT, so the line belongs to the master block.
  with_exdate.insert(with_exdate.find("END:VEVENT"), "EXDATE;TZID=Asia/Shanghai:20250311T090000\r\n");
  r = expand_march(calendar(with_exdate));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(starts(*r), (std::vector<std::string>{"2025-03-04T01:00:00+00:00", "2025-03-18T01:00:00+00:00",
                                                  "2025-03-25T01:00:00+00:00"}));
  for (const RemoteEvent& e : *r) EXPECT_TRUE(e.repeatReadOnly);
}

TEST(ExpandIcsEvents, OverrideWithoutDtstartStartsAtItsOriginalStart) {
  // The override gives neither DTSTART nor DTEND, so its time has to come from RECURRENCE-ID:
  // 09:00 on 18 March in Shanghai, 01:00Z.
  const std::string text = calendar(kWeeklyMaster +
                                    "BEGIN:VEVENT\r\nUID:w1\r\nSUMMARY:Renamed\r\n"
                                    "RECURRENCE-ID;TZID=Asia/Shanghai:20250318T090000\r\nEND:VEVENT\r\n");
  Result<std::vector<RemoteEvent>> r = expand_march(text);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 4u);
  const RemoteEvent& renamed = r->back();
  EXPECT_EQ(renamed.title, "Renamed");
  EXPECT_EQ(parse_event_instant(renamed.start)->seconds, at("2025-03-18T01:00:00Z").seconds);
  // Looks at everything but the last entry, which is the override, to make sure the master's own
  // occurrence of the 18th is not listed beside it.
  for (size_t i = 0; i + 1 < r->size(); ++i) EXPECT_NE((*r)[i].start, "2025-03-18T01:00:00+00:00");
}

TEST(ExpandIcsEvents, OverrideOutsideTheWindowStillSuppressesItsOccurrence) {
  // The week of 11 March moved to 2 April, after the window: the 11th is gone
  // from the window and the moved event is not in it either.
  const std::string text =
      calendar(kWeeklyMaster +
               "BEGIN:VEVENT\r\nUID:w1\r\nRECURRENCE-ID;TZID=Asia/Shanghai:20250311T090000\r\n"
               "DTSTART;TZID=Asia/Shanghai:20250402T090000\r\nDTEND;TZID=Asia/Shanghai:20250402T100000\r\n"
               "END:VEVENT\r\n");
  Result<std::vector<RemoteEvent>> r = expand_march(text);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(starts(*r), (std::vector<std::string>{"2025-03-04T01:00:00+00:00", "2025-03-18T01:00:00+00:00",
                                                  "2025-03-25T01:00:00+00:00"}));
}

TEST(ExpandIcsEvents, AllDaySeriesWithDateExdate) {
  const std::string text = calendar(
      "BEGIN:VEVENT\r\nUID:d1\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20250301\r\nDTEND;VALUE=DATE:20250302\r\n"
      "RRULE:FREQ=DAILY\r\nEXDATE;VALUE=DATE:20250303\r\nEND:VEVENT\r\n");
  Result<std::vector<RemoteEvent>> r =
      expand_ics_events(text, at("2025-03-01T00:00:00Z"), at("2025-03-05T00:00:00Z"), "cal", "Work", "caldav");
  ASSERT_TRUE(r.ok()) << r.error();
  // The 3rd is excluded by EXDATE, and the 5th begins exactly at the end of the window, which does
  // not belong to it.
  EXPECT_EQ(starts(*r), (std::vector<std::string>{"2025-03-01", "2025-03-02", "2025-03-04"}));
  EXPECT_EQ((*r)[0].end, "2025-03-02");
  // For all-day events the original start in the id is a bare date, with no time or offset.
  EXPECT_EQ((*r)[0].id, "caldav:cal:d1:2025-03-01");
  EXPECT_TRUE((*r)[0].allDay);
  EXPECT_TRUE((*r)[0].repeatReadOnly);
}

TEST(ExpandIcsEvents, SeriesTheRuleModelCannotShowAreReadOnly) {
  // RDATE without RRULE: the start plus the listed dates, no rule to edit.
  Result<std::vector<RemoteEvent>> rdates = expand_march(
      calendar("BEGIN:VEVENT\r\nUID:r1\r\nSUMMARY:Visits\r\nDTSTART:20250303T090000Z\r\nDTEND:20250303T093000Z\r\n"
               "RDATE:20250310T090000Z,20250317T140000Z\r\nEND:VEVENT\r\n"));
  ASSERT_TRUE(rdates.ok()) << rdates.error();
  EXPECT_EQ(starts(*rdates), (std::vector<std::string>{"2025-03-03T09:00:00+00:00", "2025-03-10T09:00:00+00:00",
                                                       "2025-03-17T14:00:00+00:00"}));
  // A date from RDATE takes over the length of the master, here 30 minutes, so the 14:00
  // occurrence ends at 14:30.
  EXPECT_EQ((*rdates)[2].end, "2025-03-17T14:30:00+00:00");
  for (const RemoteEvent& e : *rdates) {
    EXPECT_FALSE(e.repeat.has_value());
    EXPECT_TRUE(e.repeatReadOnly);
  }

  // A later master with the same UID decides the rule of the series; a COUNT
  // rule ends inside the window.
  Result<std::vector<RemoteEvent>> twice = expand_march(
      calendar("BEGIN:VEVENT\r\nUID:m1\r\nSUMMARY:A\r\nDTSTART:20250303T090000Z\r\nDTEND:20250303T100000Z\r\n"
               "RRULE:FREQ=WEEKLY;BYSETPOS=1;BYDAY=MO\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:m1\r\nSUMMARY:B\r\nDTSTART:20250304T090000Z\r\nDTEND:20250304T100000Z\r\n"
               "RRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n"));
  ASSERT_TRUE(twice.ok()) << twice.error();
  ASSERT_EQ(twice->size(), 6u);  // four Mondays, then two days
  for (const RemoteEvent& e : *twice) {
    // The first master's BYSETPOS cannot be shown by the model, yet its Mondays carry the second
    // master's rule and are editable. COUNT=2 needs the custom form although the interval is 1,
    // and the weekday list is empty because the rule is daily.
    EXPECT_EQ(e.repeat, RepeatRule(CustomRepeat{"day", 1, {}, RepeatEnd::after(2)})) << e.start;
    EXPECT_FALSE(e.repeatReadOnly) << e.start;
  }
  // The second day of the second master, which begins on 4 March; COUNT=2 ends it there.
  EXPECT_EQ((*twice)[5].start, "2025-03-05T09:00:00+00:00");
}

// The window includes its start and excludes its end. An event with a length counts if it ends
// after the window start and begins before the window end; one of zero length at the window start
// counts too.
TEST(ExpandIcsEvents, WindowEdges) {
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    bool kept;
  };
  // Window 2025-03-10T00:00Z to 2025-03-11T00:00Z.
  const Case cases[] = {
      {"started before, ends inside", "20250309T230000Z", "20250310T010000Z", true},
      {"ends exactly at the window start", "20250309T230000Z", "20250310T000000Z", false},
      {"zero length at the window start", "20250310T000000Z", "20250310T000000Z", true},
      {"zero length at the window end", "20250311T000000Z", "20250311T000000Z", false},
      {"starts just before the end", "20250310T235959Z", "20250311T010000Z", true},
  };
  for (const Case& c : cases) {
    // Runs the entry once as a single event and once as a series of one occurrence, so that both
    // have to follow the same edge rule.
    for (bool recurring : {false, true}) {
      std::string block = std::string("BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:x\r\nDTSTART:") + c.start +
                          "\r\nDTEND:" + c.end + "\r\n" + (recurring ? "RRULE:FREQ=DAILY;COUNT=1\r\n" : "") +
                          "END:VEVENT\r\n";
      Result<std::vector<RemoteEvent>> r = expand_ics_events(calendar(block), at("2025-03-10T00:00:00Z"),
                                                             at("2025-03-11T00:00:00Z"), "c", "t", "caldav");
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(r->size(), c.kept ? 1u : 0u) << c.name << (recurring ? " (series)" : " (single)");
    }
  }
}

TEST(ExpandIcsEvents, DaylightSavingGapKeepsTheOccurrenceAtTheOffsetBeforeIt) {
  // In Berlin the clocks jump from 02:00 to 03:00 on 30 March 2025, so 02:30 does not exist that
  // day.
  const std::string text = calendar(
      "BEGIN:VEVENT\r\nUID:b1\r\nSUMMARY:Early\r\nDTSTART;TZID=Europe/Berlin:20250328T023000\r\n"
      "DTEND;TZID=Europe/Berlin:20250328T030000\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n");
  Result<std::vector<RemoteEvent>> r =
      expand_ics_events(text, at("2025-03-28T00:00:00Z"), at("2025-04-01T00:00:00Z"), "c", "t", "caldav");
  ASSERT_TRUE(r.ok()) << r.error();
  // 02:30 is 01:30Z at +01:00. On the 30th the missing time keeps that earlier offset and stays at
  // 01:30Z; on the 31st +02:00 applies and the start is 00:30Z.
  EXPECT_EQ(starts(*r), (std::vector<std::string>{"2025-03-28T01:30:00+00:00", "2025-03-29T01:30:00+00:00",
                                                  "2025-03-30T01:30:00+00:00", "2025-03-31T00:30:00+00:00"}));
}

// Zones whose offset had seconds (local mean time): the occurrences keep the
// exact wall time of DTSTART, not the minute-rounded offset of the start text.
TEST(ExpandIcsEvents, OffsetsWithSecondsKeepTheExactWallTime) {
  struct Case {
    const char* zone;
    const char* dtstart;  // a weekly series at 09:00 local, one hour long
    const char* window_start;
    const char* window_end;
    std::vector<const char*> instants;
  };
  // The instants follow from 09:00 minus the offset. Monrovia at -00:44:30 gives 09:44:30Z, and
  // 09:00:00Z once GMT applies. Amsterdam at +00:19:32 gives 08:40:28Z, and at +01:19:32 in summer
  // 07:40:28Z.
  const Case cases[] = {
      // -00:44:30 until 1972-01-07, then GMT.
      {"Africa/Monrovia",
       "19711202T090000",
       "1971-11-29T00:00:00Z",
       "1972-01-21T00:00:00Z",
       {"1971-12-02T09:44:30Z", "1971-12-09T09:44:30Z", "1971-12-16T09:44:30Z", "1971-12-23T09:44:30Z",
        "1971-12-30T09:44:30Z", "1972-01-06T09:44:30Z", "1972-01-13T09:00:00Z", "1972-01-20T09:00:00Z"}},
      // +00:19:32, and +01:19:32 in summer from 15 May 1930.
      {"Europe/Amsterdam",
       "19300428T090000",
       "1930-04-27T00:00:00Z",
       "1930-05-27T00:00:00Z",
       {"1930-04-28T08:40:28Z", "1930-05-05T08:40:28Z", "1930-05-12T08:40:28Z", "1930-05-19T07:40:28Z",
        "1930-05-26T07:40:28Z"}},
  };
  for (const Case& c : cases) {
    std::string end(c.dtstart);
    // Positions 9 and 10 are the hour after the 'T', so "19711202T090000" becomes
    // "19711202T100000", an hour later.
    end.replace(9, 2, "10");
    const std::string text =
        calendar(std::string("BEGIN:VEVENT\r\nUID:lmt\r\nSUMMARY:Weekly\r\nDTSTART;TZID=") + c.zone + ":" + c.dtstart +
                 "\r\nDTEND;TZID=" + c.zone + ":" + end + "\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n");
    Result<std::vector<RemoteEvent>> r = expand_ics_events(text, at(c.window_start), at(c.window_end), "c", "t", "x");
    ASSERT_TRUE(r.ok()) << c.zone << ": " << r.error();
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(r->size(), c.instants.size()) << c.zone;
    for (size_t i = 0; i < r->size(); ++i) {
      const RemoteEvent& e = (*r)[i];
      // Both sides are turned into UTC text, so the notation of e.start does not matter and a
      // failure prints two readable times.
      EXPECT_EQ(tz::utc_to_rfc3339(*parse_event_instant(e.start)), tz::utc_to_rfc3339(at(c.instants[i])))
          << c.zone << " #" << i;
      // The length stays one hour of elapsed time on either side of the offset change.
      EXPECT_EQ(parse_event_instant(e.end)->seconds - parse_event_instant(e.start)->seconds, std::chrono::hours{1});
    }
  }
}

TEST(ExpandIcsEvents, OverridesAndExdatesMeetOccurrencesOfOffsetsWithSeconds) {
  // COUNT=7 covers 2, 9, 16, 23 and 30 December and 6 and 13 January. The two EXDATE values lie on
  // different sides of the offset change of 7 January, so matching them needs the offset of each
  // date.
  const std::string text = calendar(
      "BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:Weekly\r\nDTSTART;TZID=Africa/Monrovia:19711202T090000\r\n"
      "DTEND;TZID=Africa/Monrovia:19711202T100000\r\nRRULE:FREQ=WEEKLY;COUNT=7\r\n"
      "EXDATE;TZID=Africa/Monrovia:19711209T090000,19720113T090000\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:Moved\r\nRECURRENCE-ID;TZID=Africa/Monrovia:19711216T090000\r\n"
      "DTSTART;TZID=Africa/Monrovia:19711216T140000\r\nDTEND;TZID=Africa/Monrovia:19711216T150000\r\n"
      "END:VEVENT\r\n");
  Result<std::vector<RemoteEvent>> r =
      expand_ics_events(text, at("1971-11-29T00:00:00Z"), at("1972-01-31T00:00:00Z"), "c", "t", "x");
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<int64_t> weekly;
  size_t moved = 0;
  for (const RemoteEvent& e : *r) {
    // Told apart by title, which keeps the override out of the list of weekly starts.
    if (e.title == "Moved") ++moved;
    else weekly.push_back(parse_event_instant(e.start)->seconds.time_since_epoch().count());
  }
  std::vector<int64_t> expected;
  // Four remain of the seven. Excluded dates still use up the COUNT: otherwise 20 and 27 January,
  // both inside the window, would show up as replacements.
  for (const char* t : {"1971-12-02T09:44:30Z", "1971-12-23T09:44:30Z", "1971-12-30T09:44:30Z", "1972-01-06T09:44:30Z"})
    expected.push_back(at(t).seconds.time_since_epoch().count());
  EXPECT_EQ(weekly, expected);  // 9 Dec and 13 Jan excluded, 16 Dec stands as the override
  EXPECT_EQ(moved, 1u);
}

TEST(ExpandIcsEvents, WholeCallFailures) {
  // A readable event placed beside bad ones: the call still has to fail as a whole instead of
  // returning this one.
  const std::string ok_event =
      "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:x\r\nDTSTART:20250310T090000Z\r\nDTEND:20250310T100000Z\r\nEND:VEVENT\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::string_view error;
  };
  // In "secondly over a day" the series starts on 10 March and the window of expand_march runs to
  // the 26th: 16 days of 86,400 seconds would be 1,382,400 occurrences, which runs into the cap.
  const std::vector<Case> cases = {
      {"unbalanced blocks", "BEGIN:VEVENT\nBEGIN:VEVENT\nUID:a\nEND:VEVENT\n", errors::kIcsIncomplete},
      {"empty block", "BEGIN:VEVENT\nEND:VEVENT\n", errors::kIcsUnrecognised},
      {"secondly over a day",
       calendar("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20250310T000000Z\r\nDTEND:20250310T000001Z\r\n"
                "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"),
       errors::kIcsCap},
      {"unknown FREQ",
       calendar("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20250310T000000Z\r\nDTEND:20250310T010000Z\r\n"
                "RRULE:FREQ=SOMETIMES\r\nEND:VEVENT\r\n"),
       errors::kIcsUnsupported},
      {"override whose original start is unreadable",
       calendar(kWeeklyMaster + "BEGIN:VEVENT\r\nUID:w1\r\nRECURRENCE-ID:garbage\r\nDTSTART:20250311T030000Z\r\n"
                                "DTEND:20250311T040000Z\r\nEND:VEVENT\r\n"),
       errors::kIcsIncomplete},
      {"master in a zone the database does not know",
       calendar(
           "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Mars/Base:20250310T090000\r\nDTEND;TZID=Mars/Base:20250310T100000\r\n"
           "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"),
       errors::kIcsTime},
      {"end before start",
       calendar("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20250310T100000Z\r\nDTEND:20250310T090000Z\r\nEND:VEVENT\r\n"),
       errors::kIcsTime},
      // Which failure wins: an unfinished text over everything, then the
      // first event that does not read over any time or rule failure.
      {"unfinished text with an unreadable event in it",
       calendar("BEGIN:VEVENT\r\nEND:VEVENT\r\n" + ok_event + "BEGIN:VEVENT\r\nUID:u\r\n"), errors::kIcsIncomplete},
      {"an end before its start, then an unreadable event",
       calendar("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20250310T100000Z\r\nDTEND:20250310T090000Z\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nSUMMARY:no uid\r\nEND:VEVENT\r\n"),
       errors::kIcsUnrecognised},
      {"floating start",
       calendar(ok_event +
                "BEGIN:VEVENT\r\nUID:f\r\nDTSTART:20250310T100000\r\nDTEND:20250310T110000\r\nEND:VEVENT\r\n"),
       errors::kIcsTime},
  };
  for (const Case& c : cases) {
    Result<std::vector<RemoteEvent>> r = expand_march(c.text);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }

  // A calendar without events is a success with an empty list, not a text that fails to read.
  Result<std::vector<RemoteEvent>> none = expand_march("BEGIN:VCALENDAR\nEND:VCALENDAR\n");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // A cancelled event is dropped before its times are looked at.
  Result<std::vector<RemoteEvent>> cancelled =
      expand_march(calendar(ok_event + "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20250310T100000Z\r\nDTEND:"
                                       "20250310T090000Z\r\nstatus:cancelled\r\nEND:VEVENT\r\n"));
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  // The event with its end before its start would fail the whole call, as the table shows. Its
  // STATUS line takes it out first, and being written in lower case does not keep it from
  // counting.
  ASSERT_EQ(cancelled->size(), 1u);
  EXPECT_EQ(cancelled->front().id, "caldav:cal:a:" + cancelled->front().start);
}

// A calendar larger than the pieces the expansion reads at a time (series
// with overrides, exdates and cancelled weeks, long folded texts with
// multi-byte characters, single events) answers exactly as each of its series
// does in a calendar of its own.
TEST(ExpandIcsEvents, ALargeCalendarAnswersAsItsSeriesDoAlone) {
  std::vector<std::string> series;
  // The remainders of i choose the kind of series, its dates and the length of its text, so
  // neighbouring series differ in size and piece borders fall in varied places.
  for (int i = 0; i < 700; ++i) {
    const std::string uid = "s" + std::to_string(i);
    const std::string notes = "DESCRIPTION:" + std::string(static_cast<size_t>(i % 7) * 700, 'x') + "议程，第" +
                              std::to_string(i) + "项\\n" + std::string(static_cast<size_t>(i % 5) * 500, 'y');
    std::string folded;  // folded every 60 bytes, some folds inside a character
    // Each later piece begins with a line break and one space, which unfolding takes away again.
    // The cut goes by bytes, so a character may be split in two; the pieces have to be joined
    // before the text is read as UTF-8.
    for (size_t k = 0; k < notes.size(); k += 60) folded += (k ? "\r\n " : "") + notes.substr(k, 60);
    std::string text = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Series " + uid + "\r\n" + folded + "\r\n";
    // A daily series in Berlin with 5 to 13 occurrences. The last two digits are seconds: odd i
    // starts at 09:00:00 and even i at 09:00:30, while EXDATE and RECURRENCE-ID name 09:00:00 in
    // both cases.
    if (i % 3 == 0) {
      text += "DTSTART;TZID=Europe/Berlin:20250303T0900" + std::string(i % 2 ? "00" : "30") +
              "\r\nDTEND;TZID=Europe/Berlin:20250303T100000\r\nRRULE:FREQ=DAILY;COUNT=" + std::to_string(5 + i % 9) +
              "\r\nEXDATE;TZID=Europe/Berlin:20250305T090000\r\nEND:VEVENT\r\n";
      // The override gives its new time in UTC though the master is in Berlin time, so the two
      // blocks of one UID mix notations.
      text += "BEGIN:VEVENT\r\nUID:" + uid +
              "\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250304T090000\r\nDTSTART:20250304T150000Z\r\n"
              "DTEND:20250304T160000Z\r\nSUMMARY:moved\r\nEND:VEVENT\r\n";
      // Just the series with odd i also get a cancelled week day, 6 March, in a third block of the
      // same UID.
      if (i % 2)
        text += "BEGIN:VEVENT\r\nUID:" + uid +
                "\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250306T090000\r\n"
                "STATUS:CANCELLED\r\nEND:VEVENT\r\n";
    } else if (i % 3 == 1) {
      // An all-day series every other week, starting between 1 and 20 March and written without
      // DTEND. The alarm is a block nested in the event, whose END:VALARM must not be taken for
      // the end of the event.
      text += "DTSTART;VALUE=DATE:202503" + std::string(1 + i % 20 < 10 ? "0" : "") + std::to_string(1 + i % 20) +
              "\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    } else {
      // A single event between 1 and 25 March that gives a DURATION of one to four hours in place
      // of DTEND.
      text += "DTSTART:202503" + std::string(1 + i % 25 < 10 ? "0" : "") + std::to_string(1 + i % 25) +
              "T080000Z\r\nDURATION:PT" + std::to_string(1 + i % 4) + "H\r\nEND:VEVENT\r\n";
    }
    series.push_back(text);
  }
  std::string whole;
  std::vector<RemoteEvent> expected;
  for (const std::string& s : series) {
    whole += s;
    // The same window is used alone and together, and the results are appended in the order of the
    // blocks, so the final comparison covers the order too.
    Result<std::vector<RemoteEvent>> alone = expand_march(calendar(s));
    ASSERT_TRUE(alone.ok()) << alone.error() << "\n" << s;
    expected.insert(expected.end(), alone->begin(), alone->end());
  }
  // Guards the point of the test: below 2 MiB the text might no longer be larger than one piece,
  // and the comparison would prove little.
  ASSERT_GT(whole.size(), size_t{2} << 20);
  Result<std::vector<RemoteEvent>> together = expand_march(calendar(whole));
  ASSERT_TRUE(together.ok()) << together.error();
  // Makes sure the comparison below is not one of two nearly empty lists.
  EXPECT_GT(together->size(), 2000u);
  // A plain truth check: a failure reports false instead of printing thousands of events.
  EXPECT_TRUE(*together == expected);
}

TEST(RewriteDateLists, OnlyAllDayDateLists) {
  const std::vector<std::string> lines = {"RRULE:FREQ=DAILY", "EXDATE;VALUE=DATE:20250101,20250108",
                                          "RDATE:20250105T000000Z"};
  // Outside an all-day series the lines come back untouched, VALUE=DATE included.
  EXPECT_EQ(rewrite_date_lists(lines, false), lines);
  // The VALUE=DATE parameter goes and each date becomes midnight UTC. The RDATE line already holds
  // a date-time and stays as it is.
  EXPECT_EQ(rewrite_date_lists(lines, true),
            (std::vector<std::string>{"RRULE:FREQ=DAILY", "EXDATE:20250101T000000Z,20250108T000000Z",
                                      "RDATE:20250105T000000Z"}));
}

// A date written with the "Z" of a date-time is read as the date it names in an all-day series, and
// only there; what is no date stays as written for the facility to refuse.
TEST(RewriteDateLists, ADateWithAZoneMarkIsThatDate) {
  // Holds the input line and the result expected for an all-day series. For a timed series the
  // expected result is the input itself, so it needs no field.
  struct Case {
    std::string line, all_day;
  };
  const Case cases[] = {
      {"RDATE:20131210Z", "RDATE:20131210T000000Z"},
      {"RDATE:20131210Z,20131224Z", "RDATE:20131210T000000Z,20131224T000000Z"},
      {"RDATE:20131210Z,20131224T000000Z", "RDATE:20131210T000000Z,20131224T000000Z"},
      {"RDATE;VALUE=DATE:20131210Z,20131224", "RDATE:20131210T000000Z,20131224T000000Z"},
      {"EXDATE;value=date:20131210", "EXDATE:20131210T000000Z"},
      {"EXDATE:20131210Z", "EXDATE:20131210T000000Z"},
      {"RDATE:20131210", "RDATE:20131210"},  // a plain date already meets the series
      {"RDATE:2013121Z", "RDATE:2013121Z"},  // no date: refused later, as before
      {"RDATE:2013121OZ", "RDATE:2013121OZ"},
      {"RDATE:20131210ZZ", "RDATE:20131210ZZ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite_date_lists({c.line}, true), std::vector<std::string>{c.all_day}) << c.line;
    EXPECT_EQ(rewrite_date_lists({c.line}, false), std::vector<std::string>{c.line}) << c.line;
  }
}

TEST(ParseEventInstant, DatesAndRfc3339Only) {
  // A bare date stands for midnight UTC. The next line reaches the same instant from 08:00 at
  // +08:00.
  EXPECT_EQ(tz::format_compact_utc(parse_event_instant("2025-03-01")->seconds), "20250301T000000Z");
  EXPECT_EQ(tz::format_compact_utc(parse_event_instant("2025-03-01T08:00:00+08:00")->seconds), "20250301T000000Z");
  // In turn: a date-time without an offset, a month 13, and a date in the compact form without
  // dashes.
  for (const char* bad : {"2025-03-01T08:00:00", "2025-13-01", "20250301"}) {
    Result<tz::Instant> r = parse_event_instant(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), errors::kIcsTime);
  }
}

}  // namespace
}  // namespace zarp::calendar
