#include "zarp/calendar/ical/time_values.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zarp::calendar {
namespace {

TEST(IcsReadTime, FormsOfDateAndDateTime) {
  struct Case {
    std::string value;
    std::optional<std::string> zone;
    std::optional<IcsTime> expected;
  };
  const Case cases[] = {
      {"20240301", std::nullopt, IcsTime{"2024-03-01", true}},
      {" 20240301 ", "Europe/Berlin", IcsTime{"2024-03-01", true}},
      {"20240230", std::nullopt, std::nullopt},  // invalid date: no other reading is tried
      {"20240301T090000Z", "Asia/Tokyo", IcsTime{"2024-03-01T09:00:00Z", false}},
      {"20240301T090000", "Asia/Tokyo", IcsTime{"2024-03-01T09:00:00+09:00", false}},
      {"20240301T090000", "UTC", IcsTime{"2024-03-01T09:00:00+00:00", false}},
      {"20240301T090000", "America/New_York", IcsTime{"2024-03-01T09:00:00-05:00", false}},
      {"20240301T090000", "Not/AZone", IcsTime{"2024-03-01T09:00:00", false}},
      {"20240301T090000", std::nullopt, IcsTime{"2024-03-01T09:00:00", false}},
      {"2024-01-02T03:04:05", std::nullopt, IcsTime{"2024-01-02T03:04:05", false}},
      // Skipped by the clock: the offset before the jump (02:30+01:00).
      {"20240331T023000", "Europe/Berlin", IcsTime{"2024-03-31T03:30:00+02:00", false}},
      {"20240310T023000", "America/New_York", IcsTime{"2024-03-10T03:30:00-04:00", false}},
      // Windows names resolve through CLDR's table.
      {"20240301T090000", "W. Europe Standard Time", IcsTime{"2024-03-01T09:00:00+01:00", false}},
      {"20240701T090000", "New Zealand Standard Time", IcsTime{"2024-07-01T09:00:00+12:00", false}},
      {"20241027T023000", "Europe/Berlin", IcsTime{"2024-10-27T02:30:00+02:00", false}},  // earlier of two
      {"20240301T2500", std::nullopt, std::nullopt},
      {"20240301T250000", std::nullopt, std::nullopt},
      {"2024030", std::nullopt, std::nullopt},
      {"2024030a", std::nullopt, std::nullopt},                                         // eight bytes, not a date
      {"20240301T090000123Z", std::nullopt, IcsTime{"2024-03-01T09:00:00Z", false}},    // the first 14 digits
      {"x2024y03z01T09:00:00.5", std::nullopt, IcsTime{"2024-03-01T09:00:00", false}},  // wherever they stand
  };
  for (const auto& c : cases) EXPECT_EQ(ics_read_time(c.value, c.zone), c.expected) << c.value;
}

TEST(IcsExactInstant, KeepsTheSecondsOfTheOffset) {
  struct Case {
    std::string value;
    std::optional<std::string> zone;
    std::optional<std::string> expected;  // RFC 3339 in UTC
  };
  const Case cases[] = {
      {"20240301T090000Z", "Asia/Tokyo", "2024-03-01T09:00:00Z"},
      {"20240301T090000", "Asia/Tokyo", "2024-03-01T00:00:00Z"},
      {"19711202T090000", "Africa/Monrovia", "1971-12-02T09:44:30Z"},   // -00:44:30
      {"19300428T090000", "Europe/Amsterdam", "1930-04-28T08:40:28Z"},  // +00:19:32
      {"20241027T023000", "Europe/Berlin", "2024-10-27T00:30:00Z"},     // the earlier of two
      {"20240331T023000", "Europe/Berlin", "2024-03-31T01:30:00Z"},     // skipped: the offset before the jump
      {"20240301", "Europe/Berlin", std::nullopt},
      {"20240301T090000", std::nullopt, std::nullopt},
      {"20240301T090000", "Not/AZone", std::nullopt},
      {"20240301T250000", "UTC", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<UtcSeconds> expected;
    if (c.expected) expected = parse_rfc3339_offset(*c.expected)->utc;
    EXPECT_EQ(ics_exact_instant(c.value, c.zone), expected) << c.value;
  }
  // The text form rounds the offset to the minute; the instant does not.
  EXPECT_EQ(ics_read_time("19711202T090000", "Africa/Monrovia")->text, "1971-12-02T09:00:00-00:44");
}

TEST(IcsReadDuration, Grammar) {
  struct Case {
    std::string value;
    std::optional<IcsDuration> expected;
  };
  const Case cases[] = {
      {"PT90M", IcsDuration{0, 5400}},
      {"P1W", IcsDuration{7, 0}},
      {"p2dt3h4m5s", IcsDuration{2, 3 * 3600 + 4 * 60 + 5}},
      {"+P1D", IcsDuration{1, 0}},
      {"-PT1H", IcsDuration{0, -3600}},
      {"-P1DT1S", IcsDuration{-1, -1}},
      {" P1D ", IcsDuration{1, 0}},
      {"P1DT", IcsDuration{1, 0}},  // a trailing T is a designator
      {"P1W2D", IcsDuration{9, 0}},
      {"PT1H1H", IcsDuration{0, 7200}},
      {"P", std::nullopt},
      {"PT", std::nullopt},
      {"PT1", std::nullopt},      // digits without a designator
      {"P1H", std::nullopt},      // H before the time part
      {"PT1D", std::nullopt},     // D inside the time part
      {"P1TT1H", std::nullopt},   // T after pending digits
      {"PT1HT1M", std::nullopt},  // T twice
      {"PD", std::nullopt},
      {"1D", std::nullopt},
      {"P1.5D", std::nullopt},
      {"", std::nullopt},
      {"P99999999999999999999D", std::nullopt},  // does not fit 64 bits
      {"P9223372036854775807W", std::nullopt},   // overflows when turned into days
      {"PT9223372036854775807S", IcsDuration{0, 9223372036854775807LL}},
  };
  for (const auto& c : cases) EXPECT_EQ(ics_read_duration(c.value), c.expected) << c.value;
}

TEST(IcsEndAfterDuration, TimedAllDayAndZoneShifts) {
  struct Case {
    std::string raw_start;
    std::optional<std::string> zone;
    IcsDuration duration;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"20240301T090000Z", std::nullopt, {0, 5400}, "2024-03-01T10:30:00Z"},
      {"20240301T090000", std::nullopt, {1, 60}, "2024-03-02T09:01:00"},
      // Days move the wall clock across the DST change, seconds move the instant.
      {"20240330T120000", "Europe/Berlin", {1, 0}, "2024-03-31T12:00:00+02:00"},
      {"20240331T010000", "Europe/Berlin", {0, 7200}, "2024-03-31T04:00:00+02:00"},
      // A shifted local time the zone skips reads with the offset before the jump.
      {"20240330T023000", "Europe/Berlin", {1, 0}, "2024-03-31T03:30:00+02:00"},
      {"20240301T090000Z", std::nullopt, {0, 0}, std::nullopt},
      {"20240301T090000Z", std::nullopt, {0, -3600}, std::nullopt},
      {"20240301T090000Z", std::nullopt, {4000001, 0}, std::nullopt},
      {"20240301T090000Z", std::nullopt, {0, 9223372036854775807LL}, std::nullopt},
      {"99991231T120000Z", std::nullopt, {1, 0}, std::nullopt},
      {"20240301", std::nullopt, {0, 3600}, "2024-03-02"},  // rounds up to a day
      {"20240301", std::nullopt, {2, 1}, "2024-03-04"},
      {"20240301", std::nullopt, {0, 0}, "2024-03-02"},  // non-positive counts as one day
      {"20240301", std::nullopt, {-3, 0}, "2024-03-02"},
  };
  for (const auto& c : cases) {
    auto start = ics_read_time(c.raw_start, c.zone);
    ASSERT_TRUE(start) << c.raw_start;
    EXPECT_EQ(ics_end_after_duration(c.raw_start, *start, c.zone, c.duration), c.expected) << c.raw_start;
  }
}

TEST(ParseRfc3339, OffsetsFractionsAndRejects) {
  auto a = parse_rfc3339_offset("2024-03-05T08:30:00+08:00");
  auto b = parse_rfc3339_offset("2024-03-05T00:30:00Z");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->utc, b->utc);
  EXPECT_EQ(a->offset, std::chrono::hours{8});
  auto f = parse_rfc3339_offset("2024-03-05T00:30:00.25-01:30");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->nanos, 250000000);
  EXPECT_EQ(f->offset, -std::chrono::minutes{90});
  for (std::string bad : {"2024-03-05T08:30:00", "2024-03-05", "2024-02-30T00:00:00Z", "2024-03-05T08:30:00+0800",
                          "2024-03-05T08:30:00Zx", "2024-03-05T08:30:00.Z"})
    EXPECT_FALSE(parse_rfc3339_offset(bad)) << bad;
}

// The digit writers against the printf forms they stand in for, at and past
// the ends of the range they cover.
TEST(ZoneTimeTexts, DateTimesAndOffsetsAsPrintfWritesThem) {
  using std::chrono::seconds;
  auto printf_date_time = [](LocalSeconds t) {
    auto day = std::chrono::floor<std::chrono::days>(t);
    std::chrono::year_month_day ymd{std::chrono::sys_days{day.time_since_epoch()}};
    long long s = (t - day).count();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), s / 3600, s / 60 % 60, s % 60);
    return std::string(buf);
  };
  auto printf_offset = [](long long offset) {
    long long total = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", offset < 0 ? '-' : '+', total / 3600, total / 60 % 60);
    return std::string(buf);
  };
  const long long offsets[] = {0LL, 1LL, -1800LL, 20700LL, -2670LL, 50400LL, -359999LL, 359999LL, 360000LL, -400000LL};
  for (int year : {-1, 0, 1, 999, 1970, 2024, 9999, 10000}) {
    for (long long second : {0LL, 59LL, 3599LL, 45296LL, 86399LL}) {
      LocalSeconds t =
          LocalSeconds{std::chrono::sys_days{std::chrono::year{year} / 3 / 9}.time_since_epoch()} + seconds{second};
      EXPECT_EQ(format_local_date_time(t), printf_date_time(t)) << year << " " << second;
      EXPECT_EQ(format_utc_date_time(t), printf_date_time(t) + "Z") << year << " " << second;
      // The offset form is written in one piece: the same text as its two parts.
      for (long long offset : offsets) {
        UtcSeconds utc{t.time_since_epoch() - seconds{offset}};
        EXPECT_EQ(format_with_offset(utc, seconds{offset}), printf_date_time(t) + printf_offset(offset))
            << year << " " << second << " " << offset;
      }
    }
  }
  for (long long offset : offsets) EXPECT_EQ(format_offset(seconds{offset}), printf_offset(offset)) << offset;
}

}  // namespace
}  // namespace zarp::calendar
