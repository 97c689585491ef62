// The agent probe against the SDK-built agent in both modes: options read
// and set without a turn, the time limit that kills the agent's group, the
// agent's own diagnostics appended to errors, and the Google sign-in page
// opened once through a stand-in browser.
#include "zarp/agent/acp/probe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "scripted_agent.h"

namespace zarp::agent::acp {
namespace {

using testing::parse;
using testing::ScriptedAgent;

// Lists zeta ahead of alpha, so the expected send order model, alpha, zeta cannot come from
// copying the agent's own order. Each select starts at its first value, which makes m2, a2 and z2
// real changes.
Json probe_session() {
  return parse(R"({"configOptions":[
    {"id":"model","name":"Model","category":"model","type":"select","currentValue":"m1",
     "options":[{"value":"m1","name":"M1"},{"value":"m2","name":"M2"}]},
    {"id":"zeta","name":"Zeta","category":"model_config","type":"select","currentValue":"z1",
     "options":[{"value":"z1","name":"Z1"},{"value":"z2","name":"Z2"}]},
    {"id":"alpha","name":"Alpha","category":"model_config","type":"select","currentValue":"a1",
     "options":[{"value":"a1","name":"A1"},{"value":"a2","name":"A2"}]},
    {"id":"effort","name":"Effort","category":"thought_level","type":"select","currentValue":"low",
     "options":[{"value":"low","name":"Low"},{"value":"high","name":"High"}]},
    {"id":"mode","name":"Mode","category":"mode","type":"select","currentValue":"default",
     "options":[{"value":"default","name":"Default"}]}]})");
}

// Gives the value as JSON text, so a string keeps its quotes. A missing option gives a bare dash,
// which is not valid JSON and so cannot be mistaken for a value.
std::string current(const std::vector<ConfigOption>& options, const std::string& id) {
  for (const ConfigOption& option : options)
    if (option.id == id) return dump_json(option.current_value);
  return "-";
}

// Signal 0 sends nothing and only checks that the group exists. Just ESRCH counts as gone: EPERM
// means some process is still there. Callers pass the child's pid, so the child has to lead its
// own group.
bool group_gone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

TEST(AgentProbe, OptionsModeAppliesTheSelectionsModelFirstAndStartsNoTurn) {
  struct Case {
    std::string selections;
    std::vector<std::string> sent;
  };
  // The first case must go out as model, alpha, zeta although the selections name zeta first. In
  // the second the empty model means no choice, so only effort is sent. In the third m1 is already
  // the current value, so nothing is sent.
  const std::vector<Case> cases{
      {R"({"zeta":"z2","alpha":"a2","model":"m2"})", {"model=\"m2\"", "alpha=\"a2\"", "zeta=\"z2\""}},
      {R"({"model":"","effort":"high"})", {"effort=\"high\""}},
      {R"({"model":"m1"})", {}},
  };
  for (const Case& k : cases) {
    Json script = Json::object();
    script["newSession"] = probe_session();
    script["prompt"] = Json::array();
    ScriptedAgent agent(script);
    ChildProcess child = agent.start("qwen");
    // Read before the move: the probe input takes the child over, and the group still has to be
    // checked after the probe has ended.
    const pid_t group = child.pid();
    ProbeInput input{std::move(child)};
    input.folder = agent.work();
    input.selections = parse(k.selections);
    Result<std::vector<ConfigOption>> options = agent_probe_run(std::move(input));
    ASSERT_TRUE(options.ok()) << options.error();
    std::vector<std::string> sent;
    for (const Json& entry : agent.received("session/set_config_option")) {
      sent.push_back(entry["params"]["configId"].get<std::string>() + "=" + dump_json(entry["params"]["value"]));
      EXPECT_EQ(current(*options, entry["params"]["configId"]), dump_json(entry["params"]["value"]));
    }
    EXPECT_EQ(sent, k.sent) << k.selections;
    std::vector<std::string> methods = agent.methods();
    // Keeps the first two calls, since the option changes that follow are checked above. Had fewer
    // than two arrived, resize would pad with empty strings and the comparison would still fail.
    methods.resize(2);
    EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "session/new"}));
    EXPECT_TRUE(agent.received("session/prompt").empty());
    EXPECT_EQ(agent.received("initialize").at(0)["params"]["clientInfo"]["version"], "0.1.0");
    EXPECT_EQ(current(*options, "mode"), "-");  // the permission profile is not the user's to choose
    EXPECT_TRUE(group_gone(group));
  }
}

TEST(AgentProbe, TheAgentsRequestsDuringAProbeAreDeclinedAtOnce) {
  Json script = Json::object();
  script["newSession"] = probe_session();
  // A permission, a question, a plan and a file write, with no user there to ask. Each needs an
  // answer, or the agent could wait on it and hold up the probe.
  script["duringNew"] = parse(R"([
    {"method":"session/request_permission","params":{"sessionId":"s","toolCall":{"toolCallId":"t","name":"Bash"},
      "options":[{"optionId":"once","name":"Allow","kind":"allow_once"}]}},
    {"method":"cursor/ask_question","params":{"questions":[{"id":"q","prompt":"?","options":[{"id":"a"}]}]}},
    {"method":"cursor/create_plan","params":{}},
    {"method":"fs/write_text_file","params":{"sessionId":"s","path":"/tmp/x","content":"y"}}])");
  ScriptedAgent agent(script);
  ProbeInput input{agent.start("cursor")};
  input.folder = agent.work();
  Result<std::vector<ConfigOption>> options = agent_probe_run(std::move(input));
  ASSERT_TRUE(options.ok()) << options.error();
  const std::vector<Json> answers = agent.answers();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(dump_json(answers[0]["result"]), R"({"outcome":{"outcome":"cancelled"}})");
  EXPECT_EQ(dump_json(answers[1]["result"]), R"({"outcome":{"outcome":"cancelled"}})");
  EXPECT_TRUE(json_equal(answers[2]["result"],
                         parse(R"({"outcome":{"outcome":"rejected","reason":"Zarp Calendar 只接受日历建议"}})")));
  // -32601 is JSON-RPC's "method not found": the file write gets an error, while the three
  // requests above get a result that declines them.
  EXPECT_EQ(answers[3]["error"]["code"], -32601);
}

TEST(AgentProbe, OpenCodesFullModelListIsMergedIntoTheModelOption) {
  Json script = Json::object();
  script["newSession"] = probe_session();
  ScriptedAgent agent(script);
  ProbeInput input{agent.start("opencode")};
  input.folder = agent.work();
  input.selections = parse(R"({"model":"prov/z"})");
  // prov/z is found only in this list, not among the session's m1 and m2, yet the selection is
  // applied. The expected option holds just prov/y and prov/z, so the session's own two values do
  // not stay.
  input.model_list = {{"prov/y", "prov/y"}, {"prov/z", "prov/z"}};
  Result<std::vector<ConfigOption>> options = agent_probe_run(std::move(input));
  ASSERT_TRUE(options.ok()) << options.error();
  ASSERT_EQ(options->at(0).id, "model");
  EXPECT_EQ(options->at(0).options, (std::vector<ConfigOptionValue>{{"prov/y", "prov/y"}, {"prov/z", "prov/z"}}));
  EXPECT_EQ(dump_json(options->at(0).current_value), "\"prov/z\"");
}

TEST(AgentProbe, ErrorsCarryTheAgentsDiagnosticsAndTheLimitKillsTheAgent) {
  struct Case {
    std::string script;
    int limit;
    std::string error;
  };
  const std::string long_noise(1000, 'n');
  // Each error is the failure first, then a full-width colon and the diagnostics if the agent
  // printed some. For the long output, 1000 n and one x make 1001 characters and the error keeps
  // the last 800: 799 n and the x. A numeric sessionId counts as no session.
  const std::vector<Case> cases{
      // Signed in once only, no retry; the JSON error it printed is read out.
      {R"({"stderr":"{\"error\":{\"message\":\"boom\"}}\n","authenticate":[{"error":"read ECONNRESET"},{}]})", 20,
       "authenticate：read ECONNRESET：boom"},
      // The limit leaves node time to start and print, even on a busy machine.
      {R"({"hangAfterInitialize":true})", 5, "读取模型选项超时，请重试"},
      {R"({"hangAfterInitialize":true,"stderr":")" + long_noise + R"(x"})", 5,
       "读取模型选项超时，请重试：" + std::string(799, 'n') + "x"},
      {R"({"newSession":{"sessionId":7}})", 20, "ACP 没有返回会话"},
      {R"({"newSession":{"configOptions":[{"id":"model","name":"Model","type":"select","currentValue":"m1",
          "options":[{"value":"m1","name":"M1"},{"value":"m3","name":"M3"}]}]},"setConfigOption":{"omitConfigOptions":true}})",
       20, "ACP 没有返回更新后的模型选项"},
  };
  for (const Case& k : cases) {
    ScriptedAgent agent(parse(k.script));
    ChildProcess child = agent.start("cursor");
    const pid_t group = child.pid();
    ProbeInput input{std::move(child)};
    input.folder = agent.work();
    input.auth_method = "cursor_login";
    // m3 is offered only by the last case's session, where it differs from the current m1 and so
    // triggers the change request whose reply lacks the options. The other cases fail before the
    // selection matters.
    input.selections = parse(R"({"model":"m3"})");
    input.limit_seconds = k.limit;
    Result<std::vector<ConfigOption>> options = agent_probe_run(std::move(input));
    ASSERT_FALSE(options.ok()) << k.script;
    EXPECT_EQ(options.error(), k.error);
    // The first case has a success scripted behind its error, which a retry would pick up. The
    // bound is at most one, not exactly one, because the hanging agents may never be asked.
    EXPECT_LE(agent.received("authenticate").size(), 1u);
    EXPECT_TRUE(group_gone(group)) << k.script;
  }
}

TEST(AgentProbe, SignInModeOpensTheFirstGoogleSignInPageOnce) {
  const std::string page = "https://accounts.google.com/o/oauth2/auth?client_id=x&scope=openid";
  Json script = Json::object();
  // The addresses ahead of the page each miss by one thing: an explicit port, plain http, a longer
  // host that merely begins with the right name, another path. The page itself comes in quotes,
  // and the valid address after it must not be opened.
  script["stderr"] =
      "starting\n"
      "visit https://accounts.google.com:443/o/oauth2/auth?port=1\n"
      "or http://accounts.google.com/o/oauth2/auth\n"
      "or https://accounts.google.com.evil.example/o/oauth2/auth\n"
      "or https://accounts.google.com/signin/other\n"
      "Open '" +
      page +
      "' in your browser\r\n"
      "again https://accounts.google.com/o/oauth2/second\n";
  script["newSession"] = {{"sessionId", 7}};  // the sign-in itself fails afterwards
  ScriptedAgent agent(script);
  const std::filesystem::path record = agent.root() / "opened.txt";
  testing::write_recording_program(agent.bin(), "xdg-open", record);
  // Copied into a string because setenv may invalidate the pointer getenv returned. The old value
  // goes back before the first assertion, since a failing ASSERT leaves the test at once and later
  // tests would inherit the changed path.
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", agent.search_path().c_str(), 1);

  ProbeInput input{agent.start("antigravity")};
  input.folder = agent.work();
  input.auth_method = "antigravity_google";
  input.limit_seconds = 20;
  input.sign_in = SignInHandle{};
  Result<std::vector<ConfigOption>> options = agent_probe_run(std::move(input));
  ::setenv("PATH", old_path.c_str(), 1);

  ASSERT_FALSE(options.ok());
  EXPECT_EQ(options.error(), "ACP 没有返回会话");  // sign-in mode adds no diagnostics
  // The browser is started, not waited for.
  for (int i = 0; i < 100 && testing::read_lines(record).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(testing::read_lines(record), std::vector<std::string>{page});
  EXPECT_EQ(agent.received("authenticate").at(0)["params"]["methodId"], "antigravity_google");
}

TEST(AgentProbe, SignInAddresses) {
  const std::string host = "accounts.google.com";
  // Quotes after the address are cut off. The path has to go on past /o/oauth2, and a port, a user
  // part, plain http or a control character inside the address gives no result. The \x01 escape
  // ends before y, which is not a hex digit.
  const std::vector<std::pair<std::string, std::optional<std::string>>> lines{
      {"go to https://accounts.google.com/o/oauth2/v2/auth?a=1 now",
       "https://accounts.google.com/o/oauth2/v2/auth?a=1"},
      {"\"https://accounts.google.com/o/oauth2/x\"'", "https://accounts.google.com/o/oauth2/x"},
      {"https://accounts.google.com/o/oauth2", std::nullopt},
      {"https://accounts.google.com/oauth2/x", std::nullopt},
      {"https://accounts.google.com:8443/o/oauth2/x", std::nullopt},
      {"https://user@accounts.google.com/o/oauth2/x", std::nullopt},
      {"http://accounts.google.com/o/oauth2/x", std::nullopt},
      {"https://accounts.google.com/o/oauth2/x\x01y", std::nullopt},
      {"nothing here", std::nullopt},
  };
  for (const auto& [line, address] : lines) EXPECT_EQ(google_sign_in_address(line, host), address) << line;
}

TEST(AgentProbe, ProbeFoldersAreFreshAndPrivate) {
  testing::TempFolder runtime;
  Result<std::filesystem::path> first = probe_folder_create(runtime.path(), "zarp-calendar-models-");
  Result<std::filesystem::path> second = probe_folder_create(runtime.path(), "zarp-calendar-models-");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), runtime.path());
  EXPECT_TRUE(first->filename().string().starts_with("zarp-calendar-models-"));
  struct stat info {};
  ASSERT_EQ(::stat(first->c_str(), &info), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits, so this demands exactly full
  // access for the owner and nothing for anyone else.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_FALSE(probe_folder_create(runtime.path() / "missing", "x-").ok());
}

}  // namespace
}  // namespace zarp::agent::acp
