// Calendar files as other programs write them, through expand_ics_events:
// local times in a spring-forward gap, Windows zone names, zones a file
// defines itself, floating times. Every fixture also holds a plain event that
// must still load. Expected instants are what python-dateutil's rrule lists
// with zoneinfo for the same wall times (a skipped wall time takes the
// offset before the jump there too); the Windows, Mozilla and X-LIC names
// were given to it as the IANA zones they stand for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "occurrence_texts.h"
#include "zarp/calendar/caldav/icloud_replies.h"
#include "zarp/calendar/recurrence/expand.h"

namespace zarp::calendar {
namespace {

// The body is inserted as it stands, so it has to end in CRLF; otherwise END:VCALENDAR would run
// on from the last property.
std::string zoned_calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The UID doubles as the summary, and the expected lists name events by it. The lines must end in
// CRLF for the same reason as above. Two calls with one UID build a series and its override.
std::string vevent(const std::string& uid, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
}

// A plain event every fixture carries: 2027-03-22 12:00Z for half an hour.
const std::string kPlain = vevent("plain", "DTSTART:20270322T120000Z\r\nDTEND:20270322T123000Z\r\n");

// Rules of an office zone no database knows: +03:00, and +04:00 from the
// second Sunday of April to the last Sunday of October, at 02:00.
const std::string kOfficeZone =
    "BEGIN:VTIMEZONE\r\nTZID:Office Standard\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0400\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700412T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=2SU\r\n"
    "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// Europe_London as an export names it, with London's own rules.
const std::string kLondonZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe_London\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T010000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// The VTIMEZONE Outlook writes for a Windows name (its rules are not needed:
// CLDR's table names the IANA zone).
std::string outlook_zone(const std::string& name) {
  // Every name gets the same +01:00 and +02:00 rules, which makes a wrong lookup visible. For New
  // Zealand, 09:00 on 1 April would be 07:00Z by these rules, while the expected answer is 20:00Z
  // on 31 March, from the real +13:00.
  return "BEGIN:VTIMEZONE\r\nTZID:" + name +
         "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
         "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
         "DTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
         "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

// One calendar text with the complete answer expected from it; an extra, missing or reordered
// occurrence fails the case.
struct ZoneCase {
  const char* name;
  std::string text;
  // The zone for times that have neither a TZID nor a Z. It can stay empty when the text has no
  // such time; with one present, the expansion fails.
  std::optional<std::string> floating_zone;
  // (UID, start instant in UTC) of every event answered, in answer order.
  std::vector<std::pair<std::string, std::string>> expected;
};

// Reduces events to what the tables compare and keeps the order they came in, so the order of the
// expansion is under test too. Occurrences of one series share their eventId and differ only in
// the start.
std::vector<std::pair<std::string, std::string>> answered(const std::vector<RemoteEvent>& events) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const RemoteEvent& e : events) {
    Result<tz::Instant> start = parse_event_instant(e.start);
    // An unreadable start becomes a text that matches no expected instant, so the comparison fails
    // and shows the offending value. The start is dereferenced only after ok().
    out.emplace_back(e.eventId, start.ok() ? tz::format_compact_utc(start->seconds) : "unreadable " + e.start);
  }
  return out;
}

// Each case expanded over March and April 2027.
void expect_answers(const std::vector<ZoneCase>& cases) {
  // Occurrences outside the window of 1 March to 1 May are not part of the expected lists, so a
  // new fixture has to place its events inside it.
  for (const ZoneCase& c : cases) {
    Result<std::vector<RemoteEvent>> r = expand_ics_events(
        c.text, at("2027-03-01T00:00:00Z"), at("2027-05-01T00:00:00Z"), "cal", "Work", "caldav", c.floating_zone);
    // This leaves the helper at the first text that fails to expand, because *r below needs a
    // value. The cases after it are then not run, and the calling test continues after its call.
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    // The order is part of the check: an override comes after the remaining occurrences of its
    // series, so 28 March at 07:00Z is listed behind 29 March at 00:30Z.
    EXPECT_EQ(answered(*r), c.expected) << c.name;
  }
}

// Berlin jumps from 02:00 to 03:00 on 28 March 2027, so 02:30 does not exist that day. Taken with
// the earlier +01:00 it is 01:30Z, and on the next day, at +02:00, the same wall time is 00:30Z.
// In the series that starts in the gap, the end of 03:00 is 01:00Z, which lies before the start
// instant, and the event must still load. The skipped time uses up one of COUNT, and so does an
// excluded one: with COUNT=4 from 26 March the series ends on 29 March either way.
TEST(ZoneReading, FilesOfOtherProgramsExpandWithTheRightInstants) {
  // In the office case the zone definitions follow the events that use them, so they cannot be
  // resolved in a single pass from top to bottom. That zone changes on 11 April 2027: 09:00 is
  // 06:00Z on 5 April and 05:00Z on 12 April, and the missing 02:30 on the 11th is 23:30Z the day
  // before. The quoted TZID in the Outlook case has to match the unquoted one in its VTIMEZONE. In
  // the Mozilla case the fixed +00:00 rules would give 09:00Z, so 08:00Z for Amsterdam shows that
  // the name was used.
  const std::vector<ZoneCase> cases = {
      {"an event in the spring-forward gap beside a normal one",
       zoned_calendar(kPlain +
                      vevent("gap",
                             "DTSTART;TZID=Europe/Berlin:20270328T023000\r\n"
                             "DTEND;TZID=Europe/Berlin:20270328T040000\r\n") +
                      vevent("after", "DTSTART;TZID=Europe/Berlin:20270328T100000\r\nDURATION:PT1H\r\n")),
       std::nullopt,
       {{"plain", "20270322T120000Z"}, {"gap", "20270328T013000Z"}, {"after", "20270328T080000Z"}}},
      {"a daily series starting in the gap, its end wall time before the jump's end",
       zoned_calendar(kPlain + vevent("daily",
                                      "DTSTART;TZID=Europe/Berlin:20270328T023000\r\n"
                                      "DTEND;TZID=Europe/Berlin:20270328T030000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n")),
       std::nullopt,
       {{"plain", "20270322T120000Z"},
        {"daily", "20270328T013000Z"},
        {"daily", "20270329T003000Z"},
        {"daily", "20270330T003000Z"}}},
      {"a daily series crossing the gap keeps and counts the skipped wall time",
       zoned_calendar(kPlain + vevent("daily",
                                      "DTSTART;TZID=Europe/Berlin:20270326T023000\r\n"
                                      "DTEND;TZID=Europe/Berlin:20270326T030000\r\nRRULE:FREQ=DAILY;COUNT=4\r\n")),
       std::nullopt,
       {{"plain", "20270322T120000Z"},
        {"daily", "20270326T013000Z"},
        {"daily", "20270327T013000Z"},
        {"daily", "20270328T013000Z"},
        {"daily", "20270329T003000Z"}}},
      {"an override whose RECURRENCE-ID lies in the gap replaces that occurrence",
       zoned_calendar(kPlain +
                      vevent("daily",
                             "DTSTART;TZID=Europe/Berlin:20270326T023000\r\n"
                             "DTEND;TZID=Europe/Berlin:20270326T030000\r\nRRULE:FREQ=DAILY;COUNT=4\r\n") +
                      vevent("daily",
                             "RECURRENCE-ID;TZID=Europe/Berlin:20270328T023000\r\n"
                             "DTSTART;TZID=Europe/Berlin:20270328T090000\r\n"
                             "DTEND;TZID=Europe/Berlin:20270328T093000\r\n")),
       std::nullopt,
       {{"plain", "20270322T120000Z"},
        {"daily", "20270326T013000Z"},
        {"daily", "20270327T013000Z"},
        {"daily", "20270329T003000Z"},
        {"daily", "20270328T070000Z"}}},
      {"an EXDATE in the gap removes that occurrence",
       zoned_calendar(kPlain + vevent("daily",
                                      "DTSTART;TZID=Europe/Berlin:20270326T023000\r\n"
                                      "DTEND;TZID=Europe/Berlin:20270326T030000\r\nRRULE:FREQ=DAILY;COUNT=4\r\n"
                                      "EXDATE;TZID=Europe/Berlin:20270328T023000\r\n")),
       std::nullopt,
       {{"plain", "20270322T120000Z"},
        {"daily", "20270326T013000Z"},
        {"daily", "20270327T013000Z"},
        {"daily", "20270329T003000Z"}}},
      {"Windows zone names of an Outlook export",
       zoned_calendar(outlook_zone("W. Europe Standard Time") + outlook_zone("New Zealand Standard Time") + kPlain +
                      vevent("weekly",
                             "DTSTART;TZID=\"W. Europe Standard Time\":20270322T090000\r\n"
                             "DTEND;TZID=\"W. Europe Standard Time\":20270322T093000\r\n"
                             "RRULE:FREQ=WEEKLY;COUNT=2\r\n") +
                      vevent("nz",
                             "DTSTART;TZID=New Zealand Standard Time:20270401T090000\r\n"
                             "DTEND;TZID=New Zealand Standard Time:20270401T100000\r\n")),
       std::nullopt,
       {{"plain", "20270322T120000Z"},
        {"weekly", "20270322T080000Z"},
        {"weekly", "20270329T070000Z"},
        {"nz", "20270331T200000Z"}}},
      {"a file's own zone evaluated from its rules across its DST change, gap included",
       zoned_calendar(kPlain +
                      vevent("office",
                             "DTSTART;TZID=Office Standard:20270405T090000\r\n"
                             "DTEND;TZID=Office Standard:20270405T100000\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n") +
                      vevent("office-gap", "DTSTART;TZID=Office Standard:20270411T023000\r\n") +
                      vevent("london",
                             "DTSTART;TZID=Europe_London:20270322T090000\r\n"
                             "DTEND;TZID=Europe_London:20270322T100000\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n") +
                      kOfficeZone + kLondonZone),
       std::nullopt,
       {{"plain", "20270322T120000Z"},
        {"office", "20270405T060000Z"},
        {"office", "20270412T050000Z"},
        {"office-gap", "20270410T233000Z"},
        {"london", "20270322T090000Z"},
        {"london", "20270329T080000Z"}}},
      {"an IANA name inside a Mozilla TZID or in X-LIC-LOCATION wins over the rules",
       zoned_calendar(
           // Both definitions carry wrong rules (a fixed +00:00) on purpose.
           "BEGIN:VTIMEZONE\r\nTZID:/mozilla.org/20050126_1/Europe/Amsterdam\r\n"
           "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\n"
           "END:STANDARD\r\nEND:VTIMEZONE\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:China Time\r\nX-LIC-LOCATION:Asia/Shanghai\r\n"
           "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\n"
           "END:STANDARD\r\nEND:VTIMEZONE\r\n" +
           kPlain +
           vevent("amsterdam",
                  "DTSTART;TZID=/mozilla.org/20050126_1/Europe/Amsterdam:20270322T090000\r\n"
                  "RRULE:FREQ=WEEKLY;COUNT=2\r\n") +
           vevent("shanghai", "DTSTART;TZID=China Time:20270322T090000\r\n")),
       std::nullopt,
       {{"plain", "20270322T120000Z"},
        {"amsterdam", "20270322T080000Z"},
        {"amsterdam", "20270329T070000Z"},
        {"shanghai", "20270322T010000Z"}}},
      {"a floating daily series reads in the person's zone across its DST change",
       zoned_calendar(kPlain +
                      vevent("floating",
                             "DTSTART:20270313T090000\r\nDTEND:20270313T093000\r\n"
                             "RRULE:FREQ=DAILY;COUNT=3\r\n") +
                      vevent("floating-single", "DTSTART:20270320T090000\r\n")),
       "America/New_York",
       {{"plain", "20270322T120000Z"},
        {"floating", "20270313T140000Z"},
        {"floating", "20270314T130000Z"},
        {"floating", "20270315T130000Z"},
        {"floating-single", "20270320T130000Z"}}},
  };
  // In the floating case New York changes on 14 March, so 09:00 is 14:00Z on the 13th and 13:00Z
  // from the 14th on. The wall time stays fixed, not the distance between instants.
  expect_answers(cases);
}

// Real-world files that used to be read in the person's zone or refused whole: a TZID with a vendor's
// prefix and no VTIMEZONE, a VTIMEZONE onset given as a date, names in lower case, an all-day series
// with a date written "20131210Z". The person reads them in Asia/Shanghai, which none of them means.
TEST(ZoneReading, FilesWrittenLooselyReadAsTheyMean) {
  // Shanghai as the reader's zone exposes a fallback: 09:00 on 8 March is 14:00Z in New York but
  // would be 01:00Z in Shanghai. Only the tail Mars/Olympus, which names no zone, is expected to
  // fall back, giving 01:00Z on 2 April. The Cairo rules switch on the last Friday of April, the
  // 30th, so 09:00 that day is already at +03:00 and gives 06:00Z. In the lower-case text the
  // cancelled event is not answered. The all-day series gives 2, 9 and 16 March, loses the 9th to
  // EXDATE and gains the 4th and 11th from RDATE.
  const std::vector<ZoneCase> cases = {
      {"vendor prefixes without a VTIMEZONE name the zone at their end",
       zoned_calendar(
           kPlain +
           vevent("mozilla",
                  "DTSTART;TZID=/mozilla.org/20070129_1/America/New_York:20270308T090000\r\n"
                  "DTEND;TZID=/mozilla.org/20070129_1/America/New_York:20270308T093000\r\n"
                  "RRULE:FREQ=WEEKLY;COUNT=3\r\n"
                  "EXDATE;TZID=/mozilla.org/20070129_1/America/New_York:20270315T090000\r\n") +
           vevent("evolution",
                  "DTSTART;TZID=/freeassociation.sourceforge.net/Tzfile/America/Argentina/Buenos_Aires:"
                  "20270310T100000\r\n") +
           vevent("libical", "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20270328T030000\r\n") +
           vevent("olson", "DTSTART;TZID=/softwarestudio.org/Olson_20011030_5/Asia/Tokyo:20270401T090000\r\n") +
           vevent("unknown tail", "DTSTART;TZID=/mozilla.org/20070129_1/Mars/Olympus:20270402T090000\r\n")),
       "Asia/Shanghai",
       {{"plain", "20270322T120000Z"},
        {"mozilla", "20270308T140000Z"},
        {"mozilla", "20270322T130000Z"},
        {"evolution", "20270310T130000Z"},
        {"libical", "20270328T010000Z"},
        {"olson", "20270401T000000Z"},
        {"unknown tail", "20270402T010000Z"}}},
      {"a VTIMEZONE whose onsets are dates",
       zoned_calendar("BEGIN:VTIMEZONE\r\nTZID:Kolkata Office\r\nBEGIN:STANDARD\r\nDTSTART;VALUE=DATE:19700101\r\n"
                      "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                      "BEGIN:VTIMEZONE\r\nTZID:Cairo Office\r\n"
                      "BEGIN:DAYLIGHT\r\nDTSTART:19700424T000000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=-1FR\r\n"
                      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\nEND:DAYLIGHT\r\n"
                      "BEGIN:STANDARD\r\nDTSTART:19701030\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1FR\r\n"
                      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
                      kPlain +
                      vevent("kolkata", "DTSTART;TZID=Kolkata Office:20270322T150000\r\nRRULE:FREQ=DAILY;COUNT=2\r\n") +
                      vevent("cairo", "DTSTART;TZID=Cairo Office:20270320T090000\r\n") +
                      vevent("cairo summer", "DTSTART;TZID=Cairo Office:20270430T090000\r\n")),
       "Asia/Shanghai",
       {{"plain", "20270322T120000Z"},
        {"kolkata", "20270322T093000Z"},
        {"kolkata", "20270323T093000Z"},
        {"cairo", "20270320T070000Z"},
        {"cairo summer", "20270430T060000Z"}}},
      {"names in lower and mixed case",
       "begin:vcalendar\r\nversion:2.0\r\n"
       "begin:vevent\r\nuid:lower\r\ndtstart;tzid=Europe/Paris:20270308T183000\r\n"
       "rrule:freq=weekly;count=3\r\nexdate;tzid=Europe/Paris:20270315T183000\r\nend:vevent\r\n"
       "Begin:VEvent\r\nUid:mixed\r\nDtstart;Value=Date:20270310\r\nEnd:VEvent\r\n"
       "begin:vevent\r\nuid:cancelled\r\ndtstart:20270311T090000Z\r\nstatus:cancelled\r\nend:vevent\r\n"
       "end:vcalendar\r\n",
       "Asia/Shanghai",
       {{"lower", "20270308T173000Z"}, {"lower", "20270322T173000Z"}, {"mixed", "20270310T000000Z"}}},
      {"an all-day series with dates written with a Z, beside other events",
       zoned_calendar(kPlain +
                      vevent("bins",
                             "DTSTART;VALUE=DATE:20270302\r\nDTEND;VALUE=DATE:20270303\r\n"
                             "RRULE:FREQ=WEEKLY;COUNT=3\r\nRDATE:20270304Z,20270311Z\r\nEXDATE:20270309Z\r\n")),
       "Asia/Shanghai",
       {{"plain", "20270322T120000Z"},
        {"bins", "20270302T000000Z"},
        {"bins", "20270304T000000Z"},
        {"bins", "20270311T000000Z"},
        {"bins", "20270316T000000Z"}}},
  };
  // A fatal failure in the helper does not end this test, so the zone check below still runs. That
  // check takes its text from cases[0], so the vendor-prefix case has to stay first in the table.
  expect_answers(cases);
  // The zone of a vendor-prefixed TZID is the event's zone too.
  Result<std::vector<RemoteEvent>> read =
      expand_ics_events(cases[0].text, at("2027-03-08T00:00:00Z"), at("2027-03-09T00:00:00Z"), "c", "t", "caldav",
                        std::string("Asia/Shanghai"));
  ASSERT_TRUE(read.ok()) << read.error();
  // The one-day window holds just the first mozilla occurrence, at 14:00Z on 8 March; the others
  // in that text start on 10 March or later. The size is asserted because front() needs an
  // element.
  ASSERT_EQ(read->size(), 1u);
  // The event carries the plain IANA name, neither the prefixed TZID nor the reader's zone.
  EXPECT_EQ(read->front().timeZone, std::optional<std::string>("America/New_York"));
}

TEST(ZoneReading, ZoneNamesAndFloatingSeriesGiveTheirRules) {
  // 22 March 2027 is a Monday, so BYDAY=MO includes the start, and the window from 20 to 23 March
  // holds that one occurrence.
  const std::string windows = zoned_calendar(
      outlook_zone("W. Europe Standard Time") +
      vevent("w", "DTSTART;TZID=W. Europe Standard Time:20270322T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"));
  Result<std::vector<RemoteEvent>> read =
      expand_ics_events(windows, at("2027-03-20T00:00:00Z"), at("2027-03-23T00:00:00Z"), "c", "t", "caldav");
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), 1u);
  // The Windows name is replaced on the event itself, not just used to compute the start.
  EXPECT_EQ(read->front().timeZone, std::optional<std::string>("Europe/Berlin"));
  // The start is written in UTC although the event names a zone: 09:00 at +01:00 becomes 08:00
  // with a +00:00 offset.
  EXPECT_EQ(read->front().start, "2027-03-22T08:00:00+00:00");

  // 00:30 on a Friday in Shanghai is a Thursday in UTC: the rule must come
  // from the wall time read in the person's zone.
  const std::string floating = zoned_calendar(vevent("f", "DTSTART:20270101T003000\r\nRRULE:FREQ=WEEKLY;BYDAY=FR\r\n"));
  // The same event with its zone written out serves as the reference. The UID has to be the same
  // in both texts, since the resulting maps are compared with their keys.
  const std::string zoned =
      zoned_calendar(vevent("f", "DTSTART;TZID=Asia/Shanghai:20270101T003000\r\nRRULE:FREQ=WEEKLY;BYDAY=FR\r\n"));
  std::map<std::string, SeriesRepeat> from_floating = ics_master_repeats(floating, "Asia/Shanghai");
  std::map<std::string, SeriesRepeat> from_zoned = ics_master_repeats(zoned);
  // Checked before the lookup, because operator[] on a map would insert an empty entry for a
  // missing UID.
  ASSERT_EQ(from_floating.count("f"), 1u);
  // Without this the comparison below would also pass if both readings had refused the rule.
  ASSERT_TRUE(from_floating["f"].repeat.has_value());
  EXPECT_EQ(from_floating, from_zoned);
}

// Each text also holds the plain event, which is readable by itself, so these cases show that one
// bad event fails the call instead of being left out. The error code tells the kinds of failure
// apart.
TEST(ZoneReading, WhatReallyCannotBeReadStillFailsTheWholeCall) {
  // Without a zone for floating times the expansion refuses them, as before.
  const std::string floating = zoned_calendar(kPlain + vevent("f", "DTSTART:20270313T090000\r\nRRULE:FREQ=DAILY\r\n"));
  // No zone for floating times is passed here, and that alone separates this call from the
  // floating case that succeeds in the first table.
  Result<std::vector<RemoteEvent>> none =
      expand_ics_events(floating, at("2027-03-01T00:00:00Z"), at("2027-04-01T00:00:00Z"), "c", "t", "caldav");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), errors::kIcsTime);
  // A date-time that is no date-time still makes the block unrecognised.
  const std::string broken = zoned_calendar(kPlain + vevent("b", "DTSTART;TZID=Europe/Berlin:20270230T090000\r\n"));
  // 30 February does not exist, so the value has the right shape but no date behind it. A zone for
  // floating times is given, which rules out its absence as the cause of the failure.
  Result<std::vector<RemoteEvent>> bad = expand_ics_events(
      broken, at("2027-03-01T00:00:00Z"), at("2027-04-01T00:00:00Z"), "c", "t", "caldav", "Europe/Berlin");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), errors::kIcsUnrecognised);
  // A date with a Z in a timed series, or a date list item that is no date, is still refused.
  for (const char* lines : {"DTSTART:20270301T090000Z\r\nRRULE:FREQ=WEEKLY\r\nRDATE:20270304Z\r\n",
                            "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=WEEKLY\r\nRDATE:2027034Z\r\n"}) {
    // Neither text has a floating time, so no zone is needed. The first puts a date with a Z into
    // a series whose start is a UTC time; the all-day series in the loose files accepts the same
    // form. The second is all-day, but 2027034 has seven digits where a date needs eight.
    Result<std::vector<RemoteEvent>> refused =
        expand_ics_events(zoned_calendar(kPlain + vevent("r", lines)), at("2027-03-01T00:00:00Z"),
                          at("2027-04-01T00:00:00Z"), "c", "t", "caldav");
    // The offending lines go into the message because both texts share the UID and this assertion.
    // error() is read only once the result is known to have failed.
    ASSERT_FALSE(refused.ok()) << lines;
    EXPECT_EQ(refused.error(), errors::kIcsUnsupported) << lines;
  }
}

}  // namespace
}  // namespace zarp::calendar
