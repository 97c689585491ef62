/*
 * Checks the helpers behind changes to an Outlook series. One decides from an event's type and
 * series id whether a requested change may go ahead, and another finds an occurrence by its start.
 * The shift helpers move weekday names and date texts by a number of days and report what they
 * cannot move as errors. The last group brings times from Graph events and from user input into
 * local time in the zone of the series, so the two can be compared.
 */
#include "zarp/calendar/outlook/graph_series.h"

#include <gtest/gtest.h>

#include "zarp/calendar/outlook/graph_time.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

RecurringChange change(RecurringScope scope, std::string series) {
  return RecurringChange{scope, std::move(series), ""};
}

TEST(OutlookSeriesTarget, ChangesMustNameTheirSeries) {
  const Json occurrence = j(R"({"id":"O1","seriesMasterId":"M","type":"occurrence"})");
  const Json master = j(R"({"id":"M","type":"seriesMaster"})");
  const Json single = j(R"({"id":"S","type":"singleInstance"})");
  // The event is held by reference, so the JSON objects above must outlive the table.
  struct Case {
    const char* name;
    const Json& event;
    std::optional<RecurringChange> change;
    bool ok;
  };
  // An occurrence needs a change that names its own series, for this event or for all; "following"
  // is refused even with the right series. A master accepts only "all", so a plain edit cannot
  // alter every occurrence by accident. A single event must come without a change, as it has no
  // series to name.
  const std::vector<Case> cases = {
      {"occurrence, this, its series", occurrence, change(RecurringScope::this_event, "M"), true},
      {"occurrence, all, its series", occurrence, change(RecurringScope::all, "M"), true},
      {"occurrence, another series", occurrence, change(RecurringScope::this_event, "M2"), false},
      {"series compared byte for byte", occurrence, change(RecurringScope::all, "m"), false},
      {"occurrence, following", occurrence, change(RecurringScope::following, "M"), false},
      {"occurrence without a change", occurrence, std::nullopt, false},
      {"master, all", master, change(RecurringScope::all, "M"), true},
      {"master without a change", master, std::nullopt, false},
      {"single event without a change", single, std::nullopt, true},
      {"single event with a scope", single, change(RecurringScope::this_event, "S"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = outlook_series_target(c.event, c.change);
    EXPECT_EQ(s.ok(), c.ok);
    if (!s.ok()) {
      EXPECT_EQ(s.error(), errors::kOutlookSeriesScope);
    }
  }
  EXPECT_TRUE(outlook_is_series_master(master));
  EXPECT_FALSE(outlook_is_series_master(occurrence));
  // The type is compared exactly, so another spelling does not count as a master.
  EXPECT_FALSE(outlook_is_series_master(j(R"({"type":"SeriesMaster"})")));
}

TEST(OutlookFindOccurrence, FirstLiveOccurrenceAtTheStart) {
  // The entries before "hit" each fail one check: not an object, another series, cancelled, a zone
  // that cannot be read, another day. An unreadable entry is passed over and does not end the
  // search. "later hit" has the same start written with Z and would match too, which shows that
  // the first match wins.
  const std::vector<Json> events = {
      j("7"),
      j(R"({"id":"x","seriesMasterId":"M2","start":{"dateTime":"2024-05-06T09:00:00","timeZone":"UTC"}})"),
      j(R"({"id":"cancelled","seriesMasterId":"M","isCancelled":true,"start":{"dateTime":"2024-05-06T09:00:00","timeZone":"UTC"}})"),
      j(R"({"id":"unreadable","seriesMasterId":"M","start":{"dateTime":"2024-05-06T09:00:00","timeZone":"Pacific Standard Time"}})"),
      j(R"({"id":"other day","seriesMasterId":"M","start":{"dateTime":"2024-05-13T09:00:00","timeZone":"UTC"}})"),
      j(R"({"id":"hit","seriesMasterId":"M","isCancelled":false,"start":{"dateTime":"2024-05-06T09:00:00.0000000","timeZone":"UTC"}})"),
      j(R"({"id":"later hit","seriesMasterId":"M","start":{"dateTime":"2024-05-06T09:00:00Z"}})"),
  };
  auto found = outlook_find_occurrence(events, "M", "2024-05-06T09:00:00+00:00");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["id"], "hit");
  EXPECT_FALSE(outlook_find_occurrence(events, "M", "2024-05-06T09:00:00Z"));  // compared as read, byte for byte
  EXPECT_FALSE(outlook_find_occurrence(events, "M3", "2024-05-06T09:00:00+00:00"));
  EXPECT_FALSE(outlook_find_occurrence({}, "M", "2024-05-06T09:00:00+00:00"));
}

TEST(OutlookSeriesShifts, WeekdayNames) {
  struct Case {
    const char* name;
    int64_t days;
    const char* want;
  };
  // Shifts wrap around the week. 14 days lead back to Friday, and -15 days count as -1, from
  // Monday to Sunday. In C++ -15 % 7 is -1, so a negative remainder has to be brought back into
  // range before it can pick a name.
  const std::vector<Case> cases = {
      {"monday", 1, "tuesday"},      {"sunday", -1, "saturday"}, {"saturday", 1, "sunday"},
      {"wednesday", 0, "wednesday"}, {"friday", 14, "friday"},   {"monday", -15, "sunday"},
  };
  for (const auto& c : cases) {
    auto got = shift_weekday_name(c.name, c.days);
    ASSERT_TRUE(got.ok()) << c.name << " " << c.days;
    EXPECT_EQ(got.value(), c.want) << c.name << " " << c.days;
  }
  // Names must be the full lower case ones that Graph uses; nothing is guessed from a short form
  // or capitals.
  for (const char* bad : {"Monday", "mon", ""}) {
    auto got = shift_weekday_name(bad, 1);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), errors::kOutlookSeriesUnknownWeekday);
  }
}

TEST(OutlookSeriesShifts, DateTexts) {
  // The wanted text is the new date on success and the error otherwise.
  struct Case {
    int64_t days;
    const char* text;
    std::string want;
    bool ok = true;
  };
  // Going back one day from 1 March 2024 gives 29 February, as it is a leap year. Results must
  // stay within the years 0000 to 9999, which fit four digits. The INT64 limits must give the same
  // range error, so the sum may not overflow on the way. A text with short fields or a day that
  // does not exist has its own error.
  const std::vector<Case> cases = {
      {1, "2024-05-06", "2024-05-07"},
      {-1, "2024-03-01", "2024-02-29"},
      {365, "2024-01-01", "2024-12-31"},
      {0, "2024-05-06", "2024-05-06"},
      {1, "9999-12-31", std::string(errors::kOutlookSeriesDateRange), false},
      {-1, "0000-01-01", std::string(errors::kOutlookSeriesDateRange), false},
      {INT64_MAX, "2024-05-06", std::string(errors::kOutlookSeriesDateRange), false},
      {INT64_MIN, "2024-05-06", std::string(errors::kOutlookSeriesDateRange), false},
      {1, "2024-5-6", std::string(errors::kOutlookSeriesRangeDate), false},
      {1, "2024-02-30", std::string(errors::kOutlookSeriesRangeDate), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.days));
    auto got = shift_date_text(c.days, c.text);
    ASSERT_EQ(got.ok(), c.ok);
    EXPECT_EQ(c.ok ? got.value() : got.error(), c.want);
  }
}

TEST(OutlookSeriesBounds, LocalTimesInTheSeriesZone) {
  tz::Zone shanghai = tz::find_zone("Asia/Shanghai");
  // The later calls all use this zone, so the test stops here if the zone data lacks it.
  ASSERT_NE(shanghai, nullptr);
  using namespace std::chrono;
  auto local = [](int y, unsigned m, unsigned d, int h) {
    return tz::LocalSeconds{date::local_days{date::year{y} / m / d}} + hours{h};
  };

  // 01:00 UTC is 09:00 in Shanghai, which is eight hours ahead.
  auto timed = outlook_series_bound_local(
      shanghai, j(R"({"start":{"dateTime":"2024-05-06T01:00:00.0000000","timeZone":"UTC"}})"), "start");
  ASSERT_TRUE(timed.ok()) << timed.error();
  EXPECT_EQ(timed.value(), local(2024, 5, 6, 9));

  // For an all-day event the date is taken as it stands, at midnight. Converting it like a timed
  // one would give 08:00.
  auto all_day = outlook_series_bound_local(
      shanghai, j(R"({"isAllDay":true,"end":{"dateTime":"2024-05-07T00:00:00","timeZone":"UTC"}})"), "end");
  ASSERT_TRUE(all_day.ok()) << all_day.error();
  EXPECT_EQ(all_day.value(), local(2024, 5, 7, 0));

  auto bad_day = outlook_series_bound_local(
      shanghai, j(R"({"isAllDay":true,"start":{"dateTime":"2024-xx-07T00:00:00","timeZone":"UTC"}})"), "start");
  ASSERT_FALSE(bad_day.ok());
  EXPECT_EQ(bad_day.error(), errors::kOutlookAllDayDay);

  // Although the named zone has Shanghai's time, it is refused: a timed bound must be in UTC
  // before it is converted.
  auto not_utc = outlook_series_bound_local(
      shanghai, j(R"({"start":{"dateTime":"2024-05-06T01:00:00","timeZone":"China Standard Time"}})"), "start");
  ASSERT_FALSE(not_utc.ok());
  EXPECT_EQ(not_utc.error(), errors::kOutlookNotUtc);

  auto input_timed = outlook_input_time_local(false, shanghai, "2024-05-06T01:00:00Z");
  ASSERT_TRUE(input_timed.ok());
  EXPECT_EQ(input_timed.value(), local(2024, 5, 6, 9));
  auto input_day = outlook_input_time_local(true, shanghai, "2024-05-06");
  ASSERT_TRUE(input_day.ok());
  EXPECT_EQ(input_day.value(), local(2024, 5, 6, 0));
  // The all-day flag decides which form is expected, and the other form is an error. A bare date
  // does not become midnight, and a time is not cut down to its date.
  EXPECT_EQ(outlook_input_time_local(false, shanghai, "2024-05-06").error(), errors::kOutlookInputTime);
  EXPECT_EQ(outlook_input_time_local(true, shanghai, "2024-05-06T01:00:00Z").error(), errors::kOutlookAllDayDay);
}

}  // namespace
}  // namespace zarp::calendar
