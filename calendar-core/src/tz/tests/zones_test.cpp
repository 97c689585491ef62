/*
 * Pins down the zone lookups, the wall-time conversions and the date and instant texts of zones.h
 * with tables of fixed cases. Compact texts serve as notation throughout, so the zone checks also
 * run parse_compact_local and format_compact_utc, and a fault in either shows up there as well.
 * The cursor test has no table: it takes local_to_utc and wall_to_utc as the reference and
 * compares LocalToUtc with them over two years of wall times. Zone results come from the system's
 * IANA database, which must know the zones named here.
 */
#include "zarp/calendar/tz/zones.h"

#include <gtest/gtest.h>

namespace zarp::calendar::tz {
namespace {

using namespace std::chrono;

// value() throws on a malformed literal, so a mistyped test time fails the test instead of being
// compared.
LocalSeconds local(const char* compact) { return parse_compact_local(compact).value(); }

TEST(Zones, KnownNamesOnlyAndExactly) {
  EXPECT_NE(find_zone("Europe/Berlin"), nullptr);
  EXPECT_NE(find_zone("UTC"), nullptr);
  EXPECT_NE(find_zone("Asia/Shanghai"), nullptr);
  // Wrong case and a trailing space are refused too: a name is neither folded nor trimmed before
  // the lookup.
  for (const char* bad : {"", "europe/berlin", "Mars/Olympus", "../../etc/passwd", "Europe/Berlin "})
    EXPECT_EQ(find_zone(bad), nullptr) << bad;
}

TEST(Zones, LocalTimesAcrossDaylightSavingChanges) {
  Zone berlin = find_zone("Europe/Berlin");
  struct Case {
    const char* local;
    std::optional<const char*> utc;  // nullopt: the clock skips this time
  };
  // In 2025 Berlin changes its clock at 01:00Z on both days. On 30 March 02:00+01:00 becomes
  // 03:00+02:00, so 02:00:00 to 02:59:59 name no instant. On 26 October 02:30 occurs at 00:30Z and
  // again at 01:30Z, and the first is expected.
  const Case cases[] = {
      {"20250330T013000", "20250330T003000Z"},  // before the jump, +01:00
      {"20250330T020000", std::nullopt},        // the first skipped second
      {"20250330T023000", std::nullopt},        // skipped on the spring-forward day
      {"20250330T030000", "20250330T010000Z"},  // first time after the jump, +02:00
      {"20251026T023000", "20251026T003000Z"},  // passed twice: the earlier (+02:00) instant
      {"20251026T030000", "20251026T020000Z"},  // after the turn back, +01:00
      {"20250715T120000", "20250715T100000Z"},
  };
  for (const Case& c : cases) {
    std::optional<UtcSeconds> utc = local_to_utc(berlin, local(c.local));
    if (!c.utc) {
      EXPECT_FALSE(utc.has_value()) << c.local;
      continue;
    }
    ASSERT_TRUE(utc.has_value()) << c.local;
    EXPECT_EQ(format_compact_utc(*utc), *c.utc) << c.local;
    if (std::string(c.local) != "20251026T023000") {
      EXPECT_EQ(to_local(berlin, *utc), local(c.local)) << c.local;
    }
  }
}

// The cursor answers exactly as local_to_utc, walking forwards, backwards and
// jumping, in zones with hour and half-hour changes and one that skipped a
// whole day (Samoa, end of 2011).
// Its wall reading answers exactly as wall_to_utc, skipped times included.
TEST(Zones, LocalToUtcCursorAgreesWithTheSearch) {
  for (const char* name : {"Europe/Berlin", "Australia/Lord_Howe", "Pacific/Apia", "America/Sao_Paulo", "UTC"}) {
    Zone zone = find_zone(name);
    ASSERT_NE(zone, nullptr) << name;
    // Both readings of a cursor fill and use the same remembered stretch. Separate cursors make
    // each reading do its own lookups, so neither is answered from what the other has just loaded.
    LocalToUtc cursor(zone), wall_cursor(zone);
    // An ASSERT inside the lambda returns from the lambda alone; the ASSERT_NO_FATAL_FAILURE
    // around each call below is what ends the test at the first mismatch.
    auto agree = [&](LocalSeconds t) {
      ASSERT_EQ(cursor(t), local_to_utc(zone, t)) << name << " " << format_compact_local(t);
      ASSERT_EQ(wall_cursor.wall(t), wall_to_utc(zone, t)) << name << " " << format_compact_local(t);
    };
    const LocalSeconds from = local("20110101T000000"), to = local("20130101T000000");
    // Quarter-hour steps land inside half-hour changes as well as hour ones. The backward walk
    // enters each stretch from its late end, and steps of 97 days and 7 minutes leave the
    // remembered stretch often.
    for (LocalSeconds t = from; t < to; t += minutes{15}) ASSERT_NO_FATAL_FAILURE(agree(t));
    for (LocalSeconds t = to; t > from; t -= minutes{50}) ASSERT_NO_FATAL_FAILURE(agree(t));
    for (LocalSeconds t = from; t < to; t += hours{24 * 97} + minutes{7}) ASSERT_NO_FATAL_FAILURE(agree(t));
  }
}

TEST(Rfc3339, ReadsOffsetsAndFractionsAndRefusesOtherForms) {
  struct Case {
    const char* text;
    const char* utc;  // nullptr: refused
    uint32_t nanos;
  };
  // The offset is subtracted to reach UTC: 00:30 at -05:30 is 06:00Z. These rows use the strict
  // default reading, so a tenth fraction digit is refused here, although kChronoRfc3339 would drop
  // it.
  const Case cases[] = {
      {"2025-03-04T09:00:00+08:00", "20250304T010000Z", 0},
      {"2025-03-04T09:00:00Z", "20250304T090000Z", 0},
      {"2025-03-04t09:00:00z", "20250304T090000Z", 0},
      {"2025-03-04T00:30:00-05:30", "20250304T060000Z", 0},
      {"2025-03-04T09:00:00.5+00:00", "20250304T090000Z", 500'000'000},
      {"2025-03-04T09:00:00.123456789Z", "20250304T090000Z", 123'456'789},
      {"0001-01-01T00:00:00Z", "00010101T000000Z", 0},
      {"9999-12-31T23:59:59Z", "99991231T235959Z", 0},
      {"2025-03-04T09:00:00", nullptr, 0},  // no offset: local time
      {"2025-03-04", nullptr, 0},
      {"2025-02-29T09:00:00Z", nullptr, 0},  // no such day
      {"2025-03-04T24:00:00Z", nullptr, 0},
      {"2025-03-04T09:00:00.Z", nullptr, 0},
      {"2025-03-04T09:00:00.1234567890Z", nullptr, 0},
      {"2025-03-04T09:00:00+0800", nullptr, 0},
      {"2025-03-04T09:00:00Z ", nullptr, 0},
      {"2025-3-04T09:00:00Z", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::optional<Instant> r = parse_rfc3339(c.text);
    if (!c.utc) {
      EXPECT_FALSE(r.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(format_compact_utc(r->seconds), c.utc) << c.text;
    EXPECT_EQ(r->nanos, c.nanos) << c.text;
  }
}

TEST(Rfc3339, WritesUtcWithTheFewestFractionDigits) {
  UtcSeconds t = parse_rfc3339("2025-03-04T09:00:00Z")->seconds;
  EXPECT_EQ(utc_to_rfc3339({t, 0}), "2025-03-04T09:00:00+00:00");
  // Fractions grow in groups of three digits, hence .120 and not .12.
  EXPECT_EQ(utc_to_rfc3339({t, 120'000'000}), "2025-03-04T09:00:00.120+00:00");
  EXPECT_EQ(utc_to_rfc3339({t, 1'000}), "2025-03-04T09:00:00.000001+00:00");
  EXPECT_EQ(utc_to_rfc3339({t, 7}), "2025-03-04T09:00:00.000000007+00:00");
  // One second before the epoch must fall on the previous day; rounding towards zero would pick
  // 1970-01-01 with a negative time of day.
  EXPECT_EQ(utc_to_rfc3339({UtcSeconds{seconds{-1}}, 0}), "1969-12-31T23:59:59+00:00");
}

TEST(Dates, ReadWriteAndSundayFirstWeekdays) {
  EXPECT_EQ(format_date(parse_date("2025-03-04").value()), "2025-03-04");
  EXPECT_EQ(format_compact_date(parse_compact_date("20250630").value()), "20250630");
  for (const char* bad : {"2025-3-4", "2025-02-30", "20250304", "2025/03/04", "2025-03-04T"})
    EXPECT_FALSE(parse_date(bad).has_value()) << bad;
  EXPECT_FALSE(parse_compact_date("2025063").has_value());
  // The time part is one digit short, so the text has 14 characters instead of 15.
  EXPECT_FALSE(parse_compact_local("20250630T25000").has_value());
  EXPECT_EQ(weekday_number(parse_date("2025-03-02").value()), 0u);  // Sunday
  EXPECT_EQ(weekday_number(parse_date("2025-03-04").value()), 2u);  // Tuesday
  EXPECT_EQ(weekday_number(parse_date("2025-03-08").value()), 6u);  // Saturday
}

}  // namespace
}  // namespace zarp::calendar::tz
