/*
 * Checks the conversions between instants and their texts: rounding and cutting to a unit, reading
 * a clock time with its offset, and writing an instant at a given offset. Inputs are mostly built
 * by reading a text, so a fault in `read_instant_text` can show up in several tests. Times before
 * 1970 appear on purpose, since there the count of seconds is negative and the direction of
 * rounding matters.
 */
#include <gtest/gtest.h>

#include "zarp/calendar/reminders/instant_text.h"

namespace zarp::calendar::reminders {
namespace {

using namespace std::chrono;

// Dereferences without a check, so the text must be a valid instant.
tz::Instant at(const char* text) { return *read_instant_text(text); }

TEST(InstantText, RoundsHalvesAwayFromZeroAndCutsTowardZero) {
  // 499.6 ms rounds up to 500. In the next case 0.4 ms rounds to 0, and the text then has no
  // fraction at all.
  EXPECT_EQ(tz::utc_to_rfc3339(round_to_milliseconds(at("2026-03-01T12:00:00.4996Z"))),
            "2026-03-01T12:00:00.500+00:00");
  EXPECT_EQ(tz::utc_to_rfc3339(round_to_milliseconds(at("2026-03-01T12:00:00.0004Z"))), "2026-03-01T12:00:00+00:00");
  // Before 1970 the halves go down: -0.0005 s is -1 ms.
  EXPECT_EQ(tz::utc_to_rfc3339(round_to_milliseconds(at("1969-12-31T23:59:59.9995Z"))),
            "1969-12-31T23:59:59.999+00:00");
  // -0.4 ms is nearer to 0 than to -1, so the result crosses into 1970.
  EXPECT_EQ(tz::utc_to_rfc3339(round_to_milliseconds(at("1969-12-31T23:59:59.9996Z"))), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(tz::utc_to_rfc3339(cut_to_milliseconds(at("2026-03-01T12:00:00.7509Z"))), "2026-03-01T12:00:00.750+00:00");
  EXPECT_EQ(tz::utc_to_rfc3339(cut_to_seconds(at("2026-03-01T12:00:00.999Z"))), "2026-03-01T12:00:00+00:00");
  // Toward zero: the second before 1970 that holds the instant is the later one.
  EXPECT_EQ(tz::utc_to_rfc3339(cut_to_seconds(at("1969-12-31T23:59:58.5Z"))), "1969-12-31T23:59:59+00:00");
}

TEST(InstantText, ReadsTheClockTimeAsWritten) {
  struct Case {
    const char* text;
    int64_t hour, minute, second, nanosecond, offset_seconds;
  };
  // The second case has an offset of -(18000 + 1800) = -19800 seconds. The third keeps a leap
  // second as second 59 with a full 1,000,000,000 nanoseconds, so code that uses the fields must
  // allow that value.
  for (const Case& c : {Case{"2026-03-01T09:30:00+08:00", 9, 30, 0, 0, 8 * 3600},
                        Case{"2026-03-01 09:30:15.25-05:30", 9, 30, 15, 250'000'000, -(5 * 3600 + 1800)},
                        Case{"2026-03-01t23:59:60z", 23, 59, 59, 1'000'000'000, 0}}) {
    std::optional<ClockText> clock = read_clock_text(c.text);
    ASSERT_TRUE(clock) << c.text;
    EXPECT_EQ(clock->day, date::sys_days{date::year{2026} / 3 / 1}) << c.text;
    EXPECT_EQ(clock->hour, c.hour) << c.text;
    EXPECT_EQ(clock->minute, c.minute) << c.text;
    EXPECT_EQ(clock->second, c.second) << c.text;
    EXPECT_EQ(clock->nanosecond, c.nanosecond) << c.text;
    EXPECT_EQ(clock->offset.count(), c.offset_seconds) << c.text;
  }
  // Without an offset there is no clock text, whether or not a time is given.
  EXPECT_FALSE(read_clock_text("2026-03-01T09:30"));
  EXPECT_FALSE(read_clock_text("2026-03-01"));
}

TEST(InstantText, ClockTextAtAnOffsetNamesTheInstantExactly) {
  tz::UtcSeconds instant = at("2026-03-01T01:30:00Z").seconds;
  EXPECT_EQ(clock_text_at_offset(instant, 0, hours{8}), "2026-03-01T09:30:00+08:00");
  // 330 minutes back from 01:30 is 20:00 on the day before, so the date moves as well.
  EXPECT_EQ(clock_text_at_offset(instant, 250'000'000, -minutes{330}), "2026-02-28T20:00:00.250-05:30");
  // 1500 ns is no whole number of milliseconds, so the fraction is written with nine digits
  // instead of three.
  EXPECT_EQ(clock_text_at_offset(instant, 1'500, seconds{0}), "2026-03-01T01:30:00.000001500+00:00");
  // Local mean time of Monrovia (-00:44:30): the text keeps the instant, so
  // it shows the clock at -00:44 rather than a time 30 seconds off.
  std::string text = clock_text_at_offset(instant, 0, -(minutes{44} + seconds{30}));
  // 01:30:00 less 44 minutes is 00:46:00. The true local clock would show 00:45:30, which with
  // "-00:44" would name another instant.
  EXPECT_EQ(text, "2026-03-01T00:46:00-00:44");
  EXPECT_EQ(read_instant_text(text)->seconds, instant);
}

TEST(InstantText, TextRangeIsTheFourDigitYears) {
  EXPECT_TRUE(in_text_range(at("0000-01-01T00:00:00Z")));
  EXPECT_TRUE(in_text_range(at("9999-12-31T23:59:59Z")));
  // One second after the last accepted instant, built from a number because a four-digit year
  // cannot write it.
  EXPECT_FALSE(in_text_range(tz::Instant{tz::UtcSeconds{seconds{253'402'300'800}}, 0}));  // 10000-01-01
}

}  // namespace
}  // namespace zarp::calendar::reminders
