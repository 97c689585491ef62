// Claude Code's usage limits: the runs' cache, the status-line bridge's last
// input and a local fake of the OAuth usage service, merged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "fake_http_server.h"
#include "usage_test_env.h"
#include "zarp/agent/inspection/claude_usage.h"
#include "zarp/agent/inspection/rate_limits_for_agent.h"
#include "zarp/agent/statusline/usage_bridge.h"
#include "zarp/keychain/fake_keychain.h"

namespace zarp::agent::usage {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

constexpr std::int64_t kNow = 1'800'000'000;

TEST(ClaudeCredential, OnlyPrintableUnexpiredTokens) {
  const std::string long_token(kClaudeTokenLimit + 1, 'a');
  const struct {
    std::string text;
    std::optional<std::string> token, plan;
  } cases[] = {
      {R"({"claudeAiOauth":{"accessToken":"sk-ant-1","expiresAt":1800000001000,"subscriptionType":"max"}})", "sk-ant-1",
       "max"},
      {R"({"claudeAiOauth":{"accessToken":"sk-ant-1","expiresAt":"2027-01-15T08:00:01Z"}})", "sk-ant-1", std::nullopt},
      {R"({"claudeAiOauth":{"accessToken":"sk-ant-1","expiresAt":1800000000000}})", std::nullopt, std::nullopt},
      {R"({"claudeAiOauth":{"accessToken":"sk ant","expiresAt":1900000000}})", std::nullopt, std::nullopt},
      {R"({"claudeAiOauth":{"accessToken":")" + long_token + R"(","expiresAt":1900000000}})", std::nullopt,
       std::nullopt},
      {R"({"claudeAiOauth":{"accessToken":"","expiresAt":1900000000}})", std::nullopt, std::nullopt},
      {R"({"claudeAiOauth":{"accessToken":"x"}})", std::nullopt, std::nullopt},
      {R"({"accessToken":"x","expiresAt":1900000000})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<ClaudeCredential> credential = claude_credential_parse(c.text, kNow);
    EXPECT_EQ(credential ? std::optional(credential->access_token) : std::nullopt, c.token) << c.text.substr(0, 90);
    if (credential) {
      EXPECT_EQ(credential->subscription_type, c.plan);
    }
  }
}

TEST(ClaudeWindows, BridgeTakesUsedPercentageFirst) {
  Json limits = parse_json(R"({"five_hour":{"used_percentage":"12","utilization":40},)"
                           R"("seven_day":{"utilization":7.5,"resets_at":1700000000000}})")
                    .value();
  EXPECT_EQ(statusline_window_parse(limits, "five_hour", 300), std::nullopt);
  EXPECT_EQ(statusline_window_parse(limits, "seven_day", 10080), (LimitWindow{10080, 7.5, 1700000000}));
  EXPECT_EQ(claude_oauth_window_parse(limits, "five_hour", 300), (LimitWindow{300, 40, std::nullopt}));
}

class ClaudeReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "claude-usage-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(claude());
    data_ = root_ / "data" / std::string(application_identifier());
    env_["HOME"] = (root_ / "home").string();
    env_["USER"] = "tester";
    context_.env = testing::env_from(env_);
    context_.data_folder = [this]() -> Result<fs::path> { return data_; };
    context_.keychain = keychain::fake_keychain(keys_);
    context_.now = [this] { return now_; };
    context_.throttle = std::make_shared<ThrottleTable>();
    context_.hosts.claude_api = service_.url("");
    credentials(claude(), "tok-file", "");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path claude() const { return root_ / "home" / ".claude"; }
  void credentials(const fs::path& folder, const std::string& token, const std::string& plan) {
    fs::create_directories(folder);
    std::ofstream(folder / ".credentials.json")
        << R"({"claudeAiOauth":{"accessToken":")" << token << R"(","expiresAt":1900000000000)"
        << (plan.empty() ? "" : R"(,"subscriptionType":")" + plan + "\"") << "}}";
  }
  // The bridge switched on, with this last input of the given age.
  void bridge_input(const std::string& input, std::int64_t modified) {
    ASSERT_TRUE(statusline::usage_bridge_apply(context_, true).ok());
    fs::path last = data_ / "claude-statusline" / "last.json";
    std::ofstream(last) << input;
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, last.c_str(), times, 0), 0);
  }
  void run_cache(const std::string& text) {
    fs::create_directories(data_ / "agent-limits");
    std::ofstream(data_ / "agent-limits" / "claude.json") << text;
  }
  fs::path oauth_cache(const std::string& token) const {
    return data_ / "agent-limits" / (usage_cache_key(kClaudeKeyPrefix, token) + ".json");
  }

  std::atomic<int> status_ = 200;
  std::atomic<int> requests_ = 0;
  std::string reply_ =
      R"({"five_hour":{"utilization":50,"resets_at":"2027-01-15T08:00:00Z"},"seven_day":{"utilization":10}})";
  FakeRequest last_request_;
  FakeHttpServer service_{[this](const FakeRequest& request) {
    ++requests_;
    last_request_ = request;
    return FakeResponse{status_, {{"Content-Type", "application/json"}}, reply_};
  }};
  fs::path root_, data_;
  std::int64_t now_ = kNow;
  testing::EnvMap env_;
  std::shared_ptr<keychain::FakeKeychainState> keys_ = std::make_shared<keychain::FakeKeychainState>();
  UsageContext context_;
};

TEST_F(ClaudeReader, ServiceWithTheStoredTokenAndItsBackOff) {
  std::optional<RateLimits> limits = rate_limits_for_agent(context_, "claude");
  ASSERT_TRUE(limits);
  EXPECT_EQ(rate_limits_json(*limits),
            R"({"windows":[{"windowMinutes":300,"usedPercent":50.0,"resetsAt":1800000000},)"
            R"({"windowMinutes":10080,"usedPercent":10.0,"resetsAt":null}],"plan":null,"updatedAt":1800000000})");
  EXPECT_EQ(last_request_.method, "GET");
  EXPECT_EQ(last_request_.target, "/api/oauth/usage");
  EXPECT_EQ(last_request_.header("Authorization"), "Bearer tok-file");
  EXPECT_EQ(last_request_.header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(last_request_.header("Accept"), "application/json");
  EXPECT_EQ(keys_->reads, 1) << "the keychain item is asked first";

  // Within five minutes: the cache answers.
  now_ += 299;
  EXPECT_EQ(claude_rate_limits(context_), limits);
  EXPECT_EQ(requests_.load(), 1);
  // 429: the cached record, and the next request only after ten minutes.
  now_ = kNow + 300;
  status_ = 429;
  EXPECT_EQ(claude_rate_limits(context_), limits);
  EXPECT_EQ(requests_.load(), 2);
  now_ = kNow + 300 + 599;
  claude_rate_limits(context_);
  EXPECT_EQ(requests_.load(), 2);
  now_ = kNow + 300 + 600;
  claude_rate_limits(context_);
  EXPECT_EQ(requests_.load(), 3);
}

TEST_F(ClaudeReader, NewestRoadWinsAndARefusedTokenForgetsTheServiceCache) {
  run_cache(
      R"({"windows":[{"windowMinutes":300,"usedPercent":5,"resetsAt":null}],"plan":null,"updatedAt":1799990000})");
  bridge_input(R"({"rate_limits":{"five_hour":{"used_percentage":30},"seven_day":{"used_percentage":3}}})", kNow - 100);
  credentials(claude(), "tok-file", "max");
  std::optional<RateLimits> limits = claude_rate_limits(context_);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->windows.at(0).used_percent, 50) << "the service's answer is the newest";
  EXPECT_EQ(limits->plan, "max");
  ASSERT_TRUE(fs::exists(oauth_cache("tok-file")));

  // 401: the service's cache goes; the bridge (newer than the runs) answers,
  // with the plan of the newest record that has one: none is left.
  now_ += 300;
  status_ = 401;
  limits = claude_rate_limits(context_);
  ASSERT_TRUE(limits);
  EXPECT_FALSE(fs::exists(oauth_cache("tok-file")));
  EXPECT_EQ(limits->windows.at(0).used_percent, 30);
  EXPECT_EQ(limits->updated_at, kNow - 100);
  EXPECT_EQ(limits->plan, std::nullopt);

  // With the bridge off, last.json is not read: the runs' record answers.
  ASSERT_TRUE(statusline::usage_bridge_apply(context_, false).ok());
  std::ofstream(data_ / "claude-statusline" / "last.json") << R"({"rate_limits":{"five_hour":{"used_percentage":99}}})";
  limits = claude_rate_limits(context_);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->windows.at(0).used_percent, 5);
}

TEST_F(ClaudeReader, TiesGoToTheLaterRoadWhichBorrowsAPlan) {
  run_cache(
      R"({"windows":[{"windowMinutes":300,"usedPercent":5,"resetsAt":null}],"plan":"pro","updatedAt":1800000000})");
  bridge_input(R"({"rate_limits":{"five_hour":{"used_percentage":30}}})", kNow);
  std::optional<RateLimits> limits = claude_rate_limits(context_);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->windows.at(0).used_percent, 50) << "the service over the bridge over the runs";
  EXPECT_EQ(limits->plan, "pro");
  // Without the service the bridge wins the tie, still borrowing the plan.
  context_.hosts.claude_api.clear();
  limits = claude_rate_limits(context_);
  EXPECT_EQ(limits->windows.at(0).used_percent, 30);
  EXPECT_EQ(limits->plan, "pro");
}

TEST_F(ClaudeReader, OtherConfigFolderSkipsTheKeychainAndAnExpiredTokenAsksNothing) {
  keys_->items[{std::string(kClaudeKeychainService), "tester"}] =
      R"({"claudeAiOauth":{"accessToken":"tok-keychain","expiresAt":1900000000}})";
  claude_rate_limits(context_);
  EXPECT_EQ(last_request_.header("Authorization"), "Bearer tok-keychain");

  env_["CLAUDE_CONFIG_DIR"] = (root_ / "elsewhere").string();
  credentials(root_ / "elsewhere", "tok-elsewhere", "");
  context_.throttle = std::make_shared<ThrottleTable>();
  int reads = keys_->reads;
  claude_rate_limits(context_);
  EXPECT_EQ(keys_->reads, reads) << "the keychain item belongs to the default folder";
  EXPECT_EQ(last_request_.header("Authorization"), "Bearer tok-elsewhere");

  std::ofstream(root_ / "elsewhere" / ".credentials.json")
      << R"({"claudeAiOauth":{"accessToken":"tok-old","expiresAt":1800000000}})";
  context_.throttle = std::make_shared<ThrottleTable>();
  int before = requests_;
  EXPECT_EQ(claude_rate_limits(context_), std::nullopt);
  EXPECT_EQ(requests_.load(), before);
}

TEST_F(ClaudeReader, OtherAgentIdsAnswerNull) {
  for (const char* id : {"Claude", "Codex", "gemini", ""})
    EXPECT_TRUE(agent_rate_limits_answer(context_, id).is_null()) << id;
  EXPECT_EQ(requests_.load(), 0);
}

}  // namespace
}  // namespace zarp::agent::usage
