// Forgetting the series-rule memo of one account, or of one of its calendars.
#include <gtest/gtest.h>

#include "zarp/calendar/repeat/series_rule_cache.h"

namespace zarp::calendar {
namespace {

TEST(ForgetCalendarMemo, ByProviderAccountKeyAndCalendar) {
  const auto now = std::chrono::steady_clock::now();
  const std::vector<SeriesRuleKey> keys = {
      {"apple", "me@icloud.com", "A", "s"},
      {"apple", "me@icloud.com", "B", "s"},
      {"apple", "other@icloud.com", "A", "s"},
      {"google", "me@icloud.com", "A", "s"},
      {"caldav", "caldav:v2:Me @ https://h/", "A", "s"},
  };
  struct Case {
    const char* provider;
    const char* account;  // as the caller has it; forgotten by its cache key
    std::optional<std::string> calendar;
    std::vector<bool> left;  // per key above
  } cases[] = {
      {"apple", " Me@iCloud.com ", "A", {false, true, true, true, true}},
      {"apple", "ME@icloud.com", std::nullopt, {false, false, true, true, true}},
      {"caldav", "Me @ https://h/", std::nullopt, {true, true, true, true, false}},
      {"caldav", "me @ https://h/", std::nullopt, {true, true, true, true, true}},  // CalDAV keys keep their case
  };
  for (const Case& c : cases) {
    series_rule_cache_clear();
    for (const SeriesRuleKey& key : keys) series_rule_cache_store(key, {}, now);
    forget_calendar_memo(c.provider, c.account, c.calendar);
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(series_rule_cache_lookup(keys[i], now).has_value(), c.left[i])
          << c.provider << " " << c.account << " #" << i;
  }
}

}  // namespace
}  // namespace zarp::calendar
