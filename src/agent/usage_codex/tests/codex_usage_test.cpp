// Codex's usage limits from the real app server, whose ChatGPT service is a
// local fake, and from stand-in servers that show the exchange's rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "fake_http_server.h"
#include "zarp/agent/usage/codex_scope.h"
#include "zarp/agent/usage/codex_usage.h"
#include "zarp/base/encoding.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

namespace zarp::agent::usage {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

const fs::path kPeerBin = zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR) / "node_modules" / ".bin";

std::string jwt_part(const std::string& json) { return base64url_encode_nopad(json); }

// A ChatGPT sign-in as Codex stores it in auth.json.
std::string auth_json(const std::string& access) {
  std::string token = jwt_part(R"({"alg":"none","typ":"JWT"})") + "." +
                      jwt_part(R"({"email":"t@example.com","exp":4102444800,"https://api.openai.com/auth":)"
                               R"({"chatgpt_plan_type":"plus","chatgpt_account_id":"acc-1","chatgpt_user_id":"u1"}})") +
                      ".sig";
  return R"({"OPENAI_API_KEY":null,"tokens":{"id_token":")" + token + R"(","access_token":")" + access + token +
         R"(","refresh_token":"r1","account_id":"acc-1"},"last_refresh":"2099-01-01T00:00:00Z"})";
}

class CodexUsage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "codex-usage-XXXXXX").string();
    root_ = fs::canonical(::mkdtemp(pattern.data()));
    for (const char* folder : {"home", "codex", "data", "bin"}) fs::create_directories(root_ / folder);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("CODEX_HOME", (root_ / "codex").c_str(), 1);
    ::setenv("CODEX_DISABLE_UPDATE_CHECK", "1", 1);
    ::unsetenv("OPENAI_API_KEY");
    context_ = usage_context_from_process([data = root_ / "data"]() -> Result<fs::path> { return data; });
    context_.throttle = std::make_shared<ThrottleTable>();
    context_.search_path = [this] { return search_path_; };
    std::ofstream(root_ / "codex" / "auth.json") << auth_json("at-");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string cache_key() {
    std::optional<std::string> print =
        codex_auth_fingerprint(context_, root_ / "codex", fs::canonical(search_for("codex")));
    return print ? usage_cache_key(kCodexKeyPrefix, *print) : "";
  }
  fs::path search_for(const std::string& name) const {
    for (const fs::path& dir : {fs::path(root_ / "bin"), kPeerBin})
      if (fs::exists(dir / name)) return dir / name;
    return {};
  }
  fs::path cache_file() { return root_ / "data" / "agent-limits" / (cache_key() + ".json"); }

  // A stand-in "codex" whose app server runs `body` (a shell script reading
  // the requests from its standard input).
  void stand_in(const std::string& body) {
    fs::path script = root_ / "bin" / "codex";
    std::ofstream(script) << "#!/bin/sh\n" << body;
    fs::permissions(script, fs::perms::owner_all);
    search_path_ = (root_ / "bin").string() + ":/usr/bin:/bin";
  }

  fs::path root_;
  UsageContext context_;
  std::string search_path_ = kPeerBin.string() + ":/usr/local/bin:/usr/bin:/bin";
};

constexpr const char* kUsageReply =
    R"({"plan_type":"plus","rate_limit":{"allowed":true,"limit_reached":false,)"
    R"("primary_window":{"used_percent":42,"limit_window_seconds":18000,"reset_after_seconds":100,"reset_at":1900000000},)"
    R"("secondary_window":{"used_percent":7,"limit_window_seconds":604800,"reset_after_seconds":1000,"reset_at":1900500000}}})";

TEST_F(CodexUsage, RealAppServerAnswersFromTheUsageServiceOnceAPerInterval) {
  ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "codex"))
      << "Codex's app-server in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
  std::atomic<int> usage_requests = 0;
  std::string reply = kUsageReply;
  FakeHttpServer service([&](const FakeRequest& request) {
    if (request.target == "/backend-api/wham/usage") {
      ++usage_requests;
      return FakeResponse{200, {{"Content-Type", "application/json"}}, reply};
    }
    return FakeResponse{200, {{"Content-Type", "application/json"}}, "{}"};
  });
  std::ofstream(root_ / "codex" / "config.toml") << "chatgpt_base_url = \"" << service.url("/backend-api/") << "\"\n";

  std::optional<RateLimits> limits = codex_rate_limits(context_);
  ASSERT_TRUE(limits);
  EXPECT_EQ(rate_limits_json(*limits).substr(0, rate_limits_json(*limits).find("\"updatedAt\"")),
            R"({"windows":[{"windowMinutes":300,"usedPercent":42.0,"resetsAt":1900000000},)"
            R"({"windowMinutes":10080,"usedPercent":7.0,"resetsAt":1900500000}],"plan":"plus",)");
  EXPECT_NEAR(static_cast<double>(*limits->updated_at), static_cast<double>(unix_now_secs()), 30);
  EXPECT_EQ(usage_requests.load(), 1);
  ASSERT_TRUE(fs::exists(cache_file()));
  // The service's bearer is Codex's own business; our key hides it.
  EXPECT_EQ(cache_file().filename().string().find("at-"), std::string::npos);

  // Within the interval the cache answers and no server is started.
  EXPECT_EQ(codex_rate_limits(context_), limits);
  EXPECT_EQ(usage_requests.load(), 1);

  // A service reply without windows: the server's answer holds no usable
  // window, a failed reading that answers the cached record.
  context_.throttle = std::make_shared<ThrottleTable>();
  reply = R"({"plan_type":"plus","rate_limit":null})";
  EXPECT_EQ(codex_rate_limits(context_), limits);
  EXPECT_EQ(usage_requests.load(), 2);
}

TEST_F(CodexUsage, NoProgramOrNoHomeStartsNothing) {
  search_path_ = (root_ / "bin").string();
  EXPECT_EQ(codex_rate_limits(context_), std::nullopt);
  stand_in("touch '" + (root_ / "started").string() + "'\n");
  ::setenv("CODEX_HOME", (root_ / "missing").c_str(), 1);
  EXPECT_EQ(codex_rate_limits(context_), std::nullopt);
  EXPECT_FALSE(fs::exists(root_ / "started"));
}

// What a stand-in server does after reading the initialize request.
constexpr const char* kHandshake =
    "read init\n"
    "printf '%s\\n' '{\"method\":\"remoteControl/status/changed\",\"params\":{}}'\n"
    "printf '%s\\n' '{\"id\":1,\"result\":{}}'\n"
    "read initialized\nread request\n"
    "printf '%s\\n%s\\n' \"$init\" \"$request\" > \"$CODEX_HOME/seen\"\n";

TEST_F(CodexUsage, ExchangeRulesWithStandInServers) {
  const std::string answer =
      R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":12.5,"windowDurationMins":10080,"resetsAt":-1},)"
      R"("secondary":{"usedPercent":3,"windowDurationMins":300,"resetsAt":1900000000},"planType":"pro"}}})";
  const struct {
    std::string name;
    std::string after_handshake;
    bool answers;  // a fresh record, else the cached one (or none)
  } cases[] = {
      {"a notification before the answers is ignored", "printf '%s\\n' '" + answer + "'\nsleep 5\n", true},
      {"an unexpected id fails", "printf '%s\\n' '{\"id\":3,\"result\":{}}'\nsleep 5\n", false},
      {"an error member fails", "printf '%s\\n' '{\"id\":2,\"error\":{\"message\":\"no\"}}'\nsleep 5\n", false},
      {"a line that is not JSON fails", "echo 'Loading...'\nsleep 5\n", false},
      {"an exit before the answer fails", "exit 0\n", false},
      {"rateLimits null: the account has no limits",
       "printf '%s\\n' '{\"id\":2,\"result\":{\"rateLimits\":null}}'\nsleep 5\n", false},
      {"neither window usable fails",
       "printf '%s\\n' "
       "'{\"id\":2,\"result\":{\"rateLimits\":{\"primary\":{\"usedPercent\":1,\"windowDurationMins\":-5},"
       "\"secondary\":{\"usedPercent\":1,\"windowDurationMins\":300.5}}}}'\nsleep 5\n",
       false},
  };
  for (const auto& c : cases) {
    stand_in(std::string(kHandshake) + c.after_handshake);
    context_.throttle = std::make_shared<ThrottleTable>();
    std::error_code ignored;
    fs::remove(cache_file(), ignored);
    std::optional<RateLimits> limits = codex_rate_limits(context_);
    if (!c.answers) {
      EXPECT_EQ(limits, std::nullopt) << c.name;
      continue;
    }
    ASSERT_TRUE(limits) << c.name;
    EXPECT_EQ(rate_limits_json(*limits).substr(0, rate_limits_json(*limits).find("\"updatedAt\"")),
              R"({"windows":[{"windowMinutes":300,"usedPercent":3.0,"resetsAt":1900000000},)"
              R"({"windowMinutes":10080,"usedPercent":12.5,"resetsAt":null}],"plan":"pro",)")
        << c.name;
    // The requests as the server received them.
    std::ifstream seen(root_ / "codex" / "seen");
    std::string init, request;
    std::getline(seen, init);
    std::getline(seen, request);
    EXPECT_EQ(init, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"zarp_calendar",)"
                    R"("title":"Zarp Calendar","version":")" +
                        std::string(program_version()) + "\"}}}");
    EXPECT_EQ(request, R"({"jsonrpc":"2.0","id":2,"method":"account/rateLimits/read","params":null})");
  }
  // A failed reading answers what was cached before; "rateLimits": null
  // forgets it. (One script throughout: the executable is part of the key.)
  stand_in(std::string(kHandshake) +
           "case \"$(cat \"$CODEX_HOME/mode\")\" in\n"
           "  fail) exit 1 ;;\n"
           "  none) printf '%s\\n' '{\"id\":2,\"result\":{\"rateLimits\":null}}' ;;\n"
           "  *) printf '%s\\n' '" +
           answer +
           "' ;;\n"
           "esac\n");
  auto reading = [&](const char* mode) {
    std::ofstream(root_ / "codex" / "mode") << mode;
    context_.throttle = std::make_shared<ThrottleTable>();
    return codex_rate_limits(context_);
  };
  std::optional<RateLimits> fresh = reading("ok");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(reading("fail"), fresh);
  EXPECT_EQ(reading("none"), std::nullopt);
  EXPECT_FALSE(fs::exists(cache_file()));
  EXPECT_EQ(reading("fail"), std::nullopt);
}

TEST_F(CodexUsage, SignInChangedDuringTheReadingAnswersNothing) {
  stand_in(
      std::string(kHandshake) + "printf '%s' '" + auth_json("other-") + "' > \"$CODEX_HOME/auth.json\"\n" +
      R"(printf '%s\n' '{"id":2,"result":{"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":300}}}}')" +
      "\n");
  EXPECT_EQ(codex_rate_limits(context_), std::nullopt);
}

}  // namespace
}  // namespace zarp::agent::usage
