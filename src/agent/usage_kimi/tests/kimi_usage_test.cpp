// Kimi CLI's usage limits against a local fake of the coding API: which
// sign-ins are trusted, what the reply's forms give, and the gate.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "fake_http_server.h"
#include "usage_test_env.h"
#include "zarp/agent/usage/kimi_usage.h"
#include "zarp/keychain/fake_keychain.h"
#include "zarp/testing/json.h"

namespace zarp::agent::usage {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

constexpr std::int64_t kNow = 1'800'000'000;

using zarp::test_support::j;

std::string windows_of(const std::optional<RateLimits>& limits) {
  if (!limits) return "none";
  std::string out;
  for (const LimitWindow& w : limits->windows)
    out += std::to_string(w.window_minutes) + ":" + format_json_float(w.used_percent) + ":" +
           (w.resets_at ? std::to_string(*w.resets_at) : "-") + " ";
  return out;
}

TEST(KimiUsages, ReplyForms) {
  const struct {
    const char* reply;
    const char* windows;
  } cases[] = {
      {R"({"usages":{"limit_5h":{"used_ratio":0.25,"reset_time":"2027-01-15T08:00:00Z"},"limit_7d":{"used_ratio":"0.5"},)"
       R"("limit_month_total":{"used_ratio":0.1}}})",
       "0:10.0:- 300:25.0:1800000000 10080:50.0:- "},
      {R"({"usages":{"limit_month_total":{"used":1},"limit_month_code":{"used_ratio":1.5},"limit_5h":{"used_ratio":-0.1}}})",
       "0:100.0:- "},
      {R"({"usage":{"used":30,"limit":120,"resetAt":1800000500},"limits":[)"
       R"({"window":{"duration":4,"timeUnit":"TIME_UNIT_HOUR"},"detail":{"used":1,"limit":2}},)"
       R"({"window":{"duration":300,"timeUnit":"TIME_UNIT_MINUTE"},"detail":{"remaining":90,"limit":120}},)"
       R"({"window":{"duration":18000,"timeUnit":"TIME_UNIT_SECOND"},"used":120,"limit":120},)"
       R"({"window":{"duration":7,"timeUnit":"TIME_UNIT_DAY"},"used":5,"limit":10}]})",
       "300:25.0:- 10080:25.0:1800000500 "},
      {R"({"usage":{"remaining":130,"limit":120}})", "none"},
      {R"({"usage":{"used":1,"limit":0}})", "none"},
      {R"({"usages":{}})", "none"},
      {"[]", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_of(kimi_usages_parse(j(c.reply), kNow)), c.windows) << c.reply;
}

class KimiReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kimi-usage-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ / "home" / ".kimi" / "credentials");
    env_["HOME"] = (root_ / "home").string();
    context_.env = testing::env_from(env_);
    context_.data_folder = [data = root_ / "data"]() -> Result<fs::path> { return data; };
    context_.keychain = keychain::fake_keychain(keys_);
    context_.now = [] { return kNow; };
    context_.throttle = std::make_shared<ThrottleTable>();
    context_.hosts.kimi_pairs = {{service_.url("/coding/v1"), "https://auth.kimi.test"},
                                 {service_.url("/cn/coding/v1"), "https://auth.kimi-cn.test"}};
  }
  void TearDown() override { fs::remove_all(root_); }

  void config(const std::string& provider_extra, const std::string& oauth_extra, const fs::path& folder = fs::path()) {
    fs::path dir = folder.empty() ? root_ / "home" / ".kimi" : folder;
    fs::create_directories(dir);
    std::ofstream(dir / "config.toml") << "[providers.\"managed:kimi-code\"]\n"
                                       << provider_extra << "[providers.\"managed:kimi-code\".oauth]\n"
                                       << oauth_extra;
  }
  void credential(const std::string& name, std::int64_t expires_at, const fs::path& folder = fs::path()) {
    fs::path dir = (folder.empty() ? root_ / "home" / ".kimi" : folder) / "credentials";
    fs::create_directories(dir);
    std::ofstream(dir / (name + ".json"))
        << R"({"access_token":"tok-)" << name << R"(","expires_at":)" << expires_at << "}";
  }
  // A fresh throttle table: each reading may ask.
  std::optional<RateLimits> read() {
    context_.throttle = std::make_shared<ThrottleTable>();
    return kimi_rate_limits(context_);
  }

  std::atomic<int> status_ = 200;
  std::atomic<int> requests_ = 0;
  FakeHttpServer service_{[this](const FakeRequest& request) {
    ++requests_;
    last_auth_ = request.header("Authorization").value_or("");
    last_target_ = request.target;
    return FakeResponse{status_,
                        {{"Content-Type", "application/json"}},
                        R"({"usages":{"limit_5h":{"used_ratio":0.4},"limit_7d":{"used_ratio":0.1}}})"};
  }};
  std::string last_auth_, last_target_;
  fs::path root_;
  testing::EnvMap env_;
  std::shared_ptr<keychain::FakeKeychainState> keys_ = std::make_shared<keychain::FakeKeychainState>();
  UsageContext context_;
};

TEST_F(KimiReader, AsksTheOfficialServiceWithTheSignInMadeForIt) {
  config("base_url = \"" + service_.url("/coding/v1/") + "\"\n", "key = \"oauth/kimi-code\"\n");
  credential("kimi-code", kNow + 3600);
  std::optional<RateLimits> limits = read();
  EXPECT_EQ(windows_of(limits), "300:40.0:- 10080:10.0:- ");
  EXPECT_EQ(limits->plan, std::nullopt);
  EXPECT_EQ(last_auth_, "Bearer tok-kimi-code");
  EXPECT_EQ(last_target_, "/coding/v1/usages");
}

TEST_F(KimiReader, SignInsThatAreNotTrustedMakeNoRequest) {
  const std::string second_key = kimi_credential_key(context_.hosts, 1);
  ASSERT_EQ(second_key.size(), std::string("oauth/kimi-code-env-").size() + 16);
  const struct {
    std::string name;
    std::string provider, oauth;
    std::map<std::string, std::string> env;
    std::string credential;
    std::int64_t expires_at;
    bool asks;
  } cases[] = {
      {"default pair", "", "key = \"oauth/kimi-code\"\n", {}, "kimi-code", kNow + 3600, true},
      {"second pair with its own key",
       "base_url = \"" + service_.url("/cn/coding/v1") + "\"\n",
       "key = \"" + second_key + "\"\noauth_host = \"https://auth.kimi-cn.test/\"\n",
       {},
       second_key.substr(6),
       kNow + 3600,
       true},
      {"a key of the other pair", "", "key = \"" + second_key + "\"\n", {}, second_key.substr(6), kNow + 3600, false},
      {"an unofficial base",
       "base_url = \"https://proxy.example/coding/v1\"\n",
       "key = \"oauth/kimi-code\"\n",
       {},
       "kimi-code",
       kNow + 3600,
       false},
      {"an environment base that differs",
       "",
       "key = \"oauth/kimi-code\"\n",
       {{"KIMI_CODE_BASE_URL", service_.url("/cn/coding/v1")}},
       "kimi-code",
       kNow + 3600,
       false},
      {"an OAuth host that differs",
       "",
       "key = \"oauth/kimi-code\"\n",
       {{"KIMI_OAUTH_HOST", "https://evil.test"}},
       "kimi-code",
       kNow + 3600,
       false},
      {"expires in 30 seconds", "", "key = \"oauth/kimi-code\"\n", {}, "kimi-code", kNow + 30, false},
      {"a key of another shape", "", "key = \"oauth/other\"\n", {}, "other", kNow + 3600, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_ / "home" / ".kimi");
    config(c.provider, c.oauth);
    credential(c.credential, c.expires_at);
    env_ = {{"HOME", (root_ / "home").string()}};
    for (const auto& [k, v] : c.env) env_[k] = v;
    int before = requests_;
    std::optional<RateLimits> limits = read();
    EXPECT_EQ(requests_ - before, c.asks ? 1 : 0) << c.name;
    EXPECT_EQ(limits.has_value(), c.asks) << c.name;
  }
}

TEST_F(KimiReader, FoldersAndKeyringFallback) {
  // KIMI_CODE_HOME empty counts as unset; without ~/.kimi-code/config.toml
  // the share folder serves.
  env_["KIMI_CODE_HOME"] = "";
  env_["KIMI_SHARE_DIR"] = (root_ / "share").string();
  config("", "key = \"oauth/kimi-code\"\n", root_ / "share");
  credential("kimi-code", kNow + 3600, root_ / "share");
  EXPECT_TRUE(read());
  // A keyring sign-in without a file comes from the keychain item.
  fs::remove_all(root_ / "share" / "credentials");
  config("", "key = \"oauth/kimi-code\"\nstorage = \"keyring\"\n", root_ / "share");
  EXPECT_EQ(read(), std::nullopt);
  keys_->items[{"kimi-code", "oauth/kimi-code"}] =
      R"({"access_token":"tok-ring","expires_at":)" + std::to_string(kNow + 3600) + "}";
  EXPECT_TRUE(read());
  EXPECT_EQ(last_auth_, "Bearer tok-ring");
  // With both, the file wins.
  credential("kimi-code", kNow + 3600, root_ / "share");
  EXPECT_TRUE(read());
  EXPECT_EQ(last_auth_, "Bearer tok-kimi-code");
}

TEST_F(KimiReader, RefusedSignInForgetsTheCachedRecord) {
  config("", "key = \"oauth/kimi-code\"\n");
  credential("kimi-code", kNow + 3600);
  ASSERT_TRUE(kimi_rate_limits(context_));
  fs::path cache = root_ / "data" / "agent-limits" / (usage_cache_key(kKimiKeyPrefix, "tok-kimi-code") + ".json");
  ASSERT_TRUE(fs::exists(cache));
  status_ = 500;
  EXPECT_TRUE(read()) << "a failure answers the cached record";
  status_ = 401;
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_FALSE(fs::exists(cache));
}

}  // namespace
}  // namespace zarp::agent::usage
