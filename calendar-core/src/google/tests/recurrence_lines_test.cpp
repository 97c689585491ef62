/*
 * Checks the editing of a Google series' recurrence lines when it is split at one occurrence or
 * moved in time. google_split_lines divides the lines into those that end the old series and those
 * that start the new one; google_shift_lines then fits lines to a new start. Further tests cover
 * the helpers that read occurrence times, zones and lines, and those that write time objects and
 * rule lines. Throughout, input that cannot be converted exactly must give an error, not an
 * approximate series.
 */
#include "zarp/calendar/google/recurrence_lines.h"

#include <gtest/gtest.h>

#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;
using Lines = std::vector<std::string>;

using zarp::test_support::j;

// The first text answers unreadable times and missing members, the second rules, date lists or
// zones that cannot be handled. The refusal tests depend on that difference.
const std::string kM1(errors::kGoogleSeriesInfoMissing);
const std::string kM2(errors::kGoogleRuleUnsupported);
const std::string kDst(errors::kDstGapTime);

tz::Zone zone(std::string_view name) {
  tz::Zone z = tz::find_zone(name);
  EXPECT_NE(z, nullptr) << name;
  return z;
}

// Dereferenced unchecked, so callers must pass valid compact text such as 20250305T093000.
tz::LocalSeconds local(std::string_view compact) { return *tz::parse_compact_local(compact); }

// The lines are stored as given, so a case can hold malformed ones. An empty list still writes a
// recurrence member; a test for a missing one has to erase it.
Json timed_series(std::string_view zone_name, std::string_view start, const Lines& lines) {
  Json s = Json::object();
  s["id"] = "series";
  s["start"] = Json::object();
  s["start"]["dateTime"] = std::string(start);
  s["start"]["timeZone"] = std::string(zone_name);
  s["recurrence"] = Json::array();
  for (const std::string& l : lines) s["recurrence"].push_back(l);
  return s;
}

// No zone is set, as an all-day series is cut by dates.
Json all_day_series(std::string_view start, const Lines& lines) {
  Json s = Json::object();
  s["start"] = Json::object();
  s["start"]["date"] = std::string(start);
  s["recurrence"] = Json::array();
  for (const std::string& l : lines) s["recurrence"].push_back(l);
  return s;
}

// --- cutting a series at one occurrence --------------------------------------

struct SplitCase {
  const char* name;
  Json series;
  std::string occurrence;
  // Lines left to the old series, which ends before the occurrence.
  Lines trimmed;
  // Lines for the new series, whose first event is the occurrence itself.
  Lines future;
};

TEST(GoogleSplitLines, CutsRulesAndDateListsAtTheOccurrence) {
  const char* sh = "Asia/Shanghai";
  const char* start = "2025-03-01T09:00:00+08:00";
  const char* at = "2025-03-05T09:00:00+08:00";
  // The cut at 09:00+08:00 is 01:00 UTC, so the old rule ends at 00:59:59Z. Days 1 to 4 March lie
  // before it, so COUNT=10 leaves 6 and COUNT=+5 leaves 1. The old rule trades its COUNT for an
  // UNTIL, since a rule may not carry both. A replaced UNTIL moves to the end of the line, while
  // the future line keeps its original order. A date equal to the occurrence belongs to the
  // future, as 20250305 does in the all-day case.
  const SplitCase cases[] = {
      {"open rule ends one second before the occurrence",
       timed_series(sh, start, {"RRULE:FREQ=DAILY"}),
       at,
       {"RRULE:FREQ=DAILY;UNTIL=20250305T005959Z"},
       {"RRULE:FREQ=DAILY"}},
      {"count rule: four before the cut, six left",
       timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT=10"}),
       at,
       {"RRULE:FREQ=DAILY;UNTIL=20250305T005959Z"},
       {"RRULE:FREQ=DAILY;COUNT=6"}},
      {"count with a plus sign",
       timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT=+5"}),
       at,
       {"RRULE:FREQ=DAILY;UNTIL=20250305T005959Z"},
       {"RRULE:FREQ=DAILY;COUNT=1"}},
      {"cut at the first occurrence leaves no trimmed rule",
       timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT=3"}),
       start,
       {},
       {"RRULE:FREQ=DAILY;COUNT=3"}},
      {"later UNTIL is replaced, members keep their order",
       timed_series(sh, start, {"RRULE:FREQ=WEEKLY;UNTIL=20251231T000000Z;BYDAY=MO,WE;WKST=MO"}),
       at,
       {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE;WKST=MO;UNTIL=20250305T005959Z"},
       {"RRULE:FREQ=WEEKLY;UNTIL=20251231T000000Z;BYDAY=MO,WE;WKST=MO"}},
      {"rule that ended earlier stays whole, RDATE carries the future",
       timed_series("UTC", "2025-02-01T09:00:00Z",
                    {"RRULE:FREQ=DAILY;UNTIL=20250301T000000Z", "RDATE:20250310T090000Z"}),
       "2025-03-05T09:00:00Z",
       {"RRULE:FREQ=DAILY;UNTIL=20250301T000000Z"},
       {"RDATE:20250310T090000Z"}},
      {"EXDATE on both sides is divided, parameters kept",
       timed_series("Europe/Paris", "2025-03-01T09:00:00+01:00",
                    {"RRULE:FREQ=DAILY", "EXDATE;TZID=Europe/Paris:20250302T090000,20250307T090000"}),
       "2025-03-05T09:00:00+01:00",
       {"RRULE:FREQ=DAILY;UNTIL=20250305T075959Z", "EXDATE;TZID=Europe/Paris:20250302T090000"},
       {"RRULE:FREQ=DAILY", "EXDATE;TZID=Europe/Paris:20250307T090000"}},
      {"all-day series cut the day before, as eight digits",
       all_day_series("2025-03-01", {"RRULE:FREQ=DAILY", "EXDATE;VALUE=DATE:20250303,20250305"}),
       "2025-03-05",
       {"RRULE:FREQ=DAILY;UNTIL=20250304", "EXDATE;VALUE=DATE:20250303"},
       {"RRULE:FREQ=DAILY", "EXDATE;VALUE=DATE:20250305"}},
  };
  for (const SplitCase& c : cases) {
    // Both halves come from one call, so they are cut at the same instant.
    Result<GoogleSplitLines> r = google_split_lines(c.series, c.occurrence);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r->trimmed, c.trimmed) << c.name;
    EXPECT_EQ(r->future, c.future) << c.name;
  }
}

TEST(GoogleSplitLines, CountsAcrossADaylightSavingChange) {
  // Weekly at 09:00 Paris across the March change: the cut instant is in
  // summer time, the DTSTART in winter time; the count must stay exact.
  Json s = timed_series("Europe/Paris", "2025-03-17T09:00:00+01:00", {"RRULE:FREQ=WEEKLY;COUNT=4"});
  // Occurrences fall on 17, 24 and 31 March and 7 April. Three precede the cut, which leaves a
  // count of 1. The cut at 09:00+02:00 is 07:00 UTC, so the old rule ends at 06:59:59Z.
  Result<GoogleSplitLines> r = google_split_lines(s, "2025-04-07T09:00:00+02:00");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->trimmed, Lines{"RRULE:FREQ=WEEKLY;UNTIL=20250407T065959Z"});
  EXPECT_EQ(r->future, Lines{"RRULE:FREQ=WEEKLY;COUNT=1"});
}

TEST(GoogleSplitLines, RefusesWhatItCannotCutExactly) {
  const char* sh = "Asia/Shanghai";
  const char* start = "2025-03-01T09:00:00+08:00";
  const char* at = "2025-03-05T09:00:00+08:00";
  struct Case {
    const char* name;
    Json series;
    std::string occurrence;
    std::string error;
  };
  // Erased because an empty list and a missing member are different inputs.
  Json no_recurrence = timed_series(sh, start, {});
  no_recurrence.erase("recurrence");
  Json number_line = timed_series(sh, start, {"RRULE:FREQ=DAILY"});
  number_line["recurrence"].push_back(5);
  Json unknown_zone = timed_series("Mars/Olympus", start, {"RRULE:FREQ=DAILY"});
  // A count must be a whole number below 2^32 with nothing behind it. Unknown properties are
  // refused rather than dropped, since losing one could change the dates. The new series also
  // needs something that produces events: COUNT=2 is used up on 2 March, and the EXDATE left over
  // can only remove dates. An unreadable occurrence is told apart by the other error text.
  const Case cases[] = {
      {"negative count", timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT=-5"}), at, kM2},
      {"empty count", timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT="}), at, kM2},
      {"count with trailing text", timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT=5x"}), at, kM2},
      {"count of 2^32", timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT=4294967296"}), at, kM2},
      {"EXRULE", timed_series(sh, start, {"RRULE:FREQ=DAILY", "EXRULE:FREQ=WEEKLY"}), at, kM2},
      {"unknown property", timed_series(sh, start, {"RRULE:FREQ=DAILY", "X-FOO:1"}), at, kM2},
      {"only rule ended before the occurrence",
       timed_series("UTC", "2025-02-01T09:00:00Z", {"RRULE:FREQ=DAILY;UNTIL=20250301T000000Z"}), "2025-03-05T09:00:00Z",
       kM2},
      {"count used up before the cut leaves only EXDATE",
       timed_series(sh, start, {"RRULE:FREQ=DAILY;COUNT=2", "EXDATE:20250310T010000Z"}), at, kM2},
      {"date list without a colon", timed_series(sh, start, {"RRULE:FREQ=DAILY", "EXDATE;VALUE=DATE"}), at, kM2},
      {"date list the facility refuses", timed_series(sh, start, {"RRULE:FREQ=DAILY", "RDATE:2025-03-10"}), at, kM2},
      {"RDATE with a time the zone skips",
       timed_series(sh, start, {"RRULE:FREQ=DAILY", "RDATE;TZID=Europe/Paris:20250330T023000"}), at, kM2},
      {"recurrence missing", no_recurrence, at, kM2},
      {"line that is not a text", number_line, at, kM2},
      {"unknown series zone", unknown_zone, at, kM2},
      {"occurrence that is not a time", timed_series(sh, start, {"RRULE:FREQ=DAILY"}), "tomorrow", kM1},
      {"occurrence date that is not a date", all_day_series("2025-03-01", {"RRULE:FREQ=DAILY"}), "2025-02-30", kM1},
  };
  for (const Case& c : cases) {
    Result<GoogleSplitLines> r = google_split_lines(c.series, c.occurrence);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

TEST(GoogleSplitLines, RefusesACountCutBeyondTheListingBound) {
  // Secondly for a day: the cut lies past the 65535 occurrences counted.
  Json s = timed_series("UTC", "2025-03-01T00:00:00Z", {"RRULE:FREQ=SECONDLY;COUNT=200000"});
  // A whole day of seconds puts 86400 occurrences before this cut, more than the bound allows. The
  // near cut has 60 before it, and 200000 - 60 = 199940.
  Result<GoogleSplitLines> far = google_split_lines(s, "2025-03-02T00:00:00Z");
  ASSERT_FALSE(far.ok());
  EXPECT_EQ(far.error(), kM2);
  Result<GoogleSplitLines> near = google_split_lines(s, "2025-03-01T00:01:00Z");
  ASSERT_TRUE(near.ok()) << near.error();
  EXPECT_EQ(near->future, Lines{"RRULE:FREQ=SECONDLY;COUNT=199940"});
}

// --- moving the new series ---------------------------------------------------

struct ShiftCase {
  const char* name;
  Lines lines;
  // The shift applied to local times in UNTIL and the date lists.
  seconds delta;
  // The shift in whole calendar days, applied to weekday lists. It is separate from delta because
  // a move of two hours within one day has 0 here.
  int days;
  // This flag and the next give the kind of the series before and after the move; when they
  // differ, values change between dates and times.
  bool series_all_day;
  bool new_all_day;
  const char* zone;
  Lines expected;
};

TEST(GoogleShiftLines, RewritesRulesAndDateLists) {
  // Times are shifted on the local clock. In Shanghai, UNTIL 00:59:59Z is 08:59:59; two hours
  // later is 10:59:59, or 02:59:59Z. A date UNTIL covers its whole day, so 1 June counts as
  // 23:59:59, and nine hours more give 2 June 08:59:59, or 00:59:59Z. The way back takes nine
  // hours from 1 June 08:59:59, reaching 31 May 23:59:59, hence 20250531. With no move and no
  // change of kind the lines are copied unread, so even the malformed EXDATE passes.
  const ShiftCase cases[] = {
      {"nothing moves: lines copied",
       {"RRULE:FREQ=WEEKLY;BYHOUR=9;UNTIL=20250601T000000Z", "EXDATE;X=1:bad"},
       seconds{0},
       0,
       false,
       false,
       "UTC",
       Lines{"RRULE:FREQ=WEEKLY;BYHOUR=9;UNTIL=20250601T000000Z", "EXDATE;X=1:bad"}},
      {"weekly days move one day later",
       {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE"},
       hours{24},
       1,
       false,
       false,
       "UTC",
       Lines{"RRULE:FREQ=WEEKLY;BYDAY=TU,TH"}},
      {"Sunday wraps to Monday",
       {"RRULE:FREQ=WEEKLY;BYDAY=SU"},
       hours{24},
       1,
       false,
       false,
       "UTC",
       Lines{"RRULE:FREQ=WEEKLY;BYDAY=MO"}},
      {"Monday back one day is Sunday",
       {"RRULE:FREQ=DAILY;BYDAY=MO"},
       hours{-24},
       -1,
       false,
       false,
       "UTC",
       Lines{"RRULE:FREQ=DAILY;BYDAY=SU"}},
      {"time of day only keeps BYMONTHDAY",
       {"RRULE:FREQ=MONTHLY;BYMONTHDAY=15"},
       hours{2},
       0,
       false,
       false,
       "UTC",
       Lines{"RRULE:FREQ=MONTHLY;BYMONTHDAY=15"}},
      {"UNTIL moves with the start",
       {"RRULE:FREQ=DAILY;UNTIL=20250601T005959Z"},
       hours{2},
       0,
       false,
       false,
       "Asia/Shanghai",
       Lines{"RRULE:FREQ=DAILY;UNTIL=20250601T025959Z"}},
      {"date UNTIL of an all-day series becomes timed",
       {"RRULE:FREQ=DAILY;UNTIL=20250601"},
       hours{9},
       0,
       true,
       false,
       "Asia/Shanghai",
       Lines{"RRULE:FREQ=DAILY;UNTIL=20250602T005959Z"}},
      {"timed UNTIL becomes a date",
       {"RRULE:FREQ=DAILY;UNTIL=20250601T005959Z"},
       hours{-9},
       0,
       false,
       true,
       "Asia/Shanghai",
       Lines{"RRULE:FREQ=DAILY;UNTIL=20250531"}},  // last one was 31 May 09:00
      {"EXDATE in UTC rewritten in the zone",
       {"EXDATE:20250310T010000Z,20250311T010000Z"},
       hours{1},
       0,
       false,
       false,
       "Asia/Shanghai",
       Lines{"EXDATE;TZID=Asia/Shanghai:20250310T100000,20250311T100000"}},
      {"date values to an all-day series",
       {"RDATE;VALUE=DATE:20250310"},
       hours{24},
       1,
       true,
       true,
       "UTC",
       Lines{"RDATE;VALUE=DATE:20250311"}},
      {"all-day EXDATE of a series made timed",
       {"EXDATE;VALUE=DATE:20250310"},
       hours{9},
       0,
       true,
       false,
       "Europe/Paris",
       Lines{"EXDATE;TZID=Europe/Paris:20250310T090000"}},
  };
  for (const ShiftCase& c : cases) {
    Result<Lines> r = google_shift_lines(c.lines, c.delta, c.days, c.series_all_day, c.new_all_day, zone(c.zone));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.name;
  }
}

// A day move works for a plain weekday list in a weekly or daily rule, but not for members tied to
// a month or year. The first Monday of April 2025 is the 7th; the day after is the second Tuesday,
// so 1MO cannot simply become 1TU. A time move likewise clashes with hour or minute lists. The
// skipped UNTIL is 01:30 in Paris, and one hour more gives 02:30, which the clock jumps over that
// day.
TEST(GoogleShiftLines, RefusesMembersThatWouldChangeTheSeries) {
  struct Case {
    const char* name;
    Lines lines;
    seconds delta;
    int days;
    bool new_all_day;
  };
  const Case cases[] = {
      {"ordinal weekday", {"RRULE:FREQ=MONTHLY;BYDAY=1MO"}, hours{24}, 1, false},
      {"weekday list of a monthly rule", {"RRULE:FREQ=MONTHLY;BYDAY=MO"}, hours{24}, 1, false},
      {"month day with a day move", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=15"}, hours{24}, 1, false},
      {"year day with a day move", {"RRULE:FREQ=YEARLY;BYYEARDAY=100"}, hours{24}, 1, false},
      {"month with a day move", {"RRULE:FREQ=YEARLY;BYMONTH=3"}, hours{24}, 1, false},
      {"week number with a day move", {"RRULE:FREQ=YEARLY;BYWEEKNO=10"}, hours{24}, 1, false},
      {"hour list", {"RRULE:FREQ=DAILY;BYHOUR=9"}, hours{1}, 0, false},
      {"minute list", {"RRULE:FREQ=DAILY;BYMINUTE=0"}, hours{1}, 0, false},
      {"all-day change alone still rewrites BYSECOND", {"RRULE:FREQ=DAILY;BYSECOND=0"}, seconds{0}, 0, true},
      {"UNTIL into a skipped hour", {"RRULE:FREQ=DAILY;UNTIL=20250330T003000Z"}, hours{1}, 0, false},
      {"UNTIL that is not a time", {"RRULE:FREQ=DAILY;UNTIL=2025-06-01"}, hours{1}, 0, false},
      {"UNTIL date that is not a date", {"RRULE:FREQ=DAILY;UNTIL=20251301"}, hours{1}, 0, false},
      {"date list without a colon", {"EXDATE"}, hours{1}, 0, false},
      {"date list the facility refuses", {"EXDATE:tomorrow"}, hours{1}, 0, false},
      {"EXRULE", {"EXRULE:FREQ=DAILY"}, hours{1}, 0, false},
  };
  for (const Case& c : cases) {
    // The series starts out timed in every case, so new_all_day alone decides whether its kind
    // changes.
    Result<Lines> r = google_shift_lines(c.lines, c.delta, c.days, false, c.new_all_day, zone("Europe/Paris"));
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), kM2) << c.name;
  }
}

// --- times of a series --------------------------------------------------------

TEST(GoogleSeriesTimes, OccurrenceInstantAndLocalTime) {
  tz::Zone sh = zone("Asia/Shanghai");
  Result<tz::Instant> day = google_occurrence_instant("2025-03-05", sh);
  ASSERT_TRUE(day.ok());
  // A bare date means local midnight, and midnight in Shanghai is 16:00 UTC on the day before.
  EXPECT_EQ(tz::format_compact_utc(day->seconds), "20250304T160000Z");
  Result<tz::Instant> timed = google_occurrence_instant("2025-03-05T09:00:00.5+08:00", sh);
  ASSERT_TRUE(timed.ok());
  // The fraction is kept apart from the seconds, so the compact text below does not show it.
  EXPECT_EQ(timed->nanos, 500'000'000u);
  EXPECT_EQ(tz::format_compact_utc(timed->seconds), "20250305T010000Z");

  // Midnight that the clock skips (Havana's change happens at 00:00).
  Result<tz::Instant> skipped = google_occurrence_instant("2025-03-09", zone("America/Havana"));
  ASSERT_FALSE(skipped.ok());
  // The date itself is readable, so this is the unsupported-rule error and not the one for bad
  // input.
  EXPECT_EQ(skipped.error(), kM2);
  for (std::string_view bad : {"2025-3-5", "2025-13-01", "yesterday", ""}) {
    Result<tz::Instant> r = google_occurrence_instant(bad, sh);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), kM1) << bad;
    Result<tz::LocalSeconds> l = google_occurrence_local(bad, sh);
    ASSERT_FALSE(l.ok()) << bad;
    EXPECT_EQ(l.error(), kM1) << bad;
  }
  // A time with an offset is converted to the zone's clock: 01:00 UTC is 09:00 in Shanghai.
  EXPECT_EQ(tz::format_compact_local(*google_occurrence_local("2025-03-05T01:00:00Z", sh)), "20250305T090000");
  // The local reading accepts the date that the instant reading refused, because it never has to
  // find an instant for the skipped midnight.
  EXPECT_EQ(tz::format_compact_local(*google_occurrence_local("2025-03-09", zone("America/Havana"))),
            "20250309T000000");
}

TEST(GoogleSeriesTimes, SeriesZoneWhenValueAndRequiredText) {
  EXPECT_EQ(*google_series_time_zone(j(R"({"start": {"timeZone": "Europe/Paris"}})")), zone("Europe/Paris"));
  // A zone that is missing or not a text falls back to UTC. A named but unknown zone is an error,
  // since UTC would silently move the events.
  EXPECT_EQ(*google_series_time_zone(j(R"({"start": {"timeZone": 5}})")), zone("UTC"));
  EXPECT_EQ(*google_series_time_zone(j(R"({})")), zone("UTC"));
  EXPECT_EQ(google_series_time_zone(j(R"({"start": {"timeZone": "Nowhere/City"}})")).error(), kM2);

  struct Case {
    const char* json;
    std::optional<std::string> text;
  };
  // dateTime is preferred and null counts as absent, which allows our own written objects to be
  // read back.
  const Case whens[] = {
      {R"({"dateTime": "2025-03-05T09:00:00Z", "date": "2025-03-05"})", "2025-03-05T09:00:00Z"},
      {R"({"date": "2025-03-05"})", "2025-03-05"},
      {R"({"date": "2025-03-05", "dateTime": null, "timeZone": null})", "2025-03-05"},  // our own all-day form
      {R"({"dateTime": 5, "date": "2025-03-05"})", std::nullopt},                       // no fall back to the date
      {R"({"date": 20250305})", std::nullopt},
      {R"({"timeZone": "UTC"})", std::nullopt},
      {R"("2025-03-05")", std::nullopt},
  };
  for (const Case& c : whens) {
    Result<std::string> r = google_when_value(j(c.json));
    if (c.text) {
      ASSERT_TRUE(r.ok()) << c.json;
      EXPECT_EQ(*r, *c.text);
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error(), kM1) << c.json;
    }
  }

  EXPECT_EQ(*json_require_text(j(R"({"id": "a"})"), "id"), "a");
  // A number is not converted to text; a wrong type is treated like a missing member.
  EXPECT_EQ(json_require_text(j(R"({"id": 1})"), "id").error(), kM1);
  EXPECT_EQ(json_require_text(j(R"({"etag": "a"})"), "id").error(), kM1);
  EXPECT_EQ(json_require_text(j(R"([])"), "id").error(), kM1);
}

// These have the same shape as the times in an event body, with the unused members as null. The
// all-day form ignores the time of day. The offset is the one the zone has on that date, including
// half hours, and UTC is written as +00:00, not Z.
TEST(GoogleSeriesTimes, WhenObjects) {
  EXPECT_EQ(dump_json(*google_when_object(local("20250305T000000"), true, zone("Asia/Shanghai"))),
            R"({"date":"2025-03-05","dateTime":null,"timeZone":null})");
  EXPECT_EQ(dump_json(*google_when_object(local("20250305T093000"), false, zone("Asia/Shanghai"))),
            R"({"date":null,"dateTime":"2025-03-05T09:30:00+08:00","timeZone":"Asia/Shanghai"})");
  EXPECT_EQ(dump_json(*google_when_object(local("20250305T093000"), false, zone("America/St_Johns"))),
            R"({"date":null,"dateTime":"2025-03-05T09:30:00-03:30","timeZone":"America/St_Johns"})");
  EXPECT_EQ(dump_json(*google_when_object(local("20250305T093000"), false, zone("UTC"))),
            R"({"date":null,"dateTime":"2025-03-05T09:30:00+00:00","timeZone":"UTC"})");
  // Skipped and repeated local times name no single instant.
  EXPECT_EQ(google_when_object(local("20250330T023000"), false, zone("Europe/Paris")).error(), kDst);
  // This 02:30 occurs twice, first at +02:00 and again at +01:00 after the clock goes back. It
  // shares its error with the skipped time.
  EXPECT_EQ(google_when_object(local("20251026T023000"), false, zone("Europe/Paris")).error(), kDst);
}

// --- reading lines -------------------------------------------------------------

TEST(GoogleRecurrenceLines, ReadsTextsOnly) {
  EXPECT_EQ(*google_recurrence_lines(j(R"(["RRULE:FREQ=DAILY", "EXDATE:20250101T000000Z"])")),
            (Lines{"RRULE:FREQ=DAILY", "EXDATE:20250101T000000Z"}));
  // Null reads as no lines, whereas one entry that is not a text makes the whole list fail.
  EXPECT_EQ(*google_recurrence_lines(j("null")), Lines{});
  EXPECT_EQ(google_recurrence_lines(j(R"(["RRULE:FREQ=DAILY", null])")).error(), kM2);
  EXPECT_EQ(google_recurrence_lines(j(R"("RRULE:FREQ=DAILY")")).error(), kM2);
  // COUNT and UNTIL are left out and the other parts keep their order, so a caller can append an
  // end of its own.
  EXPECT_EQ(google_rule_parts("FREQ=DAILY;COUNT=3;INTERVAL=2;UNTIL=20250101"), (Lines{"FREQ=DAILY", "INTERVAL=2"}));
}

TEST(GoogleSeriesStart, ReadsTheRuleForDisplay) {
  RemoteCalendar calendar;
  calendar.timeZone = "Asia/Shanghai";
  SeriesRepeat weekly = google_series_start(j(R"({"start": {"dateTime": "2025-03-03T09:00:00+08:00"},
                "recurrence": ["RRULE:FREQ=WEEKLY;BYDAY=MO", "EXDATE;TZID=Asia/Shanghai:20250310T090000"]})"),
                                            calendar);
  ASSERT_TRUE(weekly.repeat);
  // 3 March 2025 is a Monday, so BYDAY=MO adds nothing to the start date and the rule reads as the
  // plain weekly choice.
  EXPECT_EQ(*weekly.repeat, RepeatRule(std::string("week")));
  // Excluded dates are only flagged here; the repeat value itself does not show them.
  EXPECT_TRUE(weekly.has_exdate);

  SeriesRepeat all_day =
      google_series_start(j(R"({"start": {"date": "2025-03-03"}, "recurrence": ["RRULE:FREQ=DAILY"]})"), calendar);
  ASSERT_TRUE(all_day.repeat);
  EXPECT_EQ(*all_day.repeat, RepeatRule(std::string("day")));
  EXPECT_FALSE(all_day.has_exdate);

  // Lines or a start that cannot be read give no rule and no flag.
  for (const char* doc :
       {R"({"start": {"date": "2025-03-03"}, "recurrence": ["RRULE:FREQ=DAILY", 3]})",
        R"({"start": {"date": "2025-03-03"}})", R"({"start": "2025-03-03", "recurrence": ["RRULE:FREQ=DAILY"]})",
        R"({"start": {"dateTime": 1}, "recurrence": ["RRULE:FREQ=DAILY"]})",
        R"({"start": {"date": "2025-03-03"}, "recurrence": []})"}) {
    // A default SeriesRepeat stands for every failure, so display code has no error to handle.
    EXPECT_EQ(google_series_start(j(doc), calendar), SeriesRepeat{}) << doc;
  }
}

TEST(GoogleRepeatLines, OneRuleLineOrNone) {
  CalendarEventInput input;
  input.provider = "google";
  input.start = "2025-03-03T09:00:00+08:00";
  input.end = "2025-03-03T10:00:00+08:00";
  input.timeZone = "Asia/Shanghai";
  // No repeat and "none" both give an empty array here. google_event_body does tell them apart: it
  // leaves recurrence out when repeat is unset.
  EXPECT_EQ(*google_repeat_lines(input), Json::array());
  input.repeat = RepeatRule(std::string("none"));
  EXPECT_EQ(*google_repeat_lines(input), Json::array());
  input.repeat = RepeatRule(std::string("week"));
  Result<Json> weekly = google_repeat_lines(input);
  ASSERT_TRUE(weekly.ok()) << weekly.error();
  ASSERT_EQ(weekly->size(), 1u);
  // The line must match repeat_to_rrule exactly, so both ways of building a rule stay in step.
  EXPECT_EQ((*weekly)[0], *repeat_to_rrule(input).value());
  input.repeat = RepeatRule(CustomRepeat{"week", 0, {1}, RepeatEnd::never()});
  // The error of the rule is passed on; an empty array would instead mean that the event does not
  // repeat.
  EXPECT_EQ(google_repeat_lines(input).error(), errors::kInvalidRepeatRule);
}

}  // namespace
}  // namespace zarp::calendar
