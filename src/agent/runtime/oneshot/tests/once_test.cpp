// One-shot runs of stand-in agents in the real sandbox: what the agent says
// becomes the answer or the failure, stop and time limit kill the whole
// process group at once, and the run's private folder never outlives it.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "once_fixture.h"
#include "zarp/base/encoding.h"
#include "zarp/checkout/paths.h"

namespace zarp::agent::oneshot::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A Codex stand-in that reads its prompt and then runs `body`; `say TEXT`
// prints TEXT as one agent message.
std::string codex_body(const std::string& body) {
  // A call with "debug" as its first argument ends with status 3 before `read` can wait for input.
  // say numbers its messages m1, m2 and so on, and puts TEXT into the JSON unescaped, so TEXT must
  // hold no double quote or backslash.
  return "[ \"$1\" = debug ] && exit 3\n"
         "read -r prompt\n"
         "n=0\n"
         "say() { n=$((n+1)); printf '{\"type\":\"item.completed\",\"item\":{\"id\":\"m%s\",\"type\":"
         "\"agent_message\",\"text\":\"%s\"}}\\n' \"$n\" \"$1\"; }\n" +
         body;
}

// One script body with the answer expected from it; name appears in the trace when a check fails.
struct Case {
  const char* name;
  std::string body;
  OnceAnswer::Kind kind;
  std::string text;
};

TEST_F(OnceWorld, WhatTheAgentSaysBecomesTheAnswerOrTheFailure) {
  // One character above and exactly at the limit of 6000 that agent_once gets below. The longer
  // answer is refused as a whole, not cut.
  const std::string long_answer(6001, 'x');
  const std::string exact_answer(6000, 'y');
  const std::vector<Case> cases{
      {"an answer, trimmed", "say '  ok, done  '", OnceAnswer::Kind::text, "ok, done"},
      {"the prompt reached the agent", "say \"heard: $prompt\"", OnceAnswer::Kind::text, "heard: Summarise this"},
      {"only white space is no content", "say '   '", OnceAnswer::Kind::no_content, ""},
      {"6000 characters pass", "say " + exact_answer, OnceAnswer::Kind::text, exact_answer},
      {"6001 characters are no content", "say " + long_answer, OnceAnswer::Kind::no_content, ""},
      {"an error object on standard error", "echo '{\"error\":{\"message\":\"quota\"}}' >&2; exit 1",
       OnceAnswer::Kind::failure, "quota"},
      {"a silent failure", "exit 2", OnceAnswer::Kind::failure, "探测没有完成"},
      // Claude Code's way with an API error: the error as its text, status 1.
      {"a failed run's words are its failure when standard error is empty", "say 'API Error: 403 refused'; exit 1",
       OnceAnswer::Kind::failure, "API Error: 403 refused"},
      {"standard error wins over a failed run's words", "say partial; echo 'quota used up' >&2; exit 1",
       OnceAnswer::Kind::failure, "quota used up"},
      {"a clean end without an answer", "exit 0", OnceAnswer::Kind::failure, "探测没有完成"},
      {"the agent's own error line wins over its answer",
       "say partial; echo '{\"type\":\"turn.failed\",\"error\":{\"message\":\"context too long\"}}'; exit 1",
       OnceAnswer::Kind::failure, "context too long"},
  };
  const std::atomic<bool> stop{false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the codex script, so the cases share one world but not their behaviour.
    agents.program("codex", codex_body(c.body));
    OnceAnswer answer = agent_once(environment(), "codex", "Summarise this", stop, Json::object(), 30s, 6000);
    EXPECT_EQ(answer.kind, c.kind) << answer.text;
    EXPECT_EQ(answer.text, c.text);
    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  }
}

TEST_F(OnceWorld, TheTwoUsesReplaceTheirKindsWithTheirTexts) {
  const std::atomic<bool> stop{false};
  // The same blank answer must give two different texts, one from the summary use and one from the
  // answer use.
  agents.program("codex", codex_body("say '   '"));
  EXPECT_EQ(agent_once_summary(environment(), "codex", "p", stop, Json::object()).error(),
            "Agent 没有返回可用的对话摘要");
  EXPECT_EQ(agent_once_answer(environment(), "codex", "p", stop, Json::object()).error(), "Agent 没有返回可用的内容");
  // An unknown agent id and a known agent without a program are told apart by their messages.
  EXPECT_EQ(agent_once_answer(environment(), "nobody", "p", stop, Json::object()).error(), "没有这个 Agent");
  // Claude is not installed in this world.
  EXPECT_EQ(agent_once_answer(environment(), "claude", "p", stop, Json::object()).error(), "没有找到 claude");
  // The flag is already up before the run begins, and the stop text must win over the one for a
  // blank answer.
  std::atomic<bool> stopped{true};
  EXPECT_EQ(agent_once_answer(environment(), "codex", "p", stopped, Json::object()).error(), "已停止");
}

TEST_F(OnceWorld, StopAndTimeLimitKillTheWholeGroupAndRemoveTheFolder) {
  // The agent leaves a helper running in its group and hangs itself.
  agents.program("codex",
                 codex_body("sh -c 'sleep 300' oneshot-helper-marker &\nsh -c 'sleep 300' oneshot-agent-marker"));
  // These runs call agent_once_cli directly, since the test needs the raw outcome, where a timeout
  // has a kind of its own.
  const AgentDef& codex = *agent_def_find("codex");
  const fs::path program = agents.bin() / "codex";

  std::atomic<bool> stop{false};
  OnceRequest request;
  request.prompt = "hang";
  // Far longer than the stop needs, so that the time limit cannot be what ends the first run.
  request.limit = 120s;
  // Raises the flag from another thread after 1.5 seconds, while the call below blocks this one.
  std::thread stopper([&] {
    std::this_thread::sleep_for(1500ms);
    stop.store(true);
  });
  const auto started = std::chrono::steady_clock::now();
  OnceOutcome stopped = agent_once_cli(environment(), codex, program, request, stop);
  // The thread uses `stop` by reference and must be joined before either goes out of scope.
  stopper.join();
  EXPECT_EQ(stopped.kind, OnceOutcome::Kind::failure);
  EXPECT_EQ(stopped.text, "已停止");
  // Half the limit of 120 seconds and well below the 300 seconds of sleep: only the stop can have
  // ended the run this early.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  // The helper was started in the background, so killing the agent's own process alone would leave
  // it running.
  EXPECT_TRUE(processes_gone("oneshot-helper-marker"));
  EXPECT_TRUE(processes_gone("oneshot-agent-marker"));
  EXPECT_TRUE(leftovers().empty());

  // The second run uses the same script with a flag that nobody raises, which leaves only the
  // limit of 1 second to end it.
  std::atomic<bool> never{false};
  request.limit = 1s;
  OnceOutcome timed_out = agent_once_cli(environment(), codex, program, request, never);
  EXPECT_EQ(timed_out.kind, OnceOutcome::Kind::timeout);
  EXPECT_TRUE(processes_gone("oneshot-agent-marker"));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(OnceWorld, ClaudeGetsItsTurnAsAStreamJsonMessageWithTheImages) {
  // The stand-in answers with what it received, as one assistant message.
  agents.program("claude",
                 "read -r line\n"
                 "printf '%s' \"$line\" > \"$ZARP_ONESHOT_SEEN\"\n"
                 "echo '{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"seen\"}]}}'");
  // The script stores its input line here, since its spoken answer is just "seen" and shows
  // nothing of what it received.
  const fs::path seen = agents.root() / "seen.json";
  ::setenv("ZARP_ONESHOT_SEEN", seen.c_str(), 1);
  // The file is written from inside the sandbox: its folder must be visible there.
  OnceRequest request;
  request.prompt = "What is on the picture?";
  request.images = {{"image/png", base64_encode("png-bytes")}};
  std::atomic<bool> stop{false};
  // environment() is called after the variable is set, because it takes in the process environment
  // at the time of the call.
  OnceOutcome outcome =
      agent_once_cli(environment(), *agent_def_find("claude"), agents.bin() / "claude", request, stop);
  ::unsetenv("ZARP_ONESHOT_SEEN");
  // A failed run may have left no file, so the test ends here rather than go on to parse it.
  ASSERT_EQ(outcome.kind, OnceOutcome::Kind::answer) << outcome.text;
  EXPECT_EQ(outcome.text, "seen");
  std::ifstream in(seen);
  std::stringstream text;
  text << in.rdbuf();
  Result<Json> message = parse_json(text.str());
  ASSERT_TRUE(message.ok()) << text.str();
  const Json& content = (*message)["message"]["content"];
  // Two blocks are expected in a fixed order, the prompt first and then the one image.
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0]["text"], "What is on the picture?");
  EXPECT_EQ(content[1]["type"], "image");
  // The image data stays base64 inside the message, unlike for codex, which gets decoded files.
  EXPECT_EQ(content[1]["source"]["data"], base64_encode("png-bytes"));
}

TEST_F(OnceWorld, CodexImagesBecomeFilesNamedOnItsCommandLine) {
  // For each --image= argument the script says the file's base name and its contents, which proves
  // that the file can be read while the agent runs.
  agents.program("codex", codex_body("for a in \"$@\"; do case \"$a\" in --image=*) f=${a#--image=}; "
                                     "say \"$(basename \"$f\"):$(cat \"$f\")\";; esac; done"));
  OnceRequest request;
  request.prompt = "look";
  request.images = {{"image/jpeg", base64_encode("first")}, {"image/gif", base64_encode("second")}};
  std::atomic<bool> stop{false};
  std::vector<std::string> said;
  // Collects each message as it is sent, so that both images can be checked and not just the final
  // text.
  request.send_text = [&said](const std::string& text) { said.push_back(text); };
  OnceOutcome outcome = agent_once_cli(environment(), *agent_def_find("codex"), agents.bin() / "codex", request, stop);
  ASSERT_EQ(outcome.kind, OnceOutcome::Kind::answer) << outcome.text;
  // The names count from 0 and take their ending from the media type, so image/jpeg at index 0
  // becomes image-0.jpg. The contents are the decoded bytes.
  EXPECT_EQ(said, (std::vector<std::string>{"image-0.jpg:first", "image-1.gif:second"}));

  // Data that does not decode must fail the run with its own message, and again no folder may stay
  // behind.
  request.images = {{"image/png", "not base64!"}};
  outcome = agent_once_cli(environment(), *agent_def_find("codex"), agents.bin() / "codex", request, stop);
  EXPECT_EQ(outcome.text, "图片数据无效");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(OnceWorld, AProtocolAgentAnswersOverItsOwnProtocolInTheSandbox) {
  // The SDK-built protocol agent of the client's tests, as Qwen Code.
  const fs::path script = agents.root() / "acp-script.json";
  // The two chunks " o" and "k " join to " ok ", which is trimmed to the "ok" expected below. The
  // unnamed stream closes at the end of the statement, so the script is complete on disk before
  // the agent starts.
  std::ofstream(script)
      << R"({"prompt":[)"
      << R"({"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":" o"}}},)"
      << R"({"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"k "}}}]})";
  agents.program("qwen", "ZARP_ACP_SCRIPT='" + script.string() + "' exec /usr/bin/node '" +
                             zarp::checkout::source_path(ZARP_ACP_TEST_AGENT).string() + "' \"$@\"");
  const std::atomic<bool> stop{false};
  OnceAnswer answer = agent_once(environment(), "qwen", "Reply with only: ok", stop, Json::object(), 30s, 4000);
  EXPECT_EQ(answer.kind, OnceAnswer::Kind::text) << answer.text;
  EXPECT_EQ(answer.text, "ok");
  EXPECT_TRUE(leftovers().empty());

  // A protocol agent that ends without answering leaves its last words.
  std::ofstream(script, std::ios::trunc)
      << R"({"stderr":"{\"error\":{\"message\":\"no credits\"}}","prompt":[{"exit":3}]})";
  answer = agent_once(environment(), "qwen", "Reply with only: ok", stop, Json::object(), 30s, 4000);
  EXPECT_EQ(answer.kind, OnceAnswer::Kind::failure);
  EXPECT_EQ(answer.text, "no credits");
}

}  // namespace
}  // namespace zarp::agent::oneshot::testing
