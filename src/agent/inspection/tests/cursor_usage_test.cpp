// Cursor's usage limits against a local fake of its dashboard service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "fake_http_server.h"
#include "usage_test_env.h"
#include "zarp/agent/inspection/cursor_usage.h"
#include "zarp/base/encoding.h"
#include "zarp/keychain/fake_keychain.h"
#include "zarp/testing/json.h"

namespace zarp::agent::usage {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

constexpr std::int64_t kCursorNow = 1'800'000'000;

std::string token_with(const std::string& claims) {
  return base64url_encode_nopad(R"({"alg":"HS256"})") + "." + base64url_encode_nopad(claims) + ".c2ln";
}

using zarp::test_support::j;

TEST(CursorUsageParse, PercentPeriodResetAndPlan) {
  const struct {
    const char* usage;
    const char* plan;  // "" for no plan reply
    const char* record;
  } cases[] = {
      {R"({"enabled":true,"planUsage":{"totalPercentUsed":130},"billingCycleEnd":"1800100000000"})", "",
       R"({"windows":[{"windowMinutes":0,"usedPercent":100.0,"resetsAt":1800100000}],"plan":null,"updatedAt":1800000000})"},
      {R"({"enabled":1,"planUsage":{"limit":200,"remaining":50},"billingCycleEnd":"1800100000000"})",
       R"({"planInfo":{"planName":"Pro","includedUsagePeriod":"WEEKLY","includedUsageResetsAt":"1800200000000"}})",
       R"({"windows":[{"windowMinutes":10080,"usedPercent":75.0,"resetsAt":1800200000}],"plan":"Pro","updatedAt":1800000000})"},
      {R"({"enabled":true,"planUsage":{"totalPercentUsed":5},"billingCycleEnd":1800100000})",
       R"({"planInfo":{"planName":"","includedUsagePeriod":2}})",
       R"({"windows":[{"windowMinutes":10080,"usedPercent":5.0,"resetsAt":1800100000}],"plan":null,"updatedAt":1800000000})"},
      {R"({"enabled":true,"planUsage":{"totalPercentUsed":5}})", R"({"planInfo":{"includedUsagePeriod":"MONTHLY"}})",
       R"({"windows":[{"windowMinutes":0,"usedPercent":5.0,"resetsAt":null}],"plan":null,"updatedAt":1800000000})"},
      {R"({"enabled":false,"planUsage":{"totalPercentUsed":5}})", "", ""},
      {R"({"planUsage":{"totalPercentUsed":5}})", "", ""},
      {R"({"enabled":true,"planUsage":{"totalPercentUsed":"5"}})", "", ""},
      {R"({"enabled":true,"planUsage":{"limit":100,"remaining":150}})", "", ""},
      {R"({"enabled":true,"planUsage":{"limit":0,"remaining":0}})", "", ""},
  };
  for (const auto& c : cases) {
    std::optional<Json> plan = *c.plan ? std::optional(j(c.plan)) : std::nullopt;
    std::optional<RateLimits> record = cursor_usage_parse(j(c.usage), plan, kCursorNow);
    EXPECT_EQ(record ? rate_limits_json(*record) : "", c.record) << c.usage;
  }
  EXPECT_EQ(cursor_reset_time(j("\"-5\"")), std::nullopt);
  EXPECT_EQ(cursor_reset_time(j("\"99999999999999999999\"")), std::nullopt);
  EXPECT_EQ(cursor_reset_time(j("\"2027-01-15T08:00:00Z\"")), 1800000000);
}

class CursorReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cursor-usage-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ / "home" / ".cursor");
    env_["HOME"] = (root_ / "home").string();
    context_.env = testing::env_from(env_);
    context_.data_folder = [data = root_ / "data"]() -> Result<fs::path> { return data; };
    context_.keychain = keychain::fake_keychain(keys_);
    context_.now = [this] { return now_; };
    context_.throttle = std::make_shared<ThrottleTable>();
    context_.hosts.cursor_api = service_.url("");
    keys_->items[{"cursor-access-token", "cursor-user"}] = token_;
  }
  void TearDown() override { fs::remove_all(root_); }

  void team(const std::string& value) {
    std::ofstream(root_ / "home" / ".cursor" / "cli-config.json") << R"({"authInfo":{"activeTeamId":)" << value << "}}";
  }
  std::vector<FakeRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::optional<RateLimits> fresh_read() {
    context_.throttle = std::make_shared<ThrottleTable>();
    return cursor_rate_limits(context_);
  }

  std::mutex mutex_;
  std::vector<FakeRequest> requests_;
  std::atomic<int> plan_status_ = 200;
  std::atomic<int> usage_status_ = 200;
  FakeHttpServer service_{[this](const FakeRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (request.target.ends_with("/GetPlanInfo"))
      return FakeResponse{plan_status_, {}, R"({"planInfo":{"planName":"Pro","includedUsagePeriod":"WEEKLY"}})"};
    return FakeResponse{usage_status_, {}, R"({"enabled":true,"planUsage":{"totalPercentUsed":42}})"};
  }};
  std::string token_ = token_with(R"({"sub":"u","exp":1900000000})");
  fs::path root_;
  std::int64_t now_ = kCursorNow;
  testing::EnvMap env_;
  std::shared_ptr<keychain::FakeKeychainState> keys_ = std::make_shared<keychain::FakeKeychainState>();
  UsageContext context_;
};

TEST_F(CursorReader, TwoCallsWithTheTeamAndTheToken) {
  team("7");
  std::optional<RateLimits> limits = cursor_rate_limits(context_);
  ASSERT_TRUE(limits);
  EXPECT_EQ(
      rate_limits_json(*limits),
      R"({"windows":[{"windowMinutes":10080,"usedPercent":42.0,"resetsAt":null}],"plan":"Pro","updatedAt":1800000000})");
  std::vector<FakeRequest> sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/aiserver.v1.DashboardService/GetCurrentPeriodUsage");
  EXPECT_EQ(sent[0].body, R"({"teamId":7})");
  EXPECT_EQ(sent[1].target, "/aiserver.v1.DashboardService/GetPlanInfo");
  EXPECT_EQ(sent[1].body, "{}");
  for (const FakeRequest& r : sent) {
    EXPECT_EQ(r.header("Authorization"), "Bearer " + token_);
    EXPECT_EQ(r.header("Connect-Protocol-Version"), "1");
    EXPECT_EQ(r.header("x-cursor-client-type"), "cli");
    EXPECT_EQ(r.header("x-cursor-team-id"), "7");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
  // The team is part of the account: the cache key differs without it.
  team("null");
  ASSERT_TRUE(cursor_rate_limits(context_));
  sent = requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2].body, "{}");
  EXPECT_EQ(sent[2].header("x-cursor-team-id"), std::nullopt);
}

TEST_F(CursorReader, CredentialsAndTeamsThatRefuseBeforeAnyRequest) {
  const struct {
    std::string name;
    std::string token;
    std::string team;  // "" for no cli-config.json
    std::map<std::string, std::string> env;
  } cases[] = {
      {"four segments", token_ + ".x", "", {}},
      {"exp a float", token_with(R"({"exp":1900000000.5})"), "", {}},
      {"exp in the past", token_with(R"({"exp":1800000000})"), "", {}},
      {"a space in the token", "a b.c.d", "", {}},
      {"team 0", token_, "0", {}},
      {"team negative", token_, "-3", {}},
      {"team a float", token_, "7.5", {}},
      {"team a text", token_, "\"7\"", {}},
      {"team too large", token_, "2147483648", {}},
      {"memory store", token_, "", {{"AGENT_CLI_CREDENTIAL_STORE", "memory"}}},
      {"file store without the file", token_, "", {{"AGENT_CLI_CREDENTIAL_STORE", "file"}}},
  };
  for (const auto& c : cases) {
    keys_->items[{"cursor-access-token", "cursor-user"}] = c.token;
    fs::remove(root_ / "home" / ".cursor" / "cli-config.json");
    if (!c.team.empty()) team(c.team);
    env_ = {{"HOME", (root_ / "home").string()}};
    for (const auto& [k, v] : c.env) env_[k] = v;
    EXPECT_EQ(fresh_read(), std::nullopt) << c.name;
  }
  EXPECT_TRUE(requests().empty());

  // The file store reads ~/.cursor/auth.json only.
  keys_->items.clear();
  const int reads = keys_->reads;
  env_["AGENT_CLI_CREDENTIAL_STORE"] = "file";
  std::ofstream(root_ / "home" / ".cursor" / "auth.json") << R"({"accessToken":")" << token_ << "\"}";
  EXPECT_TRUE(fresh_read());
  EXPECT_EQ(keys_->reads, reads);
}

TEST_F(CursorReader, PlanCallThrottlingBacksOffAndRefusalsForget) {
  ASSERT_TRUE(cursor_rate_limits(context_));
  // GetPlanInfo answering 429 puts the account into back-off although the
  // usage call succeeded; the cached record answers.
  now_ += 300;
  plan_status_ = 429;
  std::optional<RateLimits> cached = cursor_rate_limits(context_);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->plan, "Pro");
  std::string key = usage_cache_key(kCursorKeyPrefix, token_ + ":");
  EXPECT_EQ(context_.throttle->entries.at(key).next_allowed, now_ + 600);
  // GetPlanInfo failing otherwise only costs the plan and the weekly length.
  plan_status_ = 500;
  now_ += 600;
  std::optional<RateLimits> planless = cursor_rate_limits(context_);
  ASSERT_TRUE(planless);
  EXPECT_EQ(planless->plan, std::nullopt);
  EXPECT_EQ(planless->windows.at(0).window_minutes, 0);
  // 403 forgets the cached record for half an hour.
  usage_status_ = 403;
  now_ += 300;
  EXPECT_EQ(cursor_rate_limits(context_), std::nullopt);
  usage_status_ = 200;
  now_ += 1799;
  EXPECT_EQ(cursor_rate_limits(context_), std::nullopt);
}

}  // namespace
}  // namespace zarp::agent::usage
