// Reading other programs' times and numbers, the cache files, and the JSON
// answer of the summary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "zarp/agent/usage/usage_limits.h"
#include "zarp/testing/json.h"

namespace zarp::agent::usage {
namespace {

namespace fs = std::filesystem;

using zarp::test_support::j;

TEST(UsageValues, ResetTimesFromNumbersTextsAndDates) {
  const struct {
    const char* json;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"1700000000", 1700000000},
      {"1700000000000", 1700000000},     // milliseconds
      {"1000000000000", 1000000000000},  // exactly 10^12 stays
      {"1000000000001", 1000000000},
      {"1700000000.9", 1700000000},
      {"\"1735689600\"", 1735689600},
      {"\"2025-01-01T00:00:00Z\"", 1735689600},
      {"\"2025-01-01T08:00:00+08:00\"", 1735689600},
      {"\"2025-01-01\"", std::nullopt},
      {"\"soon\"", std::nullopt},
      {"\"0x10\"", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(reset_time_parse(j(c.json)), c.seconds) << c.json;
}

TEST(UsageValues, NumbersMustBeFinite) {
  EXPECT_EQ(json_number_value(j("12")), 12.0);
  EXPECT_EQ(json_number_value(j("-0.5")), -0.5);
  EXPECT_EQ(json_number_value(j("\"2.5\"")), 2.5);
  EXPECT_EQ(json_number_value(j("\"1e400\"")), std::nullopt);
  EXPECT_EQ(json_number_value(j("\"inf\"")), std::nullopt);
  EXPECT_EQ(json_number_value(j("\" 3\"")), std::nullopt);
  EXPECT_EQ(json_number_value(j("\"3 apples\"")), std::nullopt);
  EXPECT_EQ(json_number_value(j("null")), std::nullopt);
}

TEST(UsageValues, AnswerListsMembersInOrderWithNulls) {
  RateLimits limits{{{300, 42.5, std::nullopt}}, std::nullopt, 1800000000};
  EXPECT_EQ(
      dump_json(rate_limits_answer(limits)),
      R"({"windows":[{"windowMinutes":300,"usedPercent":42.5,"resetsAt":null}],"plan":null,"updatedAt":1800000000})");
  EXPECT_TRUE(rate_limits_answer(std::nullopt).is_null());
}

TEST(UsageValues, CacheFilesInBothFormsAreNormalised) {
  std::string pattern = (fs::temp_directory_path() / "usage-cache-XXXXXX").string();
  fs::path root = ::mkdtemp(pattern.data());
  const struct {
    const char* text;
    const char* read;  // the record as answered, or "" for none
  } cases[] = {
      {R"({"updatedAt":5,"windows":[{"usedPercent":120,"windowMinutes":10080},{"windowMinutes":300,"usedPercent":-5,"resetsAt":9}],"other":1})",
       R"({"windows":[{"windowMinutes":300,"usedPercent":0.0,"resetsAt":9},{"windowMinutes":10080,"usedPercent":100.0,"resetsAt":null}],"plan":null,"updatedAt":5})"},
      {R"([[[300,12.5,7]],"pro",8])",
       R"({"windows":[{"windowMinutes":300,"usedPercent":12.5,"resetsAt":7}],"plan":"pro","updatedAt":8})"},
      {R"({"windows":[{"windowMinutes":300,"usedPercent":null}]})", ""},
      {R"({"windows":[]})", ""},
      {R"({"windows":[{"windowMinutes":300,"usedPercent":1}],"plan":"a","plan":"b"})", ""},
      {"not json", ""},
  };
  for (const auto& c : cases) {
    std::ofstream(root / "k.json") << c.text;
    std::optional<RateLimits> read = rate_limits_cache_read(root / "k.json");
    EXPECT_EQ(read ? rate_limits_json(*read) : "", c.read) << c.text;
  }
  EXPECT_EQ(rate_limits_cache_read(root / "missing.json"), std::nullopt);
  fs::remove_all(root);
}

TEST(UsageValues, CacheKeyHidesTheSecret) {
  std::string key = usage_cache_key("kimi-api", "secret-token");
  EXPECT_EQ(key.rfind("kimi-api-", 0), 0u);
  EXPECT_EQ(key.size(), std::string("kimi-api-").size() + 64);
  EXPECT_EQ(key.find("secret"), std::string::npos);
  EXPECT_NE(key, usage_cache_key("kimi-api", "secret-token2"));
}

}  // namespace
}  // namespace zarp::agent::usage
