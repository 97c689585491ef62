// Our RRULE engine against libical's iterator over a table of rules (RFC 5545
// examples and what calendar servers send), each from several starts. UTC
// series, so both compare plain wall times. Where libical 3.0 is known to
// stray from RFC 5545 (BYWEEKNO), the expected dates are written out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libical/ical.h>
}

#include "occurrence_texts.h"
#include "zarp/calendar/recurrence/occurrences.h"

namespace zarp::calendar {
namespace {

// Caps both lists alike, so that endless rules can be compared. A daily rule has over 1400 times
// in the four-year window used below, and only its first 400 are compared.
constexpr size_t kLimit = 400;

// The first kLimit occurrences in [after, before]; `after` defaults to the start.
std::vector<std::string> ours(const std::string& start, const std::string& rule, tz::UtcSeconds before,
                              std::optional<tz::UtcSeconds> after = std::nullopt) {
  // The start texts carry no Z because libical receives them as they are; it is added here to make
  // the series UTC.
  Result<OccurrenceList> list =
      list_occurrences("DTSTART:" + start + "Z\nRRULE:" + rule, after.value_or(utc(start)), before, kLimit);
  // A marker that no time text can equal, used by both helpers, so refusals compare like any other
  // list.
  if (!list) return {"refused"};
  std::vector<std::string> out;
  // Written without the Z to match libical's texts, whose start has no zone.
  for (tz::UtcSeconds t : list->instants)
    out.push_back(tz::format_compact_local(tz::LocalSeconds{t.time_since_epoch()}));
  return out;
}

// Walks libical's iterator from the start and keeps the times inside the window. Unlike ours(), it
// has to step through all that comes before the window.
std::vector<std::string> libicals(const std::string& start, const std::string& rule, tz::UtcSeconds before,
                                  std::optional<tz::UtcSeconds> after = std::nullopt) {
  // A bad rule must come back as an error rather than abort the process. The error number is
  // global and stays set, so without clearing it one refused rule would make the next good one
  // look refused.
  icalerror_set_errors_are_fatal(0);
  icalerror_clear_errno();
  icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.c_str());
  // Either sign counts as a refusal: no frequency was read, or an error was recorded while
  // parsing.
  if (recurrence.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) return {"refused"};
  icalrecur_iterator* it = icalrecur_iterator_new(recurrence, icaltime_from_string(start.c_str()));
  if (!it) return {"refused"};
  const std::string first = after ? tz::format_compact_local(tz::LocalSeconds{after->time_since_epoch()}) : "";
  const std::string last = tz::format_compact_local(tz::LocalSeconds{before.time_since_epoch()});
  std::vector<std::string> out;
  // The cap counts kept times only, so times before the window use up none of the 400.
  for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && out.size() < kLimit;
       t = icalrecur_iterator_next(it)) {
    // The returned text lives in libical's own buffers, so it is copied at once and must not be
    // freed here.
    std::string text = icaltime_as_ical_string(t);
    // Year, month, day and time have fixed widths, so comparing the texts orders them by time.
    // Stopping at the first one past the end relies on the iterator going forward.
    if (text > last) break;
    if (text >= first) out.push_back(text);
  }
  // The earlier returns happen before an iterator exists, so this is the one place that has to
  // free it.
  icalrecur_iterator_free(it);
  return out;
}

TEST(RruleEngine, ListsWhatLibicalListsForEveryRuleOfTheTable) {
  // The later starts are chosen at calendar edges: the 31st of a month, a leap day and the last
  // day of a year. Rules without BY parts take their day from the start, so "FREQ=MONTHLY" behaves
  // differently for each.
  const std::vector<std::string> starts = {"19970902T090000", "20250131T233000", "20240229T070000", "20231231T120000"};
  // Two INTERVAL=2 rules with BYDAY=TU,SU and COUNT=6 differ only in WKST, which decides whether
  // Sunday opens or closes a week and so which Sundays fall in a skipped one. The last rule is in
  // lower case and must be read like the others.
  const std::vector<std::string> rules = {
      "FREQ=DAILY;COUNT=10",
      "FREQ=DAILY;UNTIL=19971224T000000Z",
      "FREQ=DAILY;INTERVAL=2",
      "FREQ=DAILY;INTERVAL=10;COUNT=5",
      "FREQ=YEARLY;UNTIL=20300131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA",
      "FREQ=DAILY;UNTIL=20300131T140000Z;BYMONTH=1",
      "FREQ=DAILY;BYDAY=MO,WE,FR;BYMONTH=2,3",
      "FREQ=WEEKLY;COUNT=10",
      "FREQ=WEEKLY;INTERVAL=2;WKST=SU",
      "FREQ=WEEKLY;UNTIL=20251007T000000Z;WKST=SU;BYDAY=TU,TH",
      "FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH",
      "FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=TU,SU;COUNT=6",
      "FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=TU,SU;COUNT=6",
      "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,SA,SU",
      "FREQ=MONTHLY;COUNT=10;BYDAY=1FR",
      "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU",
      "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO",
      "FREQ=MONTHLY;BYMONTHDAY=-3",
      "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15",
      "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1",
      "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15",
      "FREQ=MONTHLY;INTERVAL=2;BYDAY=TU",
      "FREQ=MONTHLY",
      "FREQ=MONTHLY;BYMONTHDAY=31",
      "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
      "FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13",
      "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3",
      "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2",
      "FREQ=MONTHLY;BYDAY=MO,1TU;COUNT=12",
      "FREQ=YEARLY",
      "FREQ=YEARLY;COUNT=10;BYMONTH=6,7",
      "FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3",
      "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200",
      "FREQ=YEARLY;BYYEARDAY=-1,-366",
      "FREQ=YEARLY;BYDAY=20MO",
      "FREQ=YEARLY;BYDAY=-1FR;BYMONTH=3",
      "FREQ=YEARLY;BYMONTH=1,2;BYDAY=1MO",
      "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO",
      "FREQ=YEARLY;BYMONTH=3;BYDAY=TH",
      "FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8",
      "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8",
      "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29",
      "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=4",
      "FREQ=YEARLY;BYMONTH=1;BYDAY=MO,TU;BYSETPOS=1,-1",
      "FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40",
      "FREQ=HOURLY;INTERVAL=3;UNTIL=20260902T170000Z",
      "FREQ=HOURLY;INTERVAL=5;BYDAY=SA,SU",
      "FREQ=MINUTELY;INTERVAL=15;COUNT=6",
      "FREQ=MINUTELY;INTERVAL=90;COUNT=4",
      "FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16",
      "FREQ=SECONDLY;INTERVAL=45;COUNT=100",
      "FREQ=SECONDLY;BYSECOND=0,30;BYMINUTE=15;COUNT=20",
      "freq=weekly;byday=mo,fr;count=5",
  };
  for (const std::string& start : starts) {
    // 1464 days, long enough to hold a 29 February after each of the starts.
    const tz::UtcSeconds before = utc(start) + std::chrono::days{4 * 366};
    for (const std::string& rule : rules) {
      std::vector<std::string> expected = libicals(start, rule, before);
      // If both sides refused a rule, the comparison below would pass without testing a single
      // time.
      ASSERT_NE(expected, std::vector<std::string>{"refused"}) << rule;
      EXPECT_EQ(ours(start, rule, before), expected) << rule << " from " << start;
      // A window long after the start: rules without COUNT jump to it.
      if (rule.find("COUNT") != std::string::npos) continue;
      // The extra five hours put the window's edge off the start's time of day. From 2 September
      // 1997 at 09:00 it opens on 4 September 1999 at 14:00, so a daily rule first lists 5
      // September at 09:00.
      const tz::UtcSeconds later = utc(start) + std::chrono::days{2 * 366} + std::chrono::hours{5};
      EXPECT_EQ(ours(start, rule, before, later), libicals(start, rule, before, later)) << rule << " from " << start;
    }
  }
}

TEST(RruleEngine, RefusesWhatLibicalRefuses) {
  // Covers values out of range, repeated or conflicting parts (COUNT with UNTIL), BY parts not
  // allowed for the frequency, and a missing or unknown FREQ.
  for (const char* rule : {"FREQ=DAILY;COUNT=0",
                           "FREQ=DAILY;INTERVAL=0",
                           "FREQ=DAILY;X-NAME=1",
                           "FREQ=DAILY;COUNT=2;COUNT=3",
                           "FREQ=DAILY;COUNT=2;UNTIL=20250110T000000Z",
                           "FREQ=WEEKLY;BYMONTHDAY=3",
                           "FREQ=DAILY;BYYEARDAY=3",
                           "FREQ=MONTHLY;BYWEEKNO=1",
                           "FREQ=MONTHLY;BYSETPOS=0;BYDAY=MO",
                           "FREQ=WEEKLY;WKST=XX",
                           "FREQ=WEEKLY;BYDAY=MO,",
                           "FREQ=MONTHLY;BYMONTHDAY=32",
                           "FREQ=DAILY;BYHOUR=24",
                           "FREQ=YEARLY;BYMONTH=13",
                           "FREQ=YEARLY;BYYEARDAY=367",
                           "FREQ=YEARLY;BYWEEKNO=54",
                           "FREQ=DAILY;UNTIL=20250103X",
                           "FREQ=DAILY;INTERVAL=abc",
                           "FREQ=DAILY;COUNT=-1",
                           "INTERVAL=2",
                           "FREQ=FORTNIGHTLY"}) {
    const tz::UtcSeconds before = utc("20300101T000000");
    EXPECT_EQ(ours("20250101T090000", rule, before), std::vector<std::string>{"refused"}) << rule;
    // Checking libical as well keeps the table honest: a rule that libical accepts does not belong
    // in this list.
    EXPECT_EQ(libicals("20250101T090000", rule, before), std::vector<std::string>{"refused"}) << rule;
  }
  // libical refuses these too, but only after seconds of searching.
  for (const char* rule : {"FREQ=MONTHLY;BYDAY=6MO", "FREQ=YEARLY;BYDAY=54MO"})
    EXPECT_EQ(ours("20250101T090000", rule, utc("20300101T000000")), std::vector<std::string>{"refused"}) << rule;
}

// Where libical 3.0 strays from RFC 5545 the expected times are written out:
// it lists some BYWEEKNO rules out of order or misses weeks that reach into
// the next or the previous year (week 1 holds at least four days of its
// year, weeks begin on WKST); it applies BYSETPOS to days before times; and
// a sub-daily rule that skips hours loses its INTERVAL step from DTSTART.
TEST(RruleEngine, FollowsRfc5545WhereLibicalStrays) {
  struct Case {
    const char* start;
    const char* rule;
    std::vector<std::string> expected;
  };
  // Week 1 of 2026 begins on Monday 29 December 2025, because 1 January 2026 is a Thursday; this
  // is why the first case starts in the year before. For BYSETPOS, the times of March are 08:00
  // and 20:00 on the 1st and on the 2nd, so positions 2 and -1 pick 20:00 on each day. For
  // INTERVAL=7 the steps count from 07:00 across skipped hours: step 18 is 09:06, and step 223,
  // 1561 minutes on, is 09:01 the next day.
  const std::vector<Case> cases = {
      {"20250101T090000",
       "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;COUNT=5",
       {"20251229T090000", "20270104T090000", "20280103T090000", "20290101T090000", "20291231T090000"}},
      {"20250101T090000",
       "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=SU;COUNT=5",
       {"20251228T090000", "20270103T090000", "20280102T090000", "20281231T090000", "20291230T090000"}},
      {"20250101T090000",
       "FREQ=YEARLY;BYWEEKNO=20;COUNT=8",
       {"20250512T090000", "20250513T090000", "20250514T090000", "20250515T090000", "20250516T090000",
        "20250517T090000", "20250518T090000", "20260511T090000"}},
      {"20250101T090000",
       "FREQ=YEARLY;BYWEEKNO=53;BYDAY=TH;COUNT=3",
       {"20261231T090000", "20321230T090000", "20371231T090000"}},
      {"20250101T090000", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=SU;WKST=SU;COUNT=2", {"20260104T090000", "20270103T090000"}},
      {"20240229T070000",
       "FREQ=MONTHLY;BYHOUR=8,20;BYMONTHDAY=1,2;BYSETPOS=2,-1;COUNT=4",
       {"20240301T200000", "20240302T200000", "20240401T200000", "20240402T200000"}},
      {"20240229T070000",
       "FREQ=HOURLY;BYHOUR=9,10;BYMINUTE=0,30;COUNT=5",
       {"20240229T090000", "20240229T093000", "20240229T100000", "20240229T103000", "20240301T090000"}},
      {"20240229T070000",
       "FREQ=MINUTELY;INTERVAL=7;BYHOUR=9;COUNT=10",
       {"20240229T090600", "20240229T091300", "20240229T092000", "20240229T092700", "20240229T093400",
        "20240229T094100", "20240229T094800", "20240229T095500", "20240301T090100", "20240301T090800"}},
  };
  // COUNT ends each rule, and the end date only has to lie beyond the last expected time, 31
  // December 2037 in the week 53 case. COUNT covers matching times only: a DTSTART that does not
  // fit the rule is neither listed nor counted.
  for (const Case& c : cases) EXPECT_EQ(ours(c.start, c.rule, utc("20400101T000000")), c.expected) << c.rule;
}

}  // namespace
}  // namespace zarp::calendar
