// The options an agent offers, read from the SDK-built protocol agent
// started through the real sandbox in a private folder, from a stand-in
// Codex, and the failures on the way; every request leaves neither a folder
// nor a process behind, also when the agent never answers (at a shortened
// limit and at the command's own 20 s).
#include "zarp/agent/options/model_options.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "options_world.h"
#include "zarp/agent/acp/config_options.h"

namespace zarp::agent::options::testing {
namespace {

namespace fs = std::filesystem;

// The agent's own current values are "m1" and "low". A test that then sees "m2" or "high" knows
// that its selections were applied, not just echoed from the script's defaults.
Json probe_session() {
  return parse(R"({"configOptions":[
    {"id":"model","name":"Model","category":"model","type":"select","currentValue":"m1",
     "options":[{"value":"m1","name":"M1"},{"value":"m2","name":"M2"}]},
    {"id":"effort","name":"Effort","category":"thought_level","type":"select","currentValue":"low",
     "options":[{"value":"low","name":"Low"},{"value":"high","name":"High"}]}]})");
}

// Gives the value as JSON text, so a string keeps its quotes: m2 comes back as "m2" with the quote
// marks. The bare "-" for an absent option is not valid JSON and cannot be mistaken for a value.
std::string current(const std::vector<ConfigOption>& options, const std::string& id) {
  for (const ConfigOption& option : options)
    if (option.id == id) return dump_json(option.current_value);
  return "-";
}

class ModelOptionsTest : public OptionsWorld {
 protected:
  ModelOptionsEnvironment options_environment(const ScriptedAgent& agent) {
    ModelOptionsEnvironment env;
    env.agents = environment(agent);
    return env;
  }
  // The killed agent's processes may take a moment to disappear.
  static bool agent_gone(const ScriptedAgent& agent) {
    // Polls up to 100 times, 20 ms apart, so about two seconds of waiting before the final check
    // decides.
    for (int i = 0; i < 100 && agent_running(agent); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !agent_running(agent);
  }
};

TEST_F(ModelOptionsTest, ProtocolAgentsAreProbedWithTheirSignInMethodAndTheSelections) {
  struct Case {
    std::string agent_id;
    std::optional<std::string> auth_method;
  };
  // One agent without a sign-in method and two with different ones: "authenticate" must appear
  // only for the latter, carrying the method id from the agent table.
  for (const Case& k : std::vector<Case>{{"qwen", std::nullopt}, {"cursor", "cursor_login"}, {"kimi", "login"}}) {
    SCOPED_TRACE(k.agent_id);
    Json script = Json::object();
    script["newSession"] = probe_session();
    // A new scripted agent for each case keeps the recorded methods of one from counting for the
    // next.
    ScriptedAgent agent(script);
    Result<std::vector<ConfigOption>> options = read_model_options(
        options_environment(agent), ModelOptionsRequest{k.agent_id, parse(R"({"model":"m2","effort":"high"})")});
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(current(*options, "model"), "\"m2\"");
    EXPECT_EQ(current(*options, "effort"), "\"high\"");

    std::vector<std::string> methods = agent.methods();
    const std::vector<std::string> opening = k.auth_method
                                                 ? std::vector<std::string>{"initialize", "authenticate", "session/new"}
                                                 : std::vector<std::string>{"initialize", "session/new"};
    // Guards the iterator range below, which would run past the end if fewer calls were recorded.
    // Only the opening calls are compared, since applying the selections may add others after
    // them.
    ASSERT_GE(methods.size(), opening.size());
    EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + opening.size()), opening);
    if (k.auth_method) {
      EXPECT_EQ(agent.received("authenticate").at(0)["params"]["methodId"], *k.auth_method);
    }
    EXPECT_TRUE(agent.received("session/prompt").empty());
    // The agent ran in the private folder it was given, which is gone now.
    const std::string cwd = agent.received("session/new").at(0)["params"]["cwd"].get<std::string>();
    // The folder itself no longer exists, so only its parent can be resolved. The canonical form
    // is what the agent's reported path is compared with, in case the temporary root contains a
    // symbolic link.
    EXPECT_EQ(fs::path(cwd).parent_path(), fs::canonical(runtime));
    EXPECT_TRUE(fs::path(cwd).filename().string().starts_with("zarp-calendar-models-")) << cwd;
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(agent_gone(agent));
  }
}

TEST_F(ModelOptionsTest, AnAgentThatNeverAnswersIsKilledAtTheLimitWithItsFolder) {
  // The agent answers "initialize" and then falls silent, so the probe has a live process to end
  // and a folder to remove when its limit passes.
  ScriptedAgent agent(parse(R"({"hangAfterInitialize":true})"));
  ModelOptionsEnvironment env = options_environment(agent);
  env.probe_seconds = 2;  // the program's 20 s, shortened
  Result<std::vector<ConfigOption>> options = read_model_options(env, ModelOptionsRequest{"copilot"});
  ASSERT_FALSE(options.ok());
  EXPECT_EQ(options.error(), "读取模型选项超时，请重试");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(agent_gone(agent));
}

// The same at the limit the command runs with, not shortened: the answer
// comes after 20 s, not before and not much later, and leaves nothing.
TEST_F(ModelOptionsTest, TheCommandsOwnLimitIsTwentySeconds) {
  ScriptedAgent agent(parse(R"({"hangAfterInitialize":true})"));
  // The environment is left as built, so probe_seconds keeps its default. This test therefore
  // really takes at least 20 seconds.
  const ModelOptionsEnvironment env = options_environment(agent);
  const auto start = std::chrono::steady_clock::now();
  Result<std::vector<ConfigOption>> options = read_model_options(env, ModelOptionsRequest{"qwen"});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(options.ok());
  EXPECT_EQ(options.error(), "读取模型选项超时，请重试");
  EXPECT_GE(took, std::chrono::seconds(20));
  // Ten seconds of slack for starting the sandbox and ending the process on a loaded machine.
  EXPECT_LT(took, std::chrono::seconds(30));
  // The session was asked for and never answered.
  EXPECT_EQ(agent.methods(), (std::vector<std::string>{"initialize", "session/new"}));
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(agent_gone(agent));
}

TEST_F(ModelOptionsTest, OpenCodesFullModelListIsReadFirst) {
  Json script = Json::object();
  script["newSession"] = probe_session();
  // The middle entry is no model id and must be dropped from the list, which leaves two of the
  // three.
  script["models"] = Json::array({"prov/y", "not a model", "prov/z"});
  ScriptedAgent agent(script);
  Result<std::vector<ConfigOption>> options =
      read_model_options(options_environment(agent), ModelOptionsRequest{"opencode", parse(R"({"model":"prov/z"})")});
  ASSERT_TRUE(options.ok()) << options.error();
  ASSERT_EQ(options->at(0).id, "model");
  // The session itself offers m1 and m2. The separately read list takes their place, which is also
  // why "prov/z", unknown to the session, can be the current value.
  EXPECT_EQ(options->at(0).options, (std::vector<ConfigOptionValue>{{"prov/y", "prov/y"}, {"prov/z", "prov/z"}}));
  EXPECT_EQ(current(*options, "model"), "\"prov/z\"");
  EXPECT_TRUE(leftovers().empty());

  // Without a list there is no probe: the list's own failure is the answer.
  Json no_models = Json::object();
  no_models["newSession"] = probe_session();
  ScriptedAgent silent(no_models);
  options = read_model_options(options_environment(silent), ModelOptionsRequest{"opencode"});
  ASSERT_FALSE(options.ok());
  EXPECT_EQ(options.error(), acp::errors::kOpencodeNoModels);
  // No "initialize" shows that the protocol server was never started: agent_probe_fresh reads the
  // list before it prepares the agent's command.
  EXPECT_TRUE(silent.received("initialize").empty());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ModelOptionsTest, FailuresOnTheWayAndNothingLeftBehind) {
  // The session id is a number instead of a string, which only the last case gets far enough to
  // meet. The earlier cases fail before a session is asked for.
  ScriptedAgent agent(parse(R"({"newSession":{"sessionId":7}})"));
  fs::remove(agent.bin() / "copilot");
  struct Case {
    std::string name;
    std::string agent_id;
    std::function<void(ModelOptionsEnvironment&)> change;
    std::string error;
  };
  // The cases follow the order of the checks: the table lookup, the program search, the folder,
  // the sandbox's preparation and at last the session. Claude Code does not use the protocol
  // probe, yet fails with the same text, because the program search comes before the transport is
  // looked at.
  const std::vector<Case> cases{
      {"the own key's id with a blank", "byok ", nullptr, "未知的 AI 连接"},
      {"an id in another case", "Qwen", nullptr, "未知的 AI 连接"},
      {"a protocol agent not installed", "copilot", nullptr, "没有找到 GitHub Copilot"},
      {"Claude Code not installed", "claude", nullptr, "没有找到 Claude Code"},
      {"no private runtime folder", "qwen",
       [this](ModelOptionsEnvironment& env) {
         // The parent is named successfully but does not exist, so the failure comes from creating
         // the probe's folder inside it, not from asking for the parent.
         env.agents.folder_parent = [this]() -> Result<fs::path> { return runtime / "missing"; };
       },
       "无法创建模型查询目录"},
      {"no home to isolate the agent in", "qwen",
       [](ModelOptionsEnvironment& env) { env.agents.places.environment.erase("HOME"); },
       "找不到用户目录，无法隔离 Agent"},
      {"a session without an id", "qwen", nullptr, "ACP 没有返回会话"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Built anew for each case, so a changed parent folder or an erased HOME does not reach the
    // next one. The agent itself is shared.
    ModelOptionsEnvironment env = options_environment(agent);
    if (k.change) k.change(env);
    Result<std::vector<ConfigOption>> options = read_model_options(env, ModelOptionsRequest{k.agent_id});
    ASSERT_FALSE(options.ok());
    EXPECT_EQ(options.error(), k.error);
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_TRUE(agent_gone(agent));
}

TEST_F(ModelOptionsTest, CodexOptionsComeFromItsOwnListingWithoutAFolder) {
  ScriptedAgent agent(Json::object());
  const fs::path codex_home = world.path() / "codex-home";
  fs::create_directories(codex_home);
  ::setenv("CODEX_HOME", codex_home.c_str(), 1);
  const fs::path codex = agent.bin() / "codex";
  // Answers only the arguments "debug models". With any others the first test fails and the script
  // prints nothing.
  std::ofstream(codex) << "#!/bin/sh\n[ \"$1\" = debug ] && [ \"$2\" = models ] && "
                          "echo '{\"models\":[{\"slug\":\"gpt-a\",\"display_name\":\"A\",\"visibility\":\"list\"}]}'\n";
  fs::permissions(codex, fs::perms::owner_all);
  // A chosen model the listing lacks is still the current one, and offered.
  Result<std::vector<ConfigOption>> options =
      read_model_options(options_environment(agent), ModelOptionsRequest{"codex", parse(R"({"model":"gpt-z"})")});
  ASSERT_TRUE(options.ok()) << options.error();
  ASSERT_EQ(options->size(), 1u);
  EXPECT_EQ(current(*options, "model"), "\"gpt-z\"");
  // The listed model keeps its display name "A", while the added "gpt-z" has only its id to show
  // and uses it for both value and name.
  EXPECT_EQ(options->at(0).options, (std::vector<ConfigOptionValue>{{"gpt-a", "A"}, {"gpt-z", "gpt-z"}}));
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace zarp::agent::options::testing
