/*
 * Checks the text forms that the event cache uses as keys and the reading of event times into
 * milliseconds since 1970 in UTC. Times with an offset mean the same everywhere, while dates and
 * times without one depend on the TZ variable, so the time cases run in a fixture that sets it.
 */
#include "zarp/calendar/cache/cache_keys.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

TEST(CacheAccountKey, FormsAndIdempotence) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Me@Example.COM ", "me@example.com"},
      {" Bob @ https://dav.Example.org/ ", "caldav:v2:Bob @ https://dav.Example.org/"},
      {" caldav:v2:Bob @ https://x/ ", "caldav:v2:Bob @ https://x/"},
      {"caldav:v2:UPPER", "caldav:v2:UPPER"},
      {"dida-feed:0123456789ABCDEF01234567", "dida-feed:0123456789abcdef01234567"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cache_account_key(c.in), c.out) << c.in;
    // Applying the function to its own result must change nothing, so callers may pass either a
    // raw name or a finished key. Without this, the caldav:v2: prefix could be added twice.
    EXPECT_EQ(cache_account_key(cache_account_key(c.in)), c.out) << c.in;
  }
}

TEST(CacheRowId, JsonArrayOfKeyAndEventId) {
  EXPECT_EQ(cache_row_id(" Me@Example.com", "evt-1"), R"(["me@example.com","evt-1"])");
  // Quotes, backslashes and line breaks are escaped as in JSON, so no event id can blur the border
  // between the two parts.
  EXPECT_EQ(cache_row_id("a", "q\"uote\\\n"), R"(["a","q\"uote\\\n"])");
}

// Berlin has both a summer and a winter offset, which the cases for skipped and repeated hours
// need.
class CacheTimeMs : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZ", "Europe/Berlin", 1); }
  void TearDown() override { unsetenv("TZ"); }
};

TEST_F(CacheTimeMs, ReadsTheThreeForms) {
  // Local midnight of 2026-01-01 in Berlin is 23:00 UTC the day before, so 1767225600000 - 3600000
  // = 1767222000000. Digits beyond milliseconds are cut, not rounded: .9999999999 gives 999. A
  // local time that occurs twice or not at all has no single answer and yields nothing.
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"2026-01-01T00:00:00Z", 1767225600000},
      {"2026-01-01t01:00:00+01:00", 1767225600000},
      {"2026-01-01 00:00:00.123456789z", 1767225600123},
      {"2025-12-31T23:59:60Z", 1767225600000},  // leap second
      {"2026-01-01T00:00:00.9999999999-00:30", 1767227400999},
      {"2026-01-01", 1767222000000},           // local midnight, UTC+1
      {"2026-07-01T12:00:00", 1782900000000},  // local, UTC+2
      {"2026-07-01T12:00:00.5", 1782900000500},
      {"2026-03-29T02:30:00", std::nullopt},  // skipped by the spring change
      {"2026-10-25T02:30:00", std::nullopt},  // repeated by the autumn change
      {"2026-02-30", std::nullopt},
      {"2026-01-01T00:00:00+2400", std::nullopt},
      {"2026-01-01T24:00:00Z", std::nullopt},
      {"2026-01-01 12:00:00", std::nullopt},  // no offset needs the 'T'
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cache_time_ms(c.text), c.ms) << c.text;
}

TEST_F(CacheTimeMs, OffsetFormIsTheSameInEveryZone) {
  std::optional<int64_t> berlin = cache_time_ms("2026-05-05T10:00:00+02:00");
  std::optional<int64_t> berlin_date = cache_time_ms("2026-05-05");
  setenv("TZ", "Asia/Shanghai", 1);
  EXPECT_EQ(cache_time_ms("2026-05-05T10:00:00+02:00"), berlin);
  // In May Berlin is at UTC+2 and Shanghai at UTC+8, so the same date begins six hours earlier in
  // Shanghai.
  EXPECT_EQ(*berlin_date - *cache_time_ms("2026-05-05"), 6 * 3600 * 1000);
}

}  // namespace
}  // namespace zarp::calendar
