/*
 * Checks how outlook_series_update_body turns an edit of one occurrence into an update of the
 * whole series. It takes the user's change, the series master and the occurrence as it stood
 * before the edit. The distance from the occurrence's old start to the new one is applied to the
 * master's own start, and a change of date also carries over to the days the pattern names and to
 * the range dates. The tests build masters and changes with two helpers and share one occurrence,
 * so expected values follow from 6 May, 13 May and the new start.
 */
#include <gtest/gtest.h>

#include "zarp/calendar/outlook/graph_series.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

// A weekly series on Mondays at 09:00 China time, read back in UTC as Graph
// reports it; 2024-05-06 is a Monday.
Json master(
    std::string_view pattern = R"({"type":"weekly","interval":1,"daysOfWeek":["monday"],"firstDayOfWeek":"sunday"})",
    std::string_view zone = "China Standard Time") {
  Json m = j(R"({"id":"M","type":"seriesMaster","isAllDay":false,
    "start":{"dateTime":"2024-05-06T01:00:00.0000000","timeZone":"UTC"},
    "end":{"dateTime":"2024-05-06T02:00:00.0000000","timeZone":"UTC"},
    "recurrence":{"range":{"type":"endDate","startDate":"2024-05-06","endDate":"2024-06-30"}}})");
  // Only the pattern and the zone vary between tests. The range stays fixed, so an expected end
  // date is 2024-06-30 plus the days moved.
  m["recurrence"]["pattern"] = j(pattern);
  // The start and end above are in UTC, so this member alone says which local time the series
  // keeps: 01:00 UTC is 09:00 in China.
  m["recurrence"]["range"]["recurrenceTimeZone"] = std::string(zone);
  return m;
}

// The occurrence of 13 May.
const Json kOccurrence = j(R"({"id":"O","seriesMasterId":"M","type":"occurrence",
    "start":{"dateTime":"2024-05-13T01:00:00.0000000","timeZone":"UTC"},
    "end":{"dateTime":"2024-05-13T02:00:00.0000000","timeZone":"UTC"}})");

// An edit with scope "all" on series M, the id that master() carries. The times are plain texts,
// so a test can hand in a malformed one, or bare dates together with all_day.
CalendarEventInput change(std::string start, std::string end, bool all_day = false) {
  CalendarEventInput in = testing::event_input("outlook", "C", "Standup", std::move(start), std::move(end));
  in.allDay = all_day;
  in.recurrence = RecurringChange{RecurringScope::all, "M", ""};
  return in;
}

// 09:00+08:00 is the same instant as the occurrence's 01:00 UTC, and the length is still one hour.
// Although the texts differ, nothing has moved, so the schedule members must be absent rather than
// repeated.
TEST(OutlookSeriesUpdateBody, TitleOnlyLeavesTheSchedule) {
  auto body = outlook_series_update_body(change("2024-05-13T09:00:00+08:00", "2024-05-13T10:00:00+08:00"), master(),
                                         kOccurrence);
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(body.value()["subject"], "Standup");
  EXPECT_FALSE(body.value().contains("start"));
  EXPECT_FALSE(body.value().contains("end"));
  EXPECT_FALSE(body.value().contains("isAllDay"));
  EXPECT_FALSE(body.value().contains("recurrence"));
}

TEST(OutlookSeriesUpdateBody, MovingAcrossDatesMovesThePattern) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* start;
    const char* end;
    const char* want_start;  // master's new local start in the series zone
    const char* want_pattern;
    const char* want_start_date;
    // The range end moves by as many days as the start, whatever the pattern: the yearly row moves
    // 28 days, so 2024-06-30 becomes 2024-07-28.
    const char* want_end_date;
  };
  // The shift in each row is its start minus 13 May 09:00, added to 6 May 09:00. The daily row
  // goes two days later and one hour earlier, giving 8 May 08:00. In the row that wraps, each
  // weekday steps back by one, so Sunday has to become Saturday.
  const std::vector<Case> cases = {
      {"weekly, one day later", R"({"type":"weekly","interval":1,"daysOfWeek":["monday"]})",
       "2024-05-14T09:00:00+08:00", "2024-05-14T10:30:00+08:00", "2024-05-07T09:00:00",
       R"({"type":"weekly","interval":1,"daysOfWeek":["tuesday"]})", "2024-05-07", "2024-07-01"},
      {"weekly, one day earlier wraps", R"({"type":"weekly","interval":1,"daysOfWeek":["monday","sunday"]})",
       "2024-05-12T09:00:00+08:00", "2024-05-12T10:00:00+08:00", "2024-05-05T09:00:00",
       R"({"type":"weekly","interval":1,"daysOfWeek":["sunday","saturday"]})", "2024-05-05", "2024-06-29"},
      {"daily keeps its pattern", R"({"type":"daily","interval":2})", "2024-05-15T08:00:00+08:00",
       "2024-05-15T09:00:00+08:00", "2024-05-08T08:00:00", R"({"type":"daily","interval":2})", "2024-05-08",
       "2024-07-02"},
      {"absolute monthly takes the new day", R"({"type":"absoluteMonthly","interval":1,"dayOfMonth":6})",
       "2024-05-16T09:00:00+08:00", "2024-05-16T10:00:00+08:00", "2024-05-09T09:00:00",
       R"({"type":"absoluteMonthly","interval":1,"dayOfMonth":9})", "2024-05-09", "2024-07-03"},
      {"absolute yearly takes day and month", R"({"type":"absoluteYearly","interval":1,"dayOfMonth":6,"month":5})",
       "2024-06-10T09:00:00+08:00", "2024-06-10T10:00:00+08:00", "2024-06-03T09:00:00",
       R"({"type":"absoluteYearly","interval":1,"dayOfMonth":3,"month":6})", "2024-06-03", "2024-07-28"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = outlook_series_update_body(change(c.start, c.end), master(c.pattern), kOccurrence);
    ASSERT_TRUE(body.ok()) << body.error();
    const Json& b = body.value();
    EXPECT_EQ(b["start"]["dateTime"], c.want_start);
    // The times go out in the series zone even though the master was read in UTC.
    EXPECT_EQ(b["start"]["timeZone"], "China Standard Time");
    // Unlike after a title-only edit, isAllDay accompanies the new times although it is still
    // false.
    EXPECT_EQ(b["isAllDay"], false);
    EXPECT_EQ(b["recurrence"]["pattern"], j(c.want_pattern));
    EXPECT_EQ(b["recurrence"]["range"]["startDate"], c.want_start_date);
    EXPECT_EQ(b["recurrence"]["range"]["endDate"], c.want_end_date);
    EXPECT_EQ(b["recurrence"]["range"]["recurrenceTimeZone"], "China Standard Time");
  }
  // The end keeps the input's length.
  auto body = outlook_series_update_body(change("2024-05-14T09:00:00+08:00", "2024-05-14T10:30:00+08:00"), master(),
                                         kOccurrence);
  // The input runs 90 minutes against the occurrence's 60, so the master's new end is 10:30 and
  // not 10:00.
  EXPECT_EQ(body.value()["end"], j(R"({"dateTime":"2024-05-07T10:30:00","timeZone":"China Standard Time"})"));
}

TEST(OutlookSeriesUpdateBody, RelativePatternsMoveOnlyWithinTheDay) {
  // "First Monday" has no sure equivalent once the date changes, so a move by one day is refused
  // instead of guessing a new weekday and index.
  const char* relative = R"({"type":"relativeMonthly","interval":1,"daysOfWeek":["monday"],"index":"first"})";
  auto other_day = outlook_series_update_body(change("2024-05-14T09:00:00+08:00", "2024-05-14T10:00:00+08:00"),
                                              master(relative), kOccurrence);
  ASSERT_FALSE(other_day.ok());
  EXPECT_EQ(other_day.error(), errors::kOutlookSeriesRelativeMove);

  // Two hours later on the same date: the master goes from 09:00 to 11:00 on 6 May, and the
  // recurrence is left out because its rule still holds.
  auto same_day = outlook_series_update_body(change("2024-05-13T11:00:00+08:00", "2024-05-13T12:00:00+08:00"),
                                             master(relative), kOccurrence);
  ASSERT_TRUE(same_day.ok()) << same_day.error();
  EXPECT_EQ(same_day.value()["start"]["dateTime"], "2024-05-06T11:00:00");
  EXPECT_FALSE(same_day.value().contains("recurrence"));
}

TEST(OutlookSeriesUpdateBody, Failures) {
  struct Case {
    const char* name;
    Json master;
    CalendarEventInput input;
    std::string_view error;
    // The occurrence before the edit. Rows that leave it out get the shared one; only the all-day
    // row brings its own.
    Json edited = kOccurrence;
  };
  // An occurrence moved on its own to 10:00: the master at 09:00 moves by the
  // same amount and would land at 23:00, not at midnight.
  Json late = kOccurrence;
  // 02:00 UTC is 10:00 in China, so all-day 14 May, starting at local midnight, is 14 hours later.
  // With the shared occurrence at 09:00 the shift would be 15 hours and the master would land
  // exactly on midnight.
  late["start"]["dateTime"] = "2024-05-13T02:00:00";
  late["end"]["dateTime"] = "2024-05-13T03:00:00";
  // The next three masters each lack one member that is needed only when the date changes, which
  // is why their rows move the occurrence to 14 May.
  Json no_weekdays = master();
  no_weekdays["recurrence"]["pattern"].erase("daysOfWeek");
  Json no_start_date = master();
  no_start_date["recurrence"]["range"].erase("startDate");
  Json no_end_date = master();
  no_end_date["recurrence"]["range"].erase("endDate");
  // In the last row the master's start would still fit, at 9999-12-24. It is the range end, 48
  // days after the edited occurrence, that passes the year 9999.
  const std::vector<Case> cases = {
      {"custom zone", master(R"({"type":"daily","interval":1})", "Customized Time Zone"),
       change("2024-05-13T09:00:00+08:00", "2024-05-13T10:00:00+08:00"), errors::kOutlookCustomZone},
      {"all-day input not at midnight of the series", master(), change("2024-05-14", "2024-05-15", true),
       errors::kOutlookSeriesToAllDay, late},
      {"weekly without weekdays", no_weekdays, change("2024-05-14T09:00:00+08:00", "2024-05-14T10:00:00+08:00"),
       errors::kOutlookSeriesMissingWeekly},
      {"range without start date", no_start_date, change("2024-05-14T09:00:00+08:00", "2024-05-14T10:00:00+08:00"),
       errors::kOutlookSeriesMissingStartDate},
      {"end-date range without end date", no_end_date, change("2024-05-14T09:00:00+08:00", "2024-05-14T10:00:00+08:00"),
       errors::kOutlookSeriesMissingEndDate},
      {"input time unreadable", master(), change("2024-05-14 09:00", "2024-05-14T10:00:00+08:00"),
       errors::kOutlookInputTime},
      {"moved past the last writable year", master(), change("9999-12-31T09:00:00+08:00", "9999-12-31T10:00:00+08:00"),
       errors::kOutlookSeriesDateRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = outlook_series_update_body(c.input, c.master, c.edited);
    // The streamed text is evaluated only when the assertion fails, so value() is not called on a
    // result that holds an error.
    ASSERT_FALSE(body.ok()) << dump_json(body.value());
    EXPECT_EQ(body.error(), c.error);
  }
}

// A new rule replaces the old pattern, yet it must start from the moved master on 7 May, not from
// the edited occurrence on 14 May; otherwise the series would lose its first week.
TEST(OutlookSeriesUpdateBody, NewRuleIsAnchoredOnTheMovedMaster) {
  CalendarEventInput in = change("2024-05-14T09:00:00+08:00", "2024-05-14T10:00:00+08:00");
  in.repeat = RepeatRule(std::string("week"));
  in.timeZone = "Asia/Shanghai";
  auto body = outlook_series_update_body(in, master(), kOccurrence);
  ASSERT_TRUE(body.ok()) << body.error();
  const Json& r = body.value()["recurrence"];
  EXPECT_EQ(r["range"]["startDate"], "2024-05-07");
  EXPECT_EQ(r["pattern"]["daysOfWeek"], j(R"(["tuesday"])"));
  EXPECT_EQ(body.value()["start"]["dateTime"], "2024-05-07T09:00:00");

  // Moving an occurrence at 03:30 (master at 02:30) a day later, into the
  // night the clocks skip 02:00-03:00: the moved master start has no instant.
  Json berlin = master(R"({"type":"daily","interval":1})", "W. Europe Standard Time");
  // 01:30 UTC is 02:30 in Berlin, still on winter time (+01:00) on 30 March; the occurrence at
  // 02:30 UTC is 03:30 there.
  berlin["start"]["dateTime"] = "2024-03-30T01:30:00";
  berlin["end"]["dateTime"] = "2024-03-30T02:30:00";
  Json occ = kOccurrence;
  occ["start"]["dateTime"] = "2024-03-30T02:30:00";
  occ["end"]["dateTime"] = "2024-03-30T03:30:00";
  // By the wall clock this is exactly one day later, but only 23 hours have elapsed. The refusal
  // shows that the shift counts wall-clock time: 02:30 plus a day falls in the gap, while 23
  // elapsed hours would give a valid 01:30.
  CalendarEventInput skip = change("2024-03-31T03:30:00+02:00", "2024-03-31T04:30:00+02:00");
  skip.repeat = RepeatRule(std::string("day"));
  skip.timeZone = "Europe/Berlin";
  auto refused = outlook_series_update_body(skip, berlin, occ);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kOutlookSeriesTimeInvalid);
}

}  // namespace
}  // namespace zarp::calendar
