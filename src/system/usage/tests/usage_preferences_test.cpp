// The preferences file: what reads as which choice, the written form, and a
// write that replaces the file whole (a torn write would read as no consent).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "zarp/base/fs.h"
#include "zarp/usage/usage_preferences.h"

namespace zarp::usage {
namespace {

class UsagePreferencesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-usage-prefs-XXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void put(const std::string& text) { std::ofstream(folder / kPreferencesFile) << text; }
  std::filesystem::path folder;
};

TEST_F(UsagePreferencesFile, ReadsEachChoiceAndFallsBackToNoneForAnyDamage) {
  EXPECT_EQ(read_usage_preferences(folder), UsagePreferences{});
  const std::vector<std::pair<std::string, UsagePreferences>> cases = {
      {R"({"allowed":true,"sites":true,"other":1})", {true, false, false, true}},
      {R"({"paused":true})", {false, true, false, false}},
      {R"({"allowed":true} x)", {}},
      {R"({"allowed":true,"titles":"yes"})", {}},
      {R"({"allowed":tr)", {}},
      {"[true]", {}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) {
    put(text);
    EXPECT_EQ(read_usage_preferences(folder), expected) << text;
  }
}

TEST_F(UsagePreferencesFile, WritesOneCompactObjectThroughARename) {
  const auto scope = folder / "a" / scope_key("local");
  ASSERT_TRUE(write_usage_preferences(scope, {true, false, true, false}).ok());
  EXPECT_EQ(read_file(scope / kPreferencesFile, 1024).value(),
            R"({"allowed":true,"paused":false,"titles":true,"sites":false})");
  EXPECT_EQ(read_usage_preferences(scope), (UsagePreferences{true, false, true, false}));
  // Nothing but the file itself is left in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scope)) ++entries;
  EXPECT_EQ(entries, 1u);

  // A reader holding the old file keeps reading the old content: the new one
  // is a new file put in its place, never the old one rewritten.
  std::ifstream old(scope / kPreferencesFile);
  ASSERT_TRUE(write_usage_preferences(scope, {false, true, false, true}).ok());
  std::string held((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(held, R"({"allowed":true,"paused":false,"titles":true,"sites":false})");
  EXPECT_EQ(read_usage_preferences(scope), (UsagePreferences{false, true, false, true}));
}

TEST(ScopeKey, IsSixteenHexDigitsOfTheOwnersDigest) {
  // The first 8 bytes of SHA-256("local").
  EXPECT_EQ(scope_key("local"), "25bf8e1a2393f110");
  EXPECT_NE(scope_key("user-2"), scope_key("local"));
}

}  // namespace
}  // namespace zarp::usage
