/*
 * Feeds whole series texts (DTSTART with RRULE, RDATE or EXDATE lines) to list_occurrences and
 * compares the UTC instants that come back. A call gives the text, the two ends of a window and a
 * limit, and yields either an error or a list with a stopped flag. The flag tells a list that was
 * cut short from a complete one, so the tests check it along with the instants. Separate tests
 * cover correct listing, cutting short and refusal.
 */
#include "zarp/calendar/recurrence/occurrences.h"

#include <gtest/gtest.h>
#include "occurrence_texts.h"

namespace zarp::calendar {
namespace {

// The after and before texts have no Z but are read as UTC by utc(), whatever zone the series
// itself uses.
struct Case {
  const char* name;
  const char* text;
  const char* after;
  const char* before;
  std::vector<std::string> expected;
};

TEST(ListOccurrences, ZonesBoundsAndDateLists) {
  // In the first case 02:30 on 30 March does not exist in Berlin; read at +01:00 it is 01:30Z, and
  // the next day at +02:00 gives 00:30Z. In the PERIOD case the RDATE values are given out of
  // order, yet the expected instants ascend.
  const std::vector<Case> cases = {
      // Expected instants as python-dateutil lists them with zoneinfo.
      {"daily across spring forward: the skipped 02:30 is kept at +01:00 and counted",
       "DTSTART;TZID=Europe/Berlin:20250328T023000\nRRULE:FREQ=DAILY;COUNT=4",
       "20250101T000000",
       "20251231T000000",
       {"20250328T013000Z", "20250329T013000Z", "20250330T013000Z", "20250331T003000Z"}},
      {"daily across fall back: the doubled 02:30 takes the earlier offset",
       "DTSTART;TZID=Europe/Berlin:20251025T023000\nRRULE:FREQ=DAILY;COUNT=3",
       "20250101T000000",
       "20251231T000000",
       {"20251025T003000Z", "20251026T003000Z", "20251027T013000Z"}},
      {"local wall time kept across the change",
       "DTSTART;TZID=America/New_York:20250307T090000\nRRULE:FREQ=DAILY;COUNT=3",
       "20250101T000000",
       "20251231T000000",
       {"20250307T140000Z", "20250308T140000Z", "20250309T130000Z"}},
      {"bounds are inclusive",
       "DTSTART:20250301T090000Z\nRRULE:FREQ=DAILY",
       "20250302T090000",
       "20250304T090000",
       {"20250302T090000Z", "20250303T090000Z", "20250304T090000Z"}},
      {"UTC until in a zone compares as an instant",
       "DTSTART;TZID=Asia/Shanghai:20250301T090000\nRRULE:FREQ=DAILY;UNTIL=20250303T010000Z",
       "20250101T000000",
       "20251231T000000",
       {"20250301T010000Z", "20250302T010000Z", "20250303T010000Z"}},
      {"a date until ends with that whole day",
       "DTSTART:20250301T000000Z\nRRULE:FREQ=DAILY;UNTIL=20250303",
       "20250101T000000",
       "20251231T000000",
       {"20250301T000000Z", "20250302T000000Z", "20250303T000000Z"}},
      {"EXDATE in the series zone removes one, RDATE adds one",
       "DTSTART;TZID=Asia/Shanghai:20250301T090000\nRRULE:FREQ=DAILY;COUNT=3\nEXDATE;TZID=Asia/"
       "Shanghai:20250302T090000\n"
       "RDATE:20250310T000000Z",
       "20250101T000000",
       "20251231T000000",
       {"20250301T010000Z", "20250303T010000Z", "20250310T000000Z"}},
      {"RDATE without RRULE keeps DTSTART, periods give their start",
       "DTSTART:20250301T090000Z\nRDATE;VALUE=PERIOD:20250305T090000Z/PT1H,20250303T090000Z/20250303T100000Z",
       "20250101T000000",
       "20251231T000000",
       {"20250301T090000Z", "20250303T090000Z", "20250305T090000Z"}},
      {"window far after the start of an endless rule",
       "DTSTART:20000101T080000Z\nRRULE:FREQ=WEEKLY;BYDAY=MO,FR",
       "20250303T000000",
       "20250309T000000",
       {"20250303T080000Z", "20250307T080000Z"}},
      {"monthly on the 31st skips short months",
       "DTSTART:20250131T120000Z\nRRULE:FREQ=MONTHLY;COUNT=3",
       "20250101T000000",
       "20251231T000000",
       {"20250131T120000Z", "20250331T120000Z", "20250531T120000Z"}},
  };
  for (const Case& c : cases) {
    // The limit is far above the longest expected list, so stopped must stay false even for the
    // rules without an end.
    Result<OccurrenceList> r = list_occurrences(c.text, utc(c.after), utc(c.before), 10000);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_FALSE(r->stopped) << c.name;
    EXPECT_EQ(texts(*r), c.expected) << c.name;
  }
}

TEST(ListOccurrences, StopsAtTheLimitAndSaysSo) {
  Result<OccurrenceList> secondly = list_occurrences("DTSTART:20250301T000000Z\nRRULE:FREQ=SECONDLY",
                                                     utc("20250301T000000"), utc("20250302T000000"), 10000);
  ASSERT_TRUE(secondly.ok());
  EXPECT_TRUE(secondly->stopped);
  EXPECT_EQ(secondly->instants.size(), 10000u);
  // The start itself is the first instant, so the 10000th lies 9999 seconds later: 2 h 46 min 39 s
  // after midnight.
  EXPECT_EQ(tz::format_compact_utc(secondly->instants.back()), "20250301T024639Z");

  Result<OccurrenceList> small =
      list_occurrences("DTSTART:20250301T000000Z\nRRULE:FREQ=DAILY", utc("20250301T000000"), utc("20250310T000000"), 3);
  ASSERT_TRUE(small.ok());
  // The window holds ten daily instants, 1 to 10 March, so a limit of 3 leaves some unlisted.
  EXPECT_TRUE(small->stopped);
  EXPECT_EQ(small->instants.size(), 3u);

  // A COUNT rule cannot jump to the window: stepping from 1970 by seconds
  // hits the facility's own step bound before reaching it.
  Result<OccurrenceList> far = list_occurrences("DTSTART:19700101T000000Z\nRRULE:FREQ=SECONDLY;COUNT=2000000000",
                                                utc("20250101T000000"), utc("20250102T000000"), 10000);
  // Running out of steps is not an error. 2025 begins about 1.74 billion seconds after 1970 and
  // COUNT is 2 billion, so the rule does reach the window; only stopped tells this empty list from
  // a window without occurrences.
  ASSERT_TRUE(far.ok());
  EXPECT_TRUE(far->stopped);
  EXPECT_TRUE(far->instants.empty());

  // Both midnights count because the bounds are inclusive, which gives 2 instants, one under the
  // limit.
  Result<OccurrenceList> under =
      list_occurrences("DTSTART:20250301T000000Z\nRRULE:FREQ=DAILY", utc("20250301T000000"), utc("20250302T000000"), 3);
  ASSERT_TRUE(under.ok());
  EXPECT_FALSE(under->stopped);
  EXPECT_EQ(under->instants.size(), 2u);
}

TEST(ListOccurrences, RefusesTextsItCannotRead) {
  // A single unreadable line refuses the whole series, even when DTSTART is good. The third text
  // fails because its DTSTART has neither a Z nor a TZID.
  for (const char* text : {
           "DTSTART:20250301T000000Z\nRRULE:FREQ=FORTNIGHTLY",
           "DTSTART;TZID=Mars/Base:20250301T000000\nRRULE:FREQ=DAILY",
           "DTSTART:20250301T000000\nRRULE:FREQ=DAILY",
           "RRULE:FREQ=DAILY",
           "DTSTART:20250301T000000Z\nRDATE:2025-03-02",
           "DTSTART:20250301T000000Z\nEXDATE;TZID=Nowhere/City:20250302T000000",
           "DTSTART:20250301T000000Z\nRRULE:FREQ=DAILY\nSUMMARY:x",
           "DTSTART:20250301T000000Z\nRRULE;X=1:FREQ=DAILY",
       }) {
    EXPECT_FALSE(list_occurrences(text, utc("20250101T000000"), utc("20251231T000000"), 100).ok()) << text;
  }
}

}  // namespace
}  // namespace zarp::calendar
