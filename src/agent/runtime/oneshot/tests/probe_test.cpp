// The agent probe over stand-in agents: installed, signed in, answering
// "ok"; Codex trying its other models when the default one is unavailable.
#include "zarp/agent/oneshot/probe.h"
#include "once_fixture.h"

namespace zarp::agent::oneshot::testing {
namespace {

// The accepted rows differ from "ok" only in letter case and in the quotes, punctuation or line
// break around it. "okay" and "ok ok" must fail, so the match is on the whole reply once its
// wrapping is off, not on a prefix or a substring. An empty reply is no answer at all.
TEST(ProbeReply, OkCountsWithItsUsualWrapping) {
  struct Case {
    const char* reply;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"OK", true},
                                         {"ok.", true},
                                         {"。ok！", true},
                                         {"\"ok\"", true},
                                         {"`Ok`\n", true},
                                         {"okay", false},
                                         {"o k", false},
                                         {"", false},
                                         {"ok ok", false}}) {
    // The checks don't stop at the first mismatch, so the reply is printed to tell which row
    // failed.
    EXPECT_EQ(reply_is_ok(c.reply), c.ok) << c.reply;
  }
}

// The phrase may sit anywhere, in plain text or inside a JSON body, and in any letter case. It
// needs a mention of a model beside it, which is why a bare "not supported" is refused.
TEST(ProbeReply, ModelUnavailableErrorsAreRecognised) {
  struct Case {
    const char* error;
    bool unavailable;
  };
  for (const Case& c : std::vector<Case>{
           {"The model `gpt-9` does not exist or you do not have access to it.", true},
           {"{\"error\":{\"message\":\"Model gpt-9 is not supported when using Codex with a ChatGPT account.\"}}",
            true},
           {"{\"detail\":\"model_not_found\"}", true},
           {"This MODEL is NOT AVAILABLE", true},
           {"quota exceeded", false},
           {"not supported", false},  // says nothing about a model
       }) {
    EXPECT_EQ(error_is_model_unavailable(c.error), c.unavailable) << c.error;
  }
}

// The comparison is on the text, so a reordered member or a dropped empty "detail" fails it.
TEST(ProbeReply, ResultJsonKeepsItsMemberOrder) {
  EXPECT_EQ(probe_result_json({true, "success", "", "ok"}),
            R"({"ok":true,"kind":"success","detail":"","sample":"ok"})");
}

// A Codex stand-in: signed in, lists three models, and answers "ok" only
// when started with `good` as its model.
std::string codex_with_models(const std::string& good) {
  // login and debug exit inside the case, before the model is looked at. Any other call scans its
  // arguments one by one: with --model gpt-b the scan ends with model=gpt-b, and without the
  // option it stays gpt-a. `good` goes into the shell test unquoted, so it has to be one plain
  // word.
  return "case \"$1\" in\n"
         "  login) exit 0 ;;\n"
         "  debug) echo '{\"models\":[{\"slug\":\"gpt-a\",\"visibility\":\"list\"},"
         "{\"slug\":\"gpt-b\",\"visibility\":\"list\"},{\"slug\":\"gpt-c\",\"visibility\":\"list\"}]}'; exit 0 ;;\n"
         "esac\n"
         "model=gpt-a\n"
         "while [ $# -gt 0 ]; do [ \"$1\" = --model ] && model=$2; shift; done\n"
         "if [ \"$model\" = " +
         good +
         " ]; then\n"
         "  echo '{\"type\":\"item.completed\",\"item\":{\"id\":\"1\",\"type\":\"agent_message\",\"text\":\"ok\"}}'\n"
         "else\n"
         "  echo \"{\\\"type\\\":\\\"error\\\",\\\"message\\\":\\\"The model $model does not exist\\\"}\"; exit 1\n"
         "fi";
}

TEST_F(OnceWorld, ProbeReportsEachKindWithItsDetail) {
  EXPECT_EQ(probe_result_json(agent_probe_run(environment(), "nobody")),
            R"({"ok":false,"kind":"not_installed","detail":"没有这个 Agent","sample":""})");
  EXPECT_EQ(agent_probe_run(environment(), "claude").detail, "没有在登录 shell 的 PATH 里找到 claude");

  // Just the auth call fails. The echo would show up as a reply if the probe went on to ask the
  // model while signed out.
  agents.program("claude", "[ \"$1\" = auth ] && exit 1\necho never");
  ProbeResult signed_out = agent_probe_run(environment(), "claude");
  EXPECT_EQ(signed_out.kind, "auth_failed");
  EXPECT_EQ(signed_out.detail, "Claude Code 还没有登录");

  agents.program(
      "claude",
      "[ \"$1\" = auth ] && exit 0\n"
      "echo '{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"okay then\"}]}}'");
  ProbeResult unexpected = agent_probe_run(environment(), "claude");
  EXPECT_EQ(unexpected.kind, "error");
  EXPECT_EQ(unexpected.detail, "探测没有得到预期回复");
  // The sample keeps the unexpected reply, so a failed probe still shows what the agent said.
  EXPECT_EQ(unexpected.sample, "okay then");

  agents.program("claude",
                 "[ \"$1\" = auth ] && exit 0\n"
                 "echo '{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\" OK.\"}]}}'");
  // The reply " OK." comes back as "OK.": the sample loses the outer space but keeps the case and
  // full stop that the match ignores.
  EXPECT_EQ(probe_result_json(agent_probe_run(environment(), "claude")),
            R"({"ok":true,"kind":"success","detail":"","sample":"OK."})");
  // Checked last, so it covers the failed probes above as well as the successful one.
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(OnceWorld, CodexFallsBackToAnotherListedModel) {
  agents.program("codex", codex_with_models("gpt-c"));
  ProbeResult fell_back = agent_probe_run(environment(), "codex");
  EXPECT_TRUE(fell_back.ok);
  EXPECT_EQ(fell_back.kind, "success");
  EXPECT_EQ(fell_back.detail, "已自动使用 gpt-c 完成测试");
  EXPECT_EQ(fell_back.sample, "ok");
  // Only exec runs are kept, which leaves out the login and debug calls. A run naming neither
  // gpt-b nor gpt-c counts as "default", so asking gpt-a again by name would add a second
  // "default" and fail the comparison.
  std::vector<std::string> started;
  for (const std::string& line : agents.take_log())
    if (line.starts_with("codex exec"))
      started.push_back(line.find("--model gpt-b") != std::string::npos   ? "gpt-b"
                        : line.find("--model gpt-c") != std::string::npos ? "gpt-c"
                                                                          : "default");
  // The default model named in the error is not asked again.
  EXPECT_EQ(started, (std::vector<std::string>{"default", "gpt-b", "gpt-c"}));

  // An error that does not concern the model is not retried.
  agents.program("codex",
                 "[ \"$1\" = login ] && exit 0\n[ \"$1\" = debug ] && exit 1\n"
                 "echo '{\"type\":\"error\",\"message\":\"quota exceeded\"}'; exit 1");
  // The count below relies on the log holding nothing from before this probe.
  agents.take_log();
  ProbeResult failed = agent_probe_run(environment(), "codex");
  EXPECT_EQ(failed.kind, "error");
  EXPECT_EQ(failed.detail, "quota exceeded");
  // One run means the quota error ended the probe at the first answer.
  std::size_t runs = 0;
  for (const std::string& line : agents.take_log()) runs += line.starts_with("codex exec") ? 1 : 0;
  EXPECT_EQ(runs, 1u);
}

}  // namespace
}  // namespace zarp::agent::oneshot::testing
