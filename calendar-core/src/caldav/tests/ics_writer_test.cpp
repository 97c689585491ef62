/*
 * Checks how event inputs become iCalendar text and how stored text is edited, comparing whole
 * lines so that order, escaping and time form are fixed together. Tests run from the bare property
 * lines, through a complete new calendar, to edits of a stored resource and the deletion of one
 * occurrence. Helpers build an input that each test then alters, and written text is mostly
 * unfolded before it is compared. Some results are also read back with the project's own reader or
 * with libical. The two stored resources are shared constants; each edit returns new text, so
 * tests don't depend on one another.
 */
#include "zarp/calendar/caldav/ics_writer.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/testing/event_builders.h"

namespace zarp::calendar {
namespace {

// Passed as the current time to the writing and updating calls, which makes each expected DTSTAMP
// the fixed value 20240301T100000Z.
const tz::UtcSeconds kNow = tz::UtcSeconds{std::chrono::seconds{1709287200}};  // 2024-03-01T10:00:00Z

// The default hour is 01:00 to 02:00 in UTC, since 09:00+08:00 is 01:00Z. Cases depend on these
// inputs having no zone until a test sets one.
CalendarEventInput timed(std::string start = "2024-03-01T09:00:00+08:00",
                         std::string end = "2024-03-01T10:00:00+08:00") {
  return testing::event_input("apple", "cal", "Sync", std::move(start), std::move(end));
}

// Logical lines of written text.
std::vector<std::string> lines_of(const std::string& text) {
  // Folded lines are joined first, so a long property compares as one string. The unfolded text
  // stays in a local for the whole loop, and each line is copied into the result.
  std::vector<std::string> out;
  std::string unfolded = ics_unfold_lines(text);
  for (auto line : text_lines(unfolded)) out.emplace_back(line);
  return out;
}

// Matches a complete line, not a prefix, so a wrong parameter or trailing text makes the check
// fail.
bool has_line(const std::vector<std::string>& lines, std::string_view wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The zone decides the form of the time. With Asia/Shanghai, 09:00+08:00 stays local as 090000
// with a TZID; without a zone, or with UTC, it becomes 010000Z. A repeating event without a zone
// names UTC as its TZID and drops the Z. All-day values carry only the date, and the end date is
// written as given.
TEST(IcsEventLines, TimeForms) {
  struct Case {
    std::string name;
    CalendarEventInput input;
    std::string dtstart, dtend;
  };
  CalendarEventInput shanghai = timed();
  shanghai.timeZone = "Asia/Shanghai";
  CalendarEventInput utc_zone = timed();
  utc_zone.timeZone = "UTC";
  CalendarEventInput repeating = timed();
  repeating.repeat = RepeatRule{std::string("day")};
  CalendarEventInput all_day = timed("2024-03-01", "2024-03-02");
  all_day.allDay = true;
  const Case cases[] = {
      {"zone", shanghai, "DTSTART;TZID=Asia/Shanghai:20240301T090000", "DTEND;TZID=Asia/Shanghai:20240301T100000"},
      {"no zone", timed(), "DTSTART:20240301T010000Z", "DTEND:20240301T020000Z"},
      {"UTC zone", utc_zone, "DTSTART:20240301T010000Z", "DTEND:20240301T020000Z"},
      {"repeat without zone", repeating, "DTSTART;TZID=UTC:20240301T010000", "DTEND;TZID=UTC:20240301T020000"},
      {"all day", all_day, "DTSTART;VALUE=DATE:20240301", "DTEND;VALUE=DATE:20240302"},
  };
  for (const auto& c : cases) {
    auto lines = ics_event_lines(c.input, kNow);
    ASSERT_TRUE(lines.ok()) << c.name << ": " << lines.error();
    // Stops the test before the fixed indexes 0 to 3 below could run past the end of the list.
    ASSERT_GE(lines->size(), 4u);
    EXPECT_EQ((*lines)[0], "SUMMARY:Sync") << c.name;
    EXPECT_EQ((*lines)[1], c.dtstart) << c.name;
    EXPECT_EQ((*lines)[2], c.dtend) << c.name;
    EXPECT_EQ((*lines)[3], "DTSTAMP:20240301T100000Z") << c.name;
  }
  // A repeat rule comes straight after DTSTAMP, at index 4. Only its beginning is compared, so
  // further rule parts may follow FREQ=DAILY.
  auto with_rule = ics_event_lines(repeating, kNow);
  ASSERT_TRUE(with_rule.ok());
  ASSERT_GE(with_rule->size(), 5u);
  EXPECT_TRUE((*with_rule)[4].starts_with("RRULE:FREQ=DAILY")) << (*with_rule)[4];
}

// Each input has one defect, and the exact error text is compared. An unknown zone gives the same
// text as a bad repeat rule, so the two can't be told apart by message.
TEST(IcsEventLines, Failures) {
  struct Case {
    std::string name;
    CalendarEventInput input;
    std::string_view text;
  };
  // The start has a space instead of T and no offset, while the end is well formed; one bad bound
  // is enough to refuse the event.
  CalendarEventInput bad_stamp = timed("2024-03-01 09:00", "2024-03-01T10:00:00Z");
  CalendarEventInput unknown_zone = timed();
  unknown_zone.timeZone = "Mars/Base";
  CalendarEventInput bad_rule = timed();
  // The interval is 0, so the weekly rule could not advance.
  bad_rule.repeat = RepeatRule{CustomRepeat{"week", 0, {5}, RepeatEnd::never()}};
  CalendarEventInput injected = timed();
  // Written as it is, the CR LF would end the property and begin a second ATTENDEE line. The
  // expected result is an error, not an address with the break removed.
  injected.attendees = std::vector<EventAttendee>{{"a@b.co\r\nATTENDEE:mailto:evil@x.io", {}, {}, {}, {}, {}, {}}};
  CalendarEventInput control_title = timed();
  // BEL is refused in a title, whereas a line break there is accepted and escaped, as
  // TextsAndAttendees shows.
  control_title.title = std::string("bell\x07");
  CalendarEventInput control_name = timed();
  // The escape character is refused in a display name too, although a line break in a name is
  // turned into a space elsewhere in these tests.
  control_name.attendees = std::vector<EventAttendee>{{"a@b.co", std::string("x\x1b[0m"), {}, {}, {}, {}, {}}};
  const Case cases[] = {
      {"stamp", bad_stamp, "日期范围无效"},
      {"zone", unknown_zone, "自定义重复规则无效，请检查间隔、星期和结束条件"},
      {"rule", bad_rule, "自定义重复规则无效，请检查间隔、星期和结束条件"},
      {"address injection", injected, errors::kIcsControlCharacter},
      {"control in title", control_title, errors::kIcsControlCharacter},
      {"control in name", control_name, errors::kIcsControlCharacter},
  };
  for (const auto& c : cases) {
    auto lines = ics_event_lines(c.input, kNow);
    ASSERT_FALSE(lines.ok()) << c.name;
    EXPECT_EQ(lines.error(), c.text) << c.name;
  }
}

// Text values get a backslash before comma, semicolon and backslash, and the CR LF pair becomes a
// single \n. The quoted CN follows other rules: a double quote becomes ^', a caret is doubled and
// the line break becomes a space.
TEST(IcsEventLines, TextsAndAttendees) {
  CalendarEventInput input = timed();
  input.title = "a,b;c\\d\r\ne";
  // An empty location is still written, as a bare LOCATION: line, because it is set rather than
  // absent.
  input.location = "";
  input.zarpTaskId = "t1";
  input.description = "line1\nline2";
  // The answer is matched by exact case: "accepted" gives PARTSTAT=ACCEPTED, but "Accepted" falls
  // back to NEEDS-ACTION. The optional flag chooses OPT-PARTICIPANT or REQ-PARTICIPANT, and a
  // missing name gives an empty CN.
  input.attendees = std::vector<EventAttendee>{
      {"q@x.io", std::string("Say \"hi\"\nnow ^"), {}, std::string("accepted"), true, {}, {}},
      {"n@x.io", std::nullopt, {}, std::string("Accepted"), false, {}, {}},
  };
  auto lines = ics_event_lines(input, kNow);
  ASSERT_TRUE(lines.ok()) << lines.error();
  std::vector<std::string> expected = {
      "SUMMARY:a\\,b\\;c\\\\d\\ne",
      "DTSTART:20240301T010000Z",
      "DTEND:20240301T020000Z",
      "DTSTAMP:20240301T100000Z",
      "X-ZARP-TASK-ID:t1",
      "LOCATION:",
      "DESCRIPTION:line1\\nline2",
      "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED;CN=\"Say ^'hi^' now ^^\":mailto:q@x.io",
      "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;CN=\"\":mailto:n@x.io",
  };
  // Comparing the whole list also fixes the order of the properties and shows that nothing extra
  // is written.
  EXPECT_EQ(*lines, expected);
}

// The URL property is a URI value: written as it is, so that libical-based
// programs read the address unchanged; our reader takes it and the escaped
// form of files written before alike.
TEST(IcsNewCalendar, TheLinkIsWrittenAsAUri) {
  // Each address holds a comma or semicolon, which a text property would escape with a backslash.
  const std::string links[] = {
      "https://example.com/p?a=1,2;b=3",
      "https://zoom.us/j/123?pwd=a,b;c",
      "https://meet.example.org/room#x;y,z",
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    CalendarEventInput input = timed();
    input.link = link;
    auto text = ics_new_calendar("uid-1", input, kNow);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_TRUE(has_line(lines_of(*text), "URL:" + link));

    // libical parses the raw, still folded output. The event and property pointers obtained below
    // belong to this tree.
    icalcomponent* root = icalcomponent_new_from_string(text->c_str());
    ASSERT_NE(root, nullptr);
    icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    ASSERT_NE(event, nullptr);
    icalproperty* url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY);
    ASSERT_NE(url, nullptr);
    // The value is compared before the tree is freed, because the returned pointer refers to
    // memory owned by it.
    EXPECT_EQ(std::string(icalproperty_get_url(url)), link);
    icalcomponent_free(root);
  }

  // A meeting address becomes the event's link, written either way.
  const std::string meeting = "https://zoom.us/j/123?pwd=a,b;c";
  // The second value has backslashes before its comma and semicolon; reading must remove them, so
  // both loops end with the same link.
  for (const std::string& value : {meeting, std::string("https://zoom.us/j/123?pwd=a\\,b\\;c")}) {
    SCOPED_TRACE(value);
    const std::string text =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:u\r\nSUMMARY:s\r\n"
        "DTSTART:20240301T010000Z\r\nDTEND:20240301T020000Z\r\nURL:" +
        value + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto events = ics_events_parse(text, "cal", "Cal");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].link, meeting);
  }

  // A line break cannot be part of an address; it never reaches the text.
  CalendarEventInput broken = timed();
  broken.link = "https://example.com/\r\nATTENDEE:mailto:x@y.z";
  auto refused = ics_new_calendar("uid-1", broken, kNow);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kIcsControlCharacter);
}

// A round trip through the writer and the project's reader. The raw beginning and end are checked
// first, because reading back alone would not reveal wrong line endings or a missing header.
TEST(IcsNewCalendar, ReadsBackAsTheSameEvent) {
  CalendarEventInput input = timed();
  input.timeZone = "Asia/Shanghai";
  // The title takes 100 bytes: 30 for x, 30 for ten three-byte characters and 40 for y. With its
  // property name it exceeds the 75 octets iCalendar recommends for a line, so folding must be
  // undone without damaging the text.
  input.title = std::string(30, 'x') + "周会，讨论；季度计划" + std::string(40, 'y');
  input.description = "第一行\n第二行, with \\ backslash";
  input.zarpBlockId = "block-9";
  auto text = ics_new_calendar("uid,1", input, kNow);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_TRUE(
      text->starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zarp Calendar//Calendar//EN\r\n"
                        "BEGIN:VEVENT\r\nUID:uid\\,1\r\n"));
  EXPECT_TRUE(text->ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n"));
  auto events = ics_events_parse(*text, "cal", "Cal");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, "uid,1");
  EXPECT_EQ(events[0].title, input.title);
  EXPECT_EQ(events[0].description, input.description);
  // The start returns with its +08:00 offset instead of as 01:00Z, because the zone was written
  // with it.
  EXPECT_EQ(events[0].start, "2024-03-01T09:00:00+08:00");
  EXPECT_EQ(events[0].end, "2024-03-01T10:00:00+08:00");
  EXPECT_EQ(events[0].timeZone, "Asia/Shanghai");
  EXPECT_EQ(events[0].zarpBlockId, "block-9");
}

// Uses bare LF and has no final line break, so an update must cope with both. It holds lines the
// writer doesn't produce, and its alarm has a DESCRIPTION of its own that must not be taken for
// the event's.
const char* kStored =
    "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other//EN\nBEGIN:VTIMEZONE\nTZID:Europe/Berlin\nEND:VTIMEZONE\n"
    "BEGIN:VEVENT\nUID:one\nSEQUENCE:4\nSUMMARY:Old\nDTSTART:20240301T080000Z\nDTEND:20240301T090000Z\n"
    "DTSTAMP:20200101T000000Z\nX-OTHER-CLIENT:keep me\nATTENDEE;PARTSTAT=ACCEPTED:mailto:Ann@x.io\n"
    "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Reminder\nTRIGGER:-PT15M\nEND:VALARM\nEND:VEVENT\nEND:VCALENDAR";

// Kept lines stay in their old order, alarm included, and the new properties follow them just
// before END:VEVENT. The old SUMMARY, times, DTSTAMP and ATTENDEE lines are replaced, not doubled.
// SEQUENCE stays at 4, and the new start 09:00+01:00 is written as 080000Z.
TEST(IcsUpdateEvent, KeepsLinesItDoesNotOwn) {
  CalendarEventInput input = timed("2024-03-02T09:00:00+01:00", "2024-03-02T10:00:00+01:00");
  input.title = "New";
  input.attendees = std::vector<EventAttendee>{{"ann@x.io", {}, {}, std::string("declined"), {}, {}, {}},
                                               {"bob@x.io", {}, {}, {}, {}, {}, {}}};
  auto text = ics_update_event(kStored, input, kNow);
  ASSERT_TRUE(text.ok()) << text.error();
  std::vector<std::string> expected = {
      "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Other//EN", "BEGIN:VTIMEZONE", "TZID:Europe/Berlin", "END:VTIMEZONE",
      "BEGIN:VEVENT", "UID:one", "SEQUENCE:4", "X-OTHER-CLIENT:keep me", "BEGIN:VALARM", "ACTION:DISPLAY",
      "DESCRIPTION:Reminder", "TRIGGER:-PT15M", "END:VALARM", "SUMMARY:New", "DTSTART:20240302T080000Z",
      "DTEND:20240302T090000Z", "DTSTAMP:20240301T100000Z",
      // The stored answer wins over the one sent; the address matches ignoring case.
      "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=\"\":mailto:ann@x.io",
      "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;CN=\"\":mailto:bob@x.io", "END:VEVENT",
      "END:VCALENDAR"};
  EXPECT_EQ(lines_of(*text), expected);
}

// The times sent lie in 2030 and must be ignored. The stored 08:00Z is instead expressed in the
// zone sent: Berlin is at +01:00 on 1 March, so it becomes 090000 with a TZID.
TEST(IcsUpdateEvent, PreserveScheduleKeepsTimesInTheEventsZone) {
  CalendarEventInput input = timed("2030-01-01T00:00:00Z", "2030-01-01T01:00:00Z");
  input.preserveSchedule = true;
  input.timeZone = "Europe/Berlin";
  auto text = ics_update_event(kStored, input, kNow);
  ASSERT_TRUE(text.ok()) << text.error();
  auto lines = lines_of(*text);
  EXPECT_TRUE(has_line(lines, "DTSTART;TZID=Europe/Berlin:20240301T090000"));
  EXPECT_TRUE(has_line(lines, "DTEND;TZID=Europe/Berlin:20240301T100000"));
  // Proves that the old UTC start was replaced, not left beside the new one. The stored VTIMEZONE
  // has no DTSTART, so only the event's is counted.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("DTSTART"); }), 1);

  input.timeZone.reset();  // no zone: the stored lines stay exactly
  auto plain = ics_update_event(kStored, input, kNow);
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(has_line(lines_of(*plain), "DTSTART:20240301T080000Z"));
}

// A daily series at 10:00 to 10:30 Berlin time from 1 January, with 3 January excluded. The
// override for 5 January is moved to 11:00 but keeps the series title; the one for 6 January keeps
// the time but has its own title. WholeSeries relies on that difference.
const char* kSeries =
    "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:s\nSEQUENCE:2\nSUMMARY:Standup\n"
    "DTSTART;TZID=Europe/Berlin:20240101T100000\nDTEND;TZID=Europe/Berlin:20240101T103000\n"
    "RRULE:FREQ=DAILY\nEXDATE;TZID=Europe/Berlin:20240103T100000\nX-KEEP:1\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID;TZID=Europe/Berlin:20240105T100000\nSUMMARY:Standup\n"
    "DTSTART;TZID=Europe/Berlin:20240105T110000\nDTEND;TZID=Europe/Berlin:20240105T113000\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID;TZID=Europe/Berlin:20240106T100000\nSUMMARY:Own title\n"
    "DTSTART;TZID=Europe/Berlin:20240106T100000\nDTEND;TZID=Europe/Berlin:20240106T103000\nEND:VEVENT\n"
    "END:VCALENDAR\n";

// Builds a change to series "s". The original start identifies the occurrence being edited, while
// start and end are its new times; equal starts mean that nothing is moved.
CalendarEventInput occurrence(RecurringScope scope, std::string original, std::string start, std::string end) {
  CalendarEventInput input = timed(std::move(start), std::move(end));
  input.title = "Changed";
  input.timeZone = "Europe/Berlin";
  input.recurrence = RecurringChange{scope, "s", std::move(original)};
  return input;
}

// Editing one day of a series adds a second event with the same UID. Its RECURRENCE-ID keeps the
// original 10:00, while DTSTART has the new 12:00.
TEST(IcsUpdateEvent, OneOccurrenceGetsAnOverrideAfterTheMaster) {
  auto input = occurrence(RecurringScope::this_event, "2024-01-02T10:00:00+01:00", "2024-01-02T12:00:00+01:00",
                          "2024-01-02T12:30:00+01:00");
  auto text = ics_update_event(kSeries, input, kNow);
  ASSERT_TRUE(text.ok()) << text.error();
  auto items = ics_split_items(ics_unfold_lines(*text));
  // A component counts as one item and a line outside components as another. The stored series has
  // six: two header lines, the master, two overrides and the closing line. The new override makes
  // seven.
  ASSERT_EQ(items.size(), 7u);
  const auto& made = items[3].lines;  // right after the master
  // The unknown X-KEEP line is copied from the master, but SEQUENCE, RRULE and EXDATE are not; a
  // copied rule would make the override repeat as well.
  std::vector<std::string> expected = {"BEGIN:VEVENT",
                                       "RECURRENCE-ID;TZID=Europe/Berlin:20240102T100000",
                                       "UID:s",
                                       "X-KEEP:1",
                                       "SUMMARY:Changed",
                                       "DTSTART;TZID=Europe/Berlin:20240102T120000",
                                       "DTEND;TZID=Europe/Berlin:20240102T123000",
                                       "DTSTAMP:20240301T100000Z",
                                       "END:VEVENT"};
  EXPECT_EQ(made, expected);
  // The master is untouched.
  EXPECT_EQ(items[2].lines, ics_split_items(ics_unfold_lines(kSeries))[2].lines);

  // Changing the same occurrence again rewrites that override instead of adding one.
  input.title = "Again";
  // Feeds the first result back in. The original start still finds the override although that
  // event now begins at 12:00, so the count stays at seven.
  auto again = ics_update_event(ics_unfold_lines(*text), input, kNow);
  ASSERT_TRUE(again.ok());
  auto items2 = ics_split_items(ics_unfold_lines(*again));
  ASSERT_EQ(items2.size(), 7u);
  EXPECT_TRUE(has_line(items2[3].lines, "SUMMARY:Again"));
}

TEST(IcsUpdateEvent, WholeSeries) {
  // Same time and length: the series keeps its times, overrides with the old title follow.
  auto rename = occurrence(RecurringScope::all, "2024-01-02T10:00:00+01:00", "2024-01-02T10:00:00+01:00",
                           "2024-01-02T10:30:00+01:00");
  // The input describes 2 January, yet the master must keep 1 January as its start: only the
  // difference from the original occurrence matters, and here it is zero.
  auto text = ics_update_event(kSeries, rename, kNow);
  ASSERT_TRUE(text.ok()) << text.error();
  auto items = ics_split_items(ics_unfold_lines(*text));
  EXPECT_TRUE(has_line(items[2].lines, "DTSTART;TZID=Europe/Berlin:20240101T100000"));
  EXPECT_TRUE(has_line(items[2].lines, "RRULE:FREQ=DAILY"));
  EXPECT_TRUE(has_line(items[2].lines, "SUMMARY:Changed"));
  // The override for 5 January had the master's old title and takes the new one; the next check
  // shows that a title of its own survives.
  EXPECT_TRUE(has_line(items[3].lines, "SUMMARY:Changed"));
  EXPECT_TRUE(has_line(items[4].lines, "SUMMARY:Own title"));

  // Moving a series that has exceptions is refused.
  auto move = occurrence(RecurringScope::all, "2024-01-02T10:00:00+01:00", "2024-01-02T11:00:00+01:00",
                         "2024-01-02T11:30:00+01:00");
  // Original 10:00 and new 11:00 give a shift of one hour, which the stored overrides and excluded
  // date don't allow.
  auto refused = ics_update_event(kSeries, move, kNow);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kIcsSeriesHasExceptions);

  // Without exceptions the master moves by the shift and keeps its length.
  std::string simple =
      "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:s\nDTSTART;TZID=Europe/Berlin:20240101T100000\n"
      "DTEND;TZID=Europe/Berlin:20240101T103000\nRRULE:FREQ=DAILY\nEND:VEVENT\nEND:VCALENDAR";
  // The same one-hour shift is applied to the master's own date: 1 January 10:00 becomes 1 January
  // 11:00, not 2 January, and the 30 minutes stay.
  auto moved = ics_update_event(simple, move, kNow);
  ASSERT_TRUE(moved.ok()) << moved.error();
  auto lines = lines_of(*moved);
  EXPECT_TRUE(has_line(lines, "DTSTART;TZID=Europe/Berlin:20240101T110000"));
  EXPECT_TRUE(has_line(lines, "DTEND;TZID=Europe/Berlin:20240101T113000"));
}

// Changes the editor can't apply to the stored resource, each with its own error. The last two
// resources are bare VEVENT blocks without a calendar around them, which is enough to reach these
// checks.
TEST(IcsUpdateEvent, Refusals) {
  struct Case {
    std::string name, resource;
    CalendarEventInput input;
    std::string_view text;
  };
  const Case cases[] = {
      {"recurring without scope", kSeries, timed(), errors::kIcsPickScope},
      {"following", kSeries,
       occurrence(RecurringScope::following, "2024-01-02T10:00:00+01:00", "2024-01-02T10:00:00+01:00",
                  "2024-01-02T10:30:00+01:00"),
       errors::kIcsNoFollowing},
      {"no master", "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID:20240101T100000Z\nEND:VEVENT",
       occurrence(RecurringScope::this_event, "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z", "2024-01-01T11:00:00Z"),
       errors::kIcsNoMaster},
      {"master without start", "BEGIN:VEVENT\nUID:s\nRRULE:FREQ=DAILY\nEND:VEVENT",
       occurrence(RecurringScope::this_event, "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z", "2024-01-01T11:00:00Z"),
       errors::kIcsMasterWithoutStart},
  };
  for (const auto& c : cases) {
    auto result = ics_update_event(c.resource, c.input, kNow);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.text) << c.name;
  }
}

// The deleted day is matched by RECURRENCE-ID, not by DTSTART: the override for 8 January had been
// moved to 9 January and still disappears. The master gains an EXDATE in the same date-only form
// as its start, or the rule would produce 8 January again.
TEST(IcsDeleteOccurrence, AllDaySeries) {
  std::string series =
      "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:d\nDTSTART;VALUE=DATE:20240101\nRRULE:FREQ=WEEKLY\nEND:VEVENT\n"
      "BEGIN:VEVENT\nUID:d\nRECURRENCE-ID;VALUE=DATE:20240108\nDTSTART;VALUE=DATE:20240109\nEND:VEVENT\n"
      "END:VCALENDAR";
  auto text = ics_delete_occurrence(series, "2024-01-08");
  ASSERT_TRUE(text.ok()) << text.error();
  // Compared without unfolding, so this also fixes the change from LF to CR LF and the EXDATE's
  // place straight after BEGIN:VEVENT.
  EXPECT_EQ(*text,
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEXDATE;VALUE=DATE:20240108\r\nUID:d\r\nDTSTART;VALUE=DATE:20240101\r\n"
            "RRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

}  // namespace
}  // namespace zarp::calendar
