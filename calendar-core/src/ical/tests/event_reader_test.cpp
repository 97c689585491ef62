/*
 * Checks how iCalendar event text becomes RemoteEvent values: times, text members, identity,
 * meeting links and attendees. Most cases put a few property lines through one helper that wraps
 * them in a minimal event, then compare the fields of the result. The block tests hold the marker
 * searches to simpler reference definitions and then hold the piecewise splitter to the whole-text
 * search. Each test builds its own input, so no state passes between them.
 */
#include "zarp/calendar/ical/event_reader.h"

#include <gtest/gtest.h>

#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {
namespace {

// The body must end each of its lines with CRLF, or END:VEVENT would run on from its last line.
// The fixed UID u1, calendar id cal and title Work reappear in the identity checks below.
std::optional<RemoteEvent> read(const std::string& body) {
  return ics_read_event("BEGIN:VEVENT\r\nUID:u1\r\n" + body + "END:VEVENT", "cal", "Work");
}

// The end comes from DTEND, else from DURATION, else from a default: the start itself for a timed
// event, the next day for an all-day one. A duration that is unreadable, zero or negative gives
// that default instead of losing the event.
TEST(IcsReadEvent, TimesAndEnds) {
  struct Case {
    std::string body;
    std::string start, end;
    bool all_day;
    // Empty for all-day and floating times and for a TZID that names no known zone; a trailing Z
    // gives "UTC".
    std::optional<std::string> zone;
  };
  // PT90M after 09:00Z is 10:30Z. The Berlin row spans the autumn clock change: 02:30 happens
  // twice and reads as the earlier one, 00:30Z, while 03:30+01:00 is 02:30Z, so one hour on the
  // clock is two hours of real time.
  const Case cases[] = {
      {"DTSTART;VALUE=DATE:20240301\r\nDTEND;VALUE=DATE:20240302\r\n", "2024-03-01", "2024-03-02", true, std::nullopt},
      {"DTSTART:20240301T090000Z\r\nDURATION:PT90M\r\n", "2024-03-01T09:00:00Z", "2024-03-01T10:30:00Z", false, "UTC"},
      {"DTSTART;TZID=Europe/Berlin:20241027T023000\r\nDTEND;TZID=Europe/Berlin:20241027T033000\r\n",
       "2024-10-27T02:30:00+02:00", "2024-10-27T03:30:00+01:00", false, "Europe/Berlin"},
      {"DTSTART;TZID=Mars/Olympus:20240301T090000\r\nDTEND;TZID=Mars/Olympus:20240301T100000\r\n",
       "2024-03-01T09:00:00", "2024-03-01T10:00:00", false, std::nullopt},
      // DTEND without TZID takes the start's zone.
      {"DTSTART;TZID=Asia/Tokyo:20240301T090000\r\nDTEND:20240301T100000\r\n", "2024-03-01T09:00:00+09:00",
       "2024-03-01T10:00:00+09:00", false, "Asia/Tokyo"},
      {"DTSTART:20240301T090000Z\r\n", "2024-03-01T09:00:00Z", "2024-03-01T09:00:00Z", false, "UTC"},
      {"DTSTART:20240301T090000Z\r\nDURATION:PT0S\r\n", "2024-03-01T09:00:00Z", "2024-03-01T09:00:00Z", false, "UTC"},
      {"DTSTART:20240301T090000Z\r\nDURATION:-PT1H\r\n", "2024-03-01T09:00:00Z", "2024-03-01T09:00:00Z", false, "UTC"},
      {"DTSTART;VALUE=DATE:20240301\r\nDURATION:PT1H\r\n", "2024-03-01", "2024-03-02", true, std::nullopt},
      {"DTSTART;VALUE=DATE:20240301\r\nDURATION:P1DT\r\n", "2024-03-01", "2024-03-02", true, std::nullopt},
      {"DTSTART;VALUE=DATE:20240301\r\nDURATION:P\r\n", "2024-03-01", "2024-03-02", true, std::nullopt},
      {"DTSTART;VALUE=DATE:20240301\r\n", "2024-03-01", "2024-03-02", true, std::nullopt},
      {"DTSTART:20240301T090000\r\nDURATION:PT1\r\n", "2024-03-01T09:00:00", "2024-03-01T09:00:00", false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto event = read(c.body);
    // Must be an ASSERT, which leaves the test on failure, because the next lines dereference the
    // optional.
    ASSERT_TRUE(event) << c.body;
    EXPECT_EQ(event->start, c.start) << c.body;
    EXPECT_EQ(event->end, c.end) << c.body;
    EXPECT_EQ(event->allDay, c.all_day) << c.body;
    EXPECT_EQ(event->timeZone, c.zone) << c.body;
  }
}

// An event is given up when UID or DTSTART is missing, when DTEND cannot be read, or when one of
// start and end is a date and the other a date-time. A bad DURATION is milder and only falls back
// to the default end.
TEST(IcsReadEvent, UnreadableBlocksAreSkipped) {
  const std::string bodies[] = {
      "DTSTART:20240301T090000Z\r\n",  // (no UID: built below)
      "SUMMARY:no start\r\n",
      "DTSTART;VALUE=DATE:20240301\r\nDTEND:20240302T000000Z\r\n",
      "DTSTART:20240301T090000Z\r\nDTEND;VALUE=DATE:20240302\r\n",
      "DTSTART:20240301T090000Z\r\nDTEND:garbage\r\n",
  };
  // Written out in full because read() adds a UID of its own.
  EXPECT_FALSE(ics_read_event("BEGIN:VEVENT\nDTSTART:20240301T090000Z\nEND:VEVENT", "c", "t"));
  // Starts at 1: the first body has a valid start and would be readable once read() gave it a UID.
  for (size_t i = 1; i < std::size(bodies); ++i) EXPECT_FALSE(read(bodies[i])) << bodies[i];
}

// Property names match in any letter case, parameters are passed over, and the first of a repeated
// property wins. Unfolding drops the line break and one blank, so the second blank before
// "continued" stays as the space in the description. Properties inside the VALARM must not reach
// the event.
TEST(IcsReadEvent, TextMembersIdentityAndNestedComponents) {
  auto event = read(
      "SUMMARY;LANGUAGE=zh:会议\\, 周报\r\nSUMMARY:ignored\r\nDTSTART:20240301T090000Z\r\n"
      "description:line\\none\r\n  continued\r\nLOCATION:  \r\n"
      "X-ZARP-TASK-ID:task-1\r\nX-ZARP-BLOCK-ID:\r\n"
      "BEGIN:VALARM\r\nDESCRIPTION:alarm text\r\nLOCATION:alarm place\r\nEND:VALARM\r\n");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->title, "会议, 周报");
  EXPECT_EQ(event->description, "line\none continued");
  // A location of nothing but white space counts as absent.
  EXPECT_EQ(event->location, std::nullopt);
  EXPECT_EQ(event->zarpTaskId, "task-1");
  // An empty block id is kept as an empty string, so it can be told from a missing one.
  EXPECT_EQ(event->zarpBlockId, "");
  // The id joins a prefix, the calendar id, the UID and the start text; a RECURRENCE-ID takes the
  // place of the start.
  EXPECT_EQ(event->id, "icloud:cal:u1:2024-03-01T09:00:00Z");
  EXPECT_EQ(event->eventId, "u1");
  EXPECT_EQ(event->provider, "apple");
  EXPECT_EQ(event->calendarId, "cal");
  EXPECT_EQ(event->calendarTitle, "Work");
  EXPECT_FALSE(event->recurringEventId);
  EXPECT_FALSE(event->etag);
  EXPECT_FALSE(event->repeat);

  // A blank title is replaced by a placeholder, where a blank location is dropped.
  auto blank = read("SUMMARY:   \r\nDTSTART:20240301T090000Z\r\n");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->title, "（无标题）");
  EXPECT_EQ(blank->description, std::nullopt);
}

// Repair has to follow unfolding: the fold leaves C3 and A9 on separate lines, and each is invalid
// alone.
TEST(IcsReadEvent, IllFormedUtf8BecomesReplacementCharacters) {
  // "é" (C3 A9) folded between its two bytes stays one character; a stray
  // continuation byte, a truncated sequence and an overlong form do not.
  auto event = read(
      "SUMMARY:Caf\xC3\r\n \xA9 \x80x\r\nDTSTART:20240301T090000Z\r\n"
      "LOCATION:Room \xE4\xB8\r\nDESCRIPTION:\xC0\xAF\r\n");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->title, "Café \xEF\xBF\xBDx");
  // E4 B8 is the beginning of a three-byte character, so the two bytes together become one
  // replacement character.
  EXPECT_EQ(event->location, "Room \xEF\xBF\xBD");
  // C0 cannot begin any valid sequence, so C0 and AF are replaced one by one.
  EXPECT_EQ(event->description, "\xEF\xBF\xBD\xEF\xBF\xBD");

  // The UID is repaired too, and the id is built from the repaired form, so both stay valid UTF-8.
  std::vector<RemoteEvent> events =
      ics_events_parse("BEGIN:VEVENT\r\nUID:u\xFF\r\nDTSTART:20240301T090000Z\r\nEND:VEVENT\r\n", "cal", "Work");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, "u\xEF\xBF\xBD");
  EXPECT_EQ(events[0].id, "icloud:cal:u\xEF\xBF\xBD:2024-03-01T09:00:00Z");
}

// A meeting address in URL wins over one in LOCATION. When URL holds some other page, the search
// goes on to the other texts.
TEST(IcsReadEvent, LinkIsTheFirstOnlineMeetingAddress) {
  struct Case {
    std::string body;
    std::optional<std::string> link;
  };
  // In the second row the full stop that ends the sentence is not part of the link.
  const Case cases[] = {
      {"URL:https://zoom.us/j/123\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\n", "https://zoom.us/j/123"},
      {"URL:https://example.com/page\r\nLOCATION:Room 1\r\nDESCRIPTION:Join https://meet.google.com/abc-defg-hij.\r\n",
       "https://meet.google.com/abc-defg-hij"},
      {"URL:https://example.com/page\r\n", std::nullopt},  // a plain web page is not the link
      {"LOCATION:https://teams.microsoft.com/l/meetup-join/x\r\n", "https://teams.microsoft.com/l/meetup-join/x"},
  };
  for (const auto& c : cases) {
    auto event = read("DTSTART:20240301T090000Z\r\n" + c.body);
    ASSERT_TRUE(event) << c.body;
    EXPECT_EQ(event->link, c.link) << c.body;
  }
}

// RECURRENCE-ID marks one occurrence of a series: recurringEventId takes the UID, and the id is
// built from the original time, so moving the occurrence does not change its id.
TEST(IcsReadEvent, RecurrenceIdNamesTheOccurrence) {
  // The original time, 10:00+09:00, is 01:00Z, while DTSTART is 02:00Z: an occurrence moved one
  // hour later.
  auto tokyo = read("DTSTART:20240105T020000Z\r\nRECURRENCE-ID;TZID=Asia/Tokyo:20240105T100000\r\n");
  ASSERT_TRUE(tokyo);
  EXPECT_EQ(tokyo->recurringEventId, "u1");
  EXPECT_EQ(tokyo->originalStartTime, "2024-01-05T10:00:00+09:00");
  EXPECT_EQ(tokyo->id, "icloud:cal:u1:2024-01-05T10:00:00+09:00");
  // The start's zone is not used for RECURRENCE-ID; an unreadable value is kept raw.
  auto floating = read("DTSTART;TZID=Asia/Tokyo:20240105T100000\r\nRECURRENCE-ID:20240105T100000\r\n");
  EXPECT_EQ(floating->originalStartTime, "2024-01-05T10:00:00");
  auto raw = read("DTSTART:20240105T100000Z\r\nRECURRENCE-ID:soon\r\n");
  EXPECT_EQ(raw->originalStartTime, "soon");
  // An unreadable RECURRENCE-ID does not drop the event as an unreadable DTEND does; its raw text
  // goes into the id as well.
  EXPECT_EQ(raw->id, "icloud:cal:u1:soon");
}

TEST(IcsAttendees, ParametersAndAddressForms) {
  auto a =
      ics_read_attendee("ATTENDEE;CN=\"Ann ^'Bee^'\";PARTSTAT=ACCEPTED;ROLE=OPT-PARTICIPANT:MAILTO:ann@example.com ");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->email, "ann@example.com");
  // RFC 6868 writes a double quote inside a parameter value as ^' because a quoted value cannot
  // hold the character itself.
  EXPECT_EQ(a->displayName, "Ann \"Bee\"");
  EXPECT_EQ(a->responseStatus, "accepted");
  EXPECT_EQ(a->optional, true);
  EXPECT_FALSE(a->organizer);
  EXPECT_FALSE(a->self);
  EXPECT_FALSE(a->photoUrl);

  // The property name and the mailto scheme match in lower case, but partstat=accepted written
  // this way is not taken as an answer, so the status stays at its default.
  auto lower = ics_read_attendee("attendee;partstat=accepted:mailto:b@example.com");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->responseStatus, "needsAction");
  EXPECT_EQ(lower->displayName, std::nullopt);
  EXPECT_EQ(lower->optional, false);

  // No attendee results from an address that is not a mailto, from a mailto without a plausible
  // address, or from another property.
  EXPECT_FALSE(ics_read_attendee("ATTENDEE:urn:uuid:123"));
  EXPECT_FALSE(ics_read_attendee("ATTENDEE:mailto:not-an-address"));
  EXPECT_FALSE(ics_read_attendee("ORGANIZER:mailto:o@example.com"));
  // The organizer line between the two attendees is passed over, and the attendees keep their
  // order in the text.
  auto all = ics_read_attendees(
      "ATTENDEE;PARTSTAT=DECLINED:mailto:x@a.io\nORGANIZER:mailto:o@a.io\nATTENDEE;PARTSTAT=TENTATIVE:mailto:y@a.io");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].responseStatus, "declined");
  EXPECT_EQ(all[1].responseStatus, "tentative");
}

// A plausibility check, not the full address grammar: one @, something before it, and a domain
// with a dot inside but not at either end. White space, angle brackets, commas and semicolons are
// refused anywhere. The part before the @ is held less strictly, so "a." passes.
TEST(IsValidEmail, Rules) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"a@b.c", true},    {"first.last+tag@sub.example.org", true},
      {"@b.c", false},    {"a@bc", false},
      {"a@.b.c", false},  {"a@b.c.", false},
      {"a b@c.d", false}, {"a@b@c.d", false},
      {"<a@b.c>", false}, {"a,b@c.d", false},
      {"a;b@c.d", false}, {"a@b.c\xE3\x80\x80", false},  // ideographic space
      {"a.@b.c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_email(c.text), c.valid) << c.text;
}

// Three blocks give two events: the first has no UID and is left out without stopping the ones
// after it.
TEST(IcsEventsParse, BlocksInOrderAndBadOnesLeftOut) {
  std::string text =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20240301T090000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20240302T090000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:c\r\nDTSTART;VALUE=DATE:20240303\r\n";  // no END: read to the end of text
  auto events = ics_events_parse(text, "cal", "T");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].eventId, "b");
  EXPECT_EQ(events[1].eventId, "c");
  EXPECT_TRUE(ics_events_parse("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "c", "t").empty());
}

TEST(IcsResourceHelpers, FirstUidAndRecurringResource) {
  // The alarm's UID comes first in the text but is nested, so it is passed over. Unfolding drops
  // the line break and the tab, which joins "real" and "part".
  EXPECT_EQ(
      ics_first_uid("BEGIN:VEVENT\r\nBEGIN:VALARM\r\nUID:alarm\r\nEND:VALARM\r\nUID:real\r\n\tpart\r\nEND:VEVENT"),
      "realpart");
  // A UID outside an event does not count.
  EXPECT_EQ(ics_first_uid("BEGIN:VCALENDAR\r\nUID:x\r\nEND:VCALENDAR"), std::nullopt);
  struct Case {
    std::string text;
    bool recurring;
  };
  // An RRULE or RECURRENCE-ID directly in the event makes the resource recurring; EXDATE alone or
  // a rule inside an alarm does not. Two event blocks, or none at all, also count as recurring.
  const Case cases[] = {
      {"BEGIN:VEVENT\nUID:a\nEND:VEVENT", false},
      {"BEGIN:VEVENT\nUID:a\nEXDATE:20240101T000000Z\nEND:VEVENT", false},
      {"BEGIN:VEVENT\nUID:a\nRRULE:FREQ=DAILY\nEND:VEVENT", true},
      {"BEGIN:VEVENT\nUID:a\nRECURRENCE-ID:20240101T000000Z\nEND:VEVENT", true},
      {"BEGIN:VEVENT\nUID:a\nBEGIN:VALARM\nRRULE:FREQ=DAILY\nEND:VALARM\nEND:VEVENT", false},
      {"BEGIN:VEVENT\nEND:VEVENT\nBEGIN:VEVENT\nEND:VEVENT", true},
      {"BEGIN:VCALENDAR\nEND:VCALENDAR", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ics_is_recurring_resource(c.text), c.recurring) << c.text;
}

TEST(IcsVeventBlocks, CutWhereSplittingAtEachStartAndCuttingAtTheFirstEndWould) {
  // The definition the one-walk search must keep: the pieces after each
  // "BEGIN:VEVENT", each cut at its first "END:VEVENT".
  auto by_splitting = [](std::string_view text) {
    std::vector<std::string_view> blocks;
    auto pieces = split_on(text, "BEGIN:VEVENT");
    // Piece 0 is the text before the first start marker, so the loop begins at 1. Without an end
    // marker find() gives npos, and substr() then keeps the whole piece.
    for (size_t i = 1; i < pieces.size(); ++i) blocks.push_back(pieces[i].substr(0, pieces[i].find("END:VEVENT")));
    return blocks;
  };
  // The second text gives four blocks: A and B run to the next start marker, C stops at the first
  // end marker, and E runs to the end of the text. D stands after C's end marker and belongs to no
  // block.
  const std::string texts[] = {
      "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:1\nEND:VEVENT\nBEGIN:VEVENT\nUID:2\nBEGIN:VALARM\nEND:VALARM\n"
      "END:VEVENT\nEND:VCALENDAR\n",
      // Blocks without an end before ones with it, and an end marker before any start.
      "END:VEVENT\nBEGIN:VEVENT\nA\nBEGIN:VEVENT\nB\nBEGIN:VEVENT\nC\nEND:VEVENT\nD\nEND:VEVENT\nBEGIN:VEVENT\nE",
      // Markers run together, inside values, and cut short at the end of the text.
      "BEGIN:VEVENTBEGIN:VEVENTEND:VEVENTEND:VEVENTBEGIN:VEVENT",
      "X:BEGIN:VEVENTa\nEND:VEVENTb\nVVV:VEVENT\nBEGIN:VEVEN",
      "BEGIN:VEVENT\nEND:VEVEN",
      "BEGIN:VEVENT",
      "END:VEVENT",
      "VEVENT VEVENT :VEVENT",
      "",
  };
  for (const std::string& text : texts) EXPECT_EQ(ics_vevent_blocks(text), by_splitting(text)) << text;
}

TEST(FindAnchored, FindsWhatFindFindsFromEveryStart) {
  struct Case {
    std::string_view text, needle;
    // Index within the needle of the byte to scan for: 6 is the first V of "BEGIN:VEVENT", 4 that
    // of "END:VEVENT". The choice must not change the result.
    size_t anchor;
  };
  const Case cases[] = {
      {"xxBEGIN:VEVENTyyBEGIN:VEVENT", "BEGIN:VEVENT", 6},
      {"VVVVBEGIN:VEVEN", "BEGIN:VEVENT", 6},  // anchors whose needle would run past the end
      {"END:VEVENT", "END:VEVENT", 4},
      {"aaaa", "aa", 1},
      {"abc", "abcd", 0},
      {"abc", "", 0},
  };
  // Going one past the size covers the edge for the empty needle: found at the size itself, not
  // found beyond it.
  for (const Case& c : cases)
    for (size_t from = 0; from <= c.text.size() + 1; ++from)
      EXPECT_EQ(find_anchored(c.text, c.needle, c.anchor, from), c.text.find(c.needle, from)) << c.text << " " << from;
}

TEST(VeventBlockSplitter, GivesTheBlocksOfTheWholeTextFromItsPieces) {
  const std::vector<std::string> texts = {
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:2\r\n"
      "BEGIN:VALARM\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
      // A block without its end runs to the next BEGIN:VEVENT or the end of the text.
      "BEGIN:VEVENT\nUID:1\nBEGIN:VEVENT\nUID:2\nEND:VEVENT\nX:after\nBEGIN:VEVENT\nUID:3\n",
      // Markers anywhere in a line, folded markers, text after the end marker.
      "X:BEGIN:VEVENTa\nEND:VEVENTb\nBEGIN:VE\r\n VENT\nUID:f\nEND:VEV\r\n ENT tail\nmore\n",
      "BEGIN:VEVENTBEGIN:VEVENT\nEND:VEVENTEND:VEVENT\n",
      "no events at all\n",
  };
  for (const std::string& text : texts) {
    // Unfolding turns "BEGIN:VE", a fold and "VENT" into a whole marker, so the folded markers of
    // the third text count.
    const std::string unfolded = ics_unfold_lines(text);
    std::vector<std::string> expected;
    for (std::string_view block : ics_vevent_blocks(unfolded)) expected.emplace_back(block);
    // The blocks must not depend on where the pieces are cut, so many sizes are tried to let cuts
    // fall inside markers too.
    for (size_t piece_bytes = 1; piece_bytes <= 40; ++piece_bytes) {
      std::vector<std::string> blocks;
      // Copies the block at once, so the test does not rely on the view outliving the callback.
      VeventBlockSplitter split([&](std::string_view block) { blocks.emplace_back(block); });
      ics_unfold_in_pieces(text, piece_bytes, [&](std::string_view piece) { split.feed(piece); });
      // Only this call tells the splitter that the text is over, which a last block without an end
      // marker, such as UID:3, needs.
      split.finish();
      EXPECT_EQ(blocks, expected) << text << " in " << piece_bytes;
    }
  }
}

TEST(IcsReadEvent, TimesInASpringForwardGapReadWithTheOffsetBeforeIt) {
  struct Case {
    std::string body;
    std::string start, end;
  };
  // In the first row 03:00+02:00 is 01:00Z, before the start at 01:30Z, so the end moves to 04:00.
  // In the second, 05:00 is already later than the start and stays. P1D moves the wall clock to
  // 02:30 on the next day, which falls in the gap and becomes 03:30.
  const Case cases[] = {
      // 02:30 to 03:00 on the day Berlin skips 02:00-03:00: the end keeps the
      // half hour after the start read as 02:30+01:00.
      {"DTSTART;TZID=Europe/Berlin:20270328T023000\r\nDTEND;TZID=Europe/Berlin:20270328T030000\r\n",
       "2027-03-28T03:30:00+02:00", "2027-03-28T04:00:00+02:00"},
      {"DTSTART;TZID=Europe/Berlin:20270328T023000\r\nDTEND;TZID=Europe/Berlin:20270328T050000\r\n",
       "2027-03-28T03:30:00+02:00", "2027-03-28T05:00:00+02:00"},
      {"DTSTART;TZID=Europe/Berlin:20270327T023000\r\nDURATION:P1D\r\n", "2027-03-27T02:30:00+01:00",
       "2027-03-28T03:30:00+02:00"},
      // A DTEND in another zone is taken as written, even before the start.
      {"DTSTART;TZID=Europe/Berlin:20270328T023000\r\nDTEND:20270328T010000Z\r\n", "2027-03-28T03:30:00+02:00",
       "2027-03-28T01:00:00Z"},
  };
  for (const Case& c : cases) {
    auto event = read(c.body);
    ASSERT_TRUE(event) << c.body;
    EXPECT_EQ(event->start, c.start) << c.body;
    EXPECT_EQ(event->end, c.end) << c.body;
    // The zone is the start's, even in the last row, where the end is written in UTC.
    EXPECT_EQ(event->timeZone, std::optional<std::string>("Europe/Berlin")) << c.body;
  }
}

}  // namespace
}  // namespace zarp::calendar
