// usage_configure and usage_status over a tracker of their own and a real
// folder: the scope follows the owner, preferences are loaded per scope and
// written only when they change.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "zarp/base/fs.h"
#include "zarp/usage/usage_preferences.h"
#include "zarp/usage/usage_service.h"

namespace zarp::usage {
namespace {

class UsageService : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-usage-svc-XXXXXX";
    base = std::filesystem::path(mkdtemp(pattern)) / "usage";
  }
  void TearDown() override { std::filesystem::remove_all(base.parent_path()); }

  Result<Json> configure(const std::string& json) {
    return usage_configure(tracker, usage_config_from_json(Json::parse(json)).value(), owner_reader, true);
  }
  bool file_exists(const std::string& owner) {
    return std::filesystem::exists(base / scope_key(owner) / kPreferencesFile);
  }

  Tracker tracker;
  std::filesystem::path base;
  Result<std::string> owner = std::string("user-1");
  OwnerReader owner_reader = [this] { return owner; };
};

TEST_F(UsageService, NothingIsAvailableBeforeTheTrackerStartsAndAScopeIsChosen) {
  EXPECT_EQ(configure(R"({"enabled":true})").error(), kUnavailable);
  EXPECT_EQ(usage_store_folder(tracker).error(), kUnavailable);
  EXPECT_EQ(usage_status(tracker, false),
            Json::parse(R"({"supported":true,"enabled":false,"preferences":{"allowed":false,"paused":false,
              "titles":false,"sites":false},"accessibility":false,"recording":false,"current":null,"scope":null})"));
}

TEST_F(UsageService, PreferencesAreWrittenOnlyWhenTheyChange) {
  tracker.state.usage_folder = base;
  auto status = configure(R"({"enabled":true})");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["scope"], scope_key("user-1"));
  EXPECT_EQ((*status)["enabled"], true);
  EXPECT_FALSE(file_exists("user-1"));
  ASSERT_TRUE(configure(R"({"enabled":true,"paused":false,"titles":null})").ok());
  EXPECT_FALSE(file_exists("user-1"));
  EXPECT_EQ(tracker.state.generation, 1u);

  status = configure(R"({"enabled":true,"allowed":true})");
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(read_file(base / scope_key("user-1") / kPreferencesFile, 1024).value(),
            R"({"allowed":true,"paused":false,"titles":false,"sites":false})");
  EXPECT_EQ((*status)["preferences"]["allowed"], true);
}

TEST_F(UsageService, TheScopeFollowsTheOwnerAndAFailedReadKeepsTheCurrentOne) {
  tracker.state.usage_folder = base;
  // No owner yet, nothing chosen: the local scope.
  owner = fail("database busy");
  ASSERT_TRUE(configure(R"({"enabled":true,"allowed":true})").ok());
  EXPECT_EQ(usage_store_folder(tracker).value(), base / scope_key("local"));

  owner = std::string("user-2");
  auto status = configure(R"({"enabled":true})");
  ASSERT_TRUE(status.ok());
  EXPECT_EQ((*status)["scope"], scope_key("user-2"));
  EXPECT_EQ((*status)["preferences"]["allowed"], false);  // that owner never agreed here
  EXPECT_EQ(tracker.state.generation, 2u);

  owner = fail("database busy");
  ASSERT_TRUE(configure(R"({"enabled":false})").ok());
  EXPECT_EQ(usage_store_folder(tracker).value(), base / scope_key("user-2"));
  EXPECT_EQ(tracker.state.generation, 2u);

  owner = std::string("local");
  status = configure(R"({"enabled":true})");
  EXPECT_EQ((*status)["preferences"]["allowed"], true);  // read back from the local scope's file
}

TEST(UsageConfigInput, NeedsEnabledAndBooleans) {
  EXPECT_FALSE(usage_config_from_json(Json::parse(R"({"allowed":true})")).ok());
  EXPECT_FALSE(usage_config_from_json(Json::parse(R"({"enabled":1})")).ok());
  EXPECT_FALSE(usage_config_from_json(Json::parse(R"({"enabled":true,"sites":"yes"})")).ok());
  auto config = usage_config_from_json(Json::parse(R"({"enabled":false,"sites":true,"paused":null})"));
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->sites, true);
  EXPECT_EQ(config->paused, std::nullopt);
}

}  // namespace
}  // namespace zarp::usage
