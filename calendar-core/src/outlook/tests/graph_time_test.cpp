/*
 * Checks how outlook_event_time reads the start or end of a Graph event, as a table of JSON events
 * run through one shared loop. Timed events must yield a date-time with an offset, and all-day
 * events a bare date. The two tables differ in what they do with the zone: a timed value without
 * an offset is accepted only in UTC, whereas an all-day value may first be converted to the
 * event's original start zone to find its date.
 */
#include "zarp/calendar/outlook/graph_time.h"
#include "zarp/testing/json.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

struct Case {
  const char* name;
  const char* event;
  // The member to read, "start" or "end". It need not be present in the event: one row asks for an
  // end that is not there.
  const char* key;
  bool all_day;
  std::string want;  // the time, or the failure text
  bool ok = true;
};

// A fatal assertion returns from this function, so the rows after a failing one are not run; the
// trace names the row that failed.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = outlook_event_time(j(c.event), c.key, c.all_day);
    // want holds the time or the error text depending on ok, so a failing row must set ok to false
    // explicitly.
    if (c.ok) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(got.value(), c.want);
    } else {
      ASSERT_FALSE(got.ok()) << got.value();
      EXPECT_EQ(got.error(), c.want);
    }
  }
}

// A zero fraction is dropped, and a non-zero one is written with three digits, so .25 becomes
// .250. A Z or an offset in the text settles the instant by itself; without one the zone must be
// exactly "UTC". The failures are kept apart: a missing or non-text value, a zone that cannot be
// used, and a text that is no date-time.
TEST(OutlookEventTime, TimedTimes) {
  run({
      {"Graph's seven fraction digits in UTC",
       R"({"start":{"dateTime":"2024-05-01T08:00:00.0000000","timeZone":"UTC"}})", "start", false,
       "2024-05-01T08:00:00+00:00"},
      {"a non-zero fraction is kept", R"({"end":{"dateTime":"2024-05-01T08:00:00.5000000","timeZone":"UTC"}})", "end",
       false, "2024-05-01T08:00:00.500+00:00"},
      {"a Z time reads whatever the zone says",
       R"({"start":{"dateTime":"2024-05-01T08:00:00Z","timeZone":"Pacific Standard Time"}})", "start", false,
       "2024-05-01T08:00:00+00:00"},
      {"an offset is kept as written", R"({"start":{"dateTime":"2024-05-01T08:00:00+08:00"}})", "start", false,
       "2024-05-01T08:00:00+08:00"},
      {"a negative offset", R"({"start":{"dateTime":"2024-05-01T08:00:00.25-05:30"}})", "start", false,
       "2024-05-01T08:00:00.250-05:30"},
      {"no offset and another zone",
       R"({"start":{"dateTime":"2024-05-01T08:00:00.0000000","timeZone":"Pacific Standard Time"}})", "start", false,
       std::string(errors::kOutlookNotUtc), false},
      {"zone name compared exactly", R"({"start":{"dateTime":"2024-05-01T08:00:00","timeZone":"utc"}})", "start", false,
       std::string(errors::kOutlookNotUtc), false},
      {"no offset and no zone", R"({"start":{"dateTime":"2024-05-01T08:00:00"}})", "start", false,
       std::string(errors::kOutlookNotUtc), false},
      {"Z but not a date-time", R"({"start":{"dateTime":"soonZ"}})", "start", false,
       std::string(errors::kOutlookInvalidTime), false},
      {"UTC zone but not a date-time", R"({"start":{"dateTime":"2024-13-01T08:00:00","timeZone":"UTC"}})", "start",
       false, std::string(errors::kOutlookInvalidTime), false},
      {"dateTime not a text", R"({"start":{"dateTime":5,"timeZone":"UTC"}})", "start", false,
       std::string(errors::kOutlookMissingTime), false},
      {"member missing", R"({"start":{"dateTime":"2024-05-01T08:00:00Z"}})", "end", false,
       std::string(errors::kOutlookMissingTime), false},
  });
}

// A UTC value at midnight already names its date. At another time of day it needs the original
// start zone: 16:00 UTC on 30 April is midnight on 1 May in China. For a zone other than UTC the
// date is taken from the text as it stands.
TEST(OutlookEventTime, AllDayTimes) {
  // In the end row the two zones disagree on purpose: 16:00 UTC on 1 May is 2 May in China but
  // still 1 May in Hawaii, so the result shows which zone was used. In the row cut inside a
  // character, the tenth byte is the first half of a two-byte letter, so taking ten bytes without
  // checking them would split it.
  run({
      {"UTC midnight gives the date as written",
       R"({"start":{"dateTime":"2024-05-01T00:00:00.0000000","timeZone":"UTC"}})", "start", true, "2024-05-01"},
      {"UTC afternoon in the original zone",
       R"({"originalStartTimeZone":"China Standard Time","start":{"dateTime":"2024-04-30T16:00:00.0000000","timeZone":"UTC"}})",
       "start", true, "2024-05-01"},
      {"the end uses the original start zone",
       R"({"originalStartTimeZone":"China Standard Time","originalEndTimeZone":"Hawaiian Standard Time","end":{"dateTime":"2024-05-01T16:00:00Z","timeZone":"UTC"}})",
       "end", true, "2024-05-02"},
      {"an IANA original zone",
       R"({"originalStartTimeZone":"America/New_York","start":{"dateTime":"2024-05-01T04:00:00","timeZone":"UTC"}})",
       "start", true, "2024-05-01"},
      {"another zone is not converted",
       R"({"originalStartTimeZone":"China Standard Time","start":{"dateTime":"2024-04-30T16:00:00","timeZone":"Tokyo Standard Time"}})",
       "start", true, "2024-04-30"},
      {"a bare date", R"({"start":{"dateTime":"2024-05-01","timeZone":"UTC"}})", "start", true, "2024-05-01"},
      {"not midnight, no original zone", R"({"start":{"dateTime":"2024-04-30T16:00:00","timeZone":"UTC"}})", "start",
       true, std::string(errors::kOutlookAllDayOriginalZone), false},
      {"midnight with a fraction is not midnight", R"({"start":{"dateTime":"2024-05-01T00:00:00.5","timeZone":"UTC"}})",
       "start", true, std::string(errors::kOutlookAllDayOriginalZone), false},
      {"unknown original zone",
       R"({"originalStartTimeZone":"Customized Time Zone","start":{"dateTime":"2024-04-30T16:00:00","timeZone":"UTC"}})",
       "start", true, std::string(errors::kOutlookAllDayOriginalZone), false},
      {"too short for a date", R"({"start":{"dateTime":"2024-05","timeZone":"Tokyo Standard Time"}})", "start", true,
       std::string(errors::kOutlookAllDayDate), false},
      {"cut inside a character", R"({"start":{"dateTime":"2024-05-0\u00e9x","timeZone":"Tokyo Standard Time"}})",
       "start", true, std::string(errors::kOutlookAllDayDate), false},
      {"no dateTime", R"({"start":{"timeZone":"UTC"}})", "start", true, std::string(errors::kOutlookMissingTime),
       false},
  });
}

}  // namespace
}  // namespace zarp::calendar
