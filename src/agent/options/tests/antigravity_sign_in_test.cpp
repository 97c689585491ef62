// The in-app Google Antigravity sign-in against the SDK-built protocol agent
// standing in for its runtime (started through the real sandbox, with the
// runtime's sibling harness file): the page it prints is opened once, the
// runtime's refusal and the time limit are the answers, and nothing is left
// behind in any case.
#include "zarp/agent/options/antigravity_sign_in.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "options_world.h"

namespace zarp::agent::options::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPage = "https://accounts.google.com/o/oauth2/auth?client_id=x&scope=openid";

struct OpenedPages {
  std::mutex lock;
  std::vector<std::string> pages;
};

class AntigravitySignInTest : public OptionsWorld {
 protected:
  // The runtime refuses to start without its harness beside it.
  static void add_harness(const ScriptedAgent& agent) { std::ofstream(agent.bin() / "localharness_external") << "x"; }

  SignInEnvironment sign_in_environment(const ScriptedAgent& agent) {
    SignInEnvironment env;
    env.agents = environment(agent);
    env.browser.open = [opened = opened](const std::string& address) {
      std::lock_guard guard(opened->lock);
      opened->pages.push_back(address);
      return ok();
    };
    return env;
  }
  std::vector<std::string> pages() {
    std::lock_guard guard(opened->lock);
    return opened->pages;
  }
  static bool agent_gone(const ScriptedAgent& agent) {
    for (int i = 0; i < 100 && agent_running(agent); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !agent_running(agent);
  }

  std::shared_ptr<OpenedPages> opened = std::make_shared<OpenedPages>();
};

Json script_printing_the_page() {
  Json script = Json::object();
  script["stderr"] = "Please visit 'http://accounts.google.com/o/oauth2/auth' or\nOpen '" + kPage +
                     "' to sign in\nagain " + kPage + "&second\n";
  return script;
}

TEST_F(AntigravitySignInTest, ThePrintedPageIsOpenedOnceAndTheAnswersEndTheSignIn) {
  Json script = script_printing_the_page();
  script["newSession"] = parse(R"({"configOptions":[]})");
  ScriptedAgent agent(script);
  add_harness(agent);
  Status signed_in = antigravity_sign_in(sign_in_environment(agent));
  ASSERT_TRUE(signed_in.ok()) << signed_in.error();
  EXPECT_EQ(pages(), std::vector<std::string>{kPage});
  ASSERT_EQ(agent.received("authenticate").size(), 1u);
  EXPECT_EQ(agent.received("authenticate")[0]["params"]["methodId"], "oauth-personal");
  EXPECT_TRUE(agent.received("session/prompt").empty());
  const std::string cwd = agent.received("session/new").at(0)["params"]["cwd"].get<std::string>();
  EXPECT_EQ(fs::path(cwd).parent_path(), fs::canonical(runtime));
  EXPECT_TRUE(fs::path(cwd).filename().string().starts_with("zarp-calendar-login-")) << cwd;
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(agent_gone(agent));
  // The runtime kept its sign-in in its own folder of the user's home.
  EXPECT_TRUE(fs::is_directory(home / ".gemini" / "zarp-calendar"));
}

TEST_F(AntigravitySignInTest, AnUnfinishedSignInEndsAtTheLimitWithNothingLeft) {
  Json script = script_printing_the_page();
  script["hangAfterInitialize"] = true;
  ScriptedAgent agent(script);
  add_harness(agent);
  SignInEnvironment env = sign_in_environment(agent);
  env.limit_seconds = 3;  // the program's 180 s, shortened
  Status signed_in = antigravity_sign_in(env);
  ASSERT_FALSE(signed_in.ok());
  EXPECT_EQ(signed_in.error(), "Google 登录超时，请在浏览器完成认证后重试");
  EXPECT_EQ(pages(), std::vector<std::string>{kPage});
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(agent_gone(agent));
}

TEST_F(AntigravitySignInTest, RefusalsAndMissingPiecesAreAnsweredWithoutABrowser) {
  Json refusing = Json::object();
  refusing["stderr"] = "no page here\n";
  refusing["authenticate"] = parse(R"([{"error":"access denied"}])");
  ScriptedAgent agent(refusing);
  add_harness(agent);
  struct Case {
    std::string name;
    std::function<void(SignInEnvironment&)> change;
    std::string error;
  };
  const std::vector<Case> cases{
      // Sign-in mode adds none of the runtime's output to the refusal.
      {"the runtime refuses", nullptr, "authenticate：access denied"},
      {"no private runtime folder",
       [this](SignInEnvironment& env) {
         env.agents.folder_parent = [this]() -> Result<fs::path> { return runtime / "missing"; };
       },
       "无法创建登录目录"},
      {"no home for the runtime's own folder",
       [](SignInEnvironment& env) { env.agents.places.environment.erase("HOME"); }, "找不到用户目录，无法隔离 Agent"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SignInEnvironment env = sign_in_environment(agent);
    if (k.change) k.change(env);
    Status signed_in = antigravity_sign_in(env);
    ASSERT_FALSE(signed_in.ok());
    EXPECT_EQ(signed_in.error(), k.error);
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_TRUE(pages().empty());

  // A runtime without its harness is not started.
  fs::remove(agent.bin() / "localharness_external");
  EXPECT_EQ(antigravity_sign_in(sign_in_environment(agent)).error(),
            "Antigravity ACP 缺少同版本的 localharness_external，请完整解压官方运行时，保留两个文件在同一目录");
  // Not installed: nothing is made at all.
  fs::remove(agent.bin() / "agy_acp_server.par");
  EXPECT_EQ(antigravity_sign_in(sign_in_environment(agent)).error(),
            "没有找到 Google Antigravity ACP，请先安装官方运行时");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(agent_gone(agent));
}

}  // namespace
}  // namespace zarp::agent::options::testing
