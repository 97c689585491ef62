// Agent runs of stand-in Codex programs through the real start, sandbox,
// run thread, watchers and registry: the events in order, the outcome given
// to the wait once, stops, model fallback, and no run folder or process left.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "once_fixture.h"
#include "zarp/agent/run/agent_run.h"
#include "zarp/checkout/paths.h"

namespace zarp::agent::run {
namespace {

using namespace std::chrono_literals;
using oneshot::testing::OnceWorld;
namespace fs = std::filesystem;

// A Codex stand-in: lists two models, reads its prompt, then runs `body`
// with `say TEXT` printing one agent message.
std::string codex(const std::string& body) {
  return "if [ \"$1\" = debug ]; then echo '{\"models\":[{\"slug\":\"gpt-a\",\"visibility\":\"list\"},"
         "{\"slug\":\"gpt-b\",\"visibility\":\"list\"}]}'; exit 0; fi\n"
         "model=default\n"
         "for a in \"$@\"; do [ \"$prev\" = --model ] && model=$a; prev=$a; done\n"
         "read -r prompt\n"
         "n=0\n"
         "say() { n=$((n+1)); printf '{\"type\":\"item.completed\",\"item\":{\"id\":\"m%s\",\"type\":"
         "\"agent_message\",\"text\":\"%s\"}}\\n' \"$n\" \"$1\"; }\n"
         "echo '{\"type\":\"thread.started\",\"thread_id\":\"thread-1\"}'\n" +
         body;
}

class AgentRunWorld : public OnceWorld {
 protected:
  RunEnvironment environment() {
    RunEnvironment env;
    env.once = OnceWorld::environment();
    env.runs = &runs;
    env.emit = [this](AgentEvent event) {
      std::lock_guard guard(mutex);
      events.push_back(agent_event_json(event));
      changed.notify_all();
    };
    env.own_program = []() -> Result<std::string> { return std::string("/bin/true"); };
    return env;
  }

  StartRequest request(std::string message = "Plan my Friday") {
    StartRequest r;
    r.agent_id = "codex";
    r.message = std::move(message);
    r.schedule_json = R"({"days":["2026-12-18"]})";
    r.mode = "ask";
    return r;
  }

  // Waits until an event containing `text` has come.
  bool wait_for_event(const std::string& text) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] {
      for (const std::string& e : events)
        if (e.find(text) != std::string::npos) return true;
      return false;
    });
  }

  std::vector<std::string> kinds() {
    std::lock_guard guard(mutex);
    std::vector<std::string> out;
    for (const std::string& e : events) out.push_back(parse_json(e)->at("kind").get<std::string>());
    return out;
  }

  // The run thread removes its folder right after publishing the outcome.
  bool folders_gone() {
    for (int i = 0; i < 100 && !leftovers().empty(); ++i) std::this_thread::sleep_for(50ms);
    return leftovers().empty();
  }

  std::string last_event() {
    std::lock_guard guard(mutex);
    return events.empty() ? std::string() : events.back();
  }

  PendingPermissions pending;
  AgentRuns runs{pending, [] { return std::chrono::steady_clock::now(); }};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
};

TEST_F(AgentRunWorld, ARunStreamsItsEventsAndEndsWithItsOutcomeOnce) {
  agents.program("codex",
                 codex("say \"$(tr -d '\\\"' < snapshot.json)\"\n"
                       "echo '{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":7,\"output_tokens\":3}}'"));
  Result<std::string> run_id = agent_run_start(environment(), request());
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->kind, "done");
  // The agent works in its run folder and finds the schedule there, as sent.
  EXPECT_EQ(outcome->reply, "{days:[2026-12-18]}");
  EXPECT_EQ(outcome->session_id, "thread-1");
  EXPECT_EQ(kinds(), (std::vector<std::string>{"session", "text", "usage", "done"}));
  EXPECT_EQ(run_output_json(*outcome),
            R"({"kind":"done","message":"","sessionId":"thread-1","reply":"{days:[2026-12-18]}","proposals":[]})");
  // Given once; the folder and the socket are gone.
  EXPECT_FALSE(run_wait(runs, *run_id).ok());
  EXPECT_TRUE(folders_gone());
}

// A screen question's picture, or whatever else an agent keeps for a moment:
// its temporary folder (TMPDIR and the agents' own temp variables) is in the
// run's private folder and goes with it, with everything left in it.
TEST_F(AgentRunWorld, TheAgentsTemporaryFilesAreTheRunsAndGoWithIt) {
  agents.program("codex",
                 codex("printf jpeg > \"$TMPDIR/screen.jpg\"\n"
                       "mkdir -p \"$TMPDIR/claude/tasks\" && printf x > \"$TMPDIR/claude/tasks/out\"\n"
                       "say \"$TMPDIR|$TMP|$TEMP|$TEMPDIR|$CLAUDE_CODE_TMPDIR|$(cat \"$TMPDIR/screen.jpg\")\""));
  Result<std::string> run_id = agent_run_start(environment(), request());
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_EQ(outcome->kind, "done") << run_output_json(*outcome);
  const std::string& reply = outcome->reply;
  const std::string temp = reply.substr(0, reply.find('|'));
  EXPECT_EQ(reply, temp + "|" + temp + "|" + temp + "|" + temp + "|" + temp + "|jpeg");
  const fs::path folder(temp);
  EXPECT_EQ(folder.filename(), "tmp");
  EXPECT_EQ(folder.parent_path().parent_path(), runtime) << "inside the run's own folder";
  EXPECT_TRUE(folders_gone());
  EXPECT_FALSE(fs::exists(folder / "screen.jpg"));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(AgentRunWorld, AFailedExitEndsTheRunWithTheAgentsWordsOrItsCode) {
  agents.program("codex", codex("exit 2"));
  Result<std::string> run_id = agent_run_start(environment(), request());
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->kind, "error");
  EXPECT_EQ(outcome->message, "Agent 退出 2");
  EXPECT_EQ(last_event(), R"({"kind":"error","runId":")" + *run_id + R"(","message":"Agent 退出 2"})");

  agents.program("codex", codex("echo '{\"error\":{\"message\":\"quota\"}}' >&2; exit 1"));
  outcome = run_wait(runs, *agent_run_start(environment(), request()));
  EXPECT_EQ(outcome->message, "quota");
  EXPECT_TRUE(folders_gone());
}

TEST_F(AgentRunWorld, AStoppedRunEndsAtOnceWithItsWholeGroup) {
  agents.program("codex",
                 codex("say working\nsh -c 'sleep 300' run-helper-marker &\nsh -c 'sleep 300' run-agent-marker"));
  Result<std::string> run_id = agent_run_start(environment(), request());
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  ASSERT_TRUE(wait_for_event("working"));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(runs.stop(*run_id));
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "已停止");
  // The run thread publishes its own end meanwhile.
  ASSERT_TRUE(wait_for_event(R"("message":"已停止")"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_TRUE(processes_gone("run-helper-marker"));
  EXPECT_TRUE(processes_gone("run-agent-marker"));
  EXPECT_TRUE(folders_gone());
}

// An agent that prints a line without end, or a reply without end, is cut
// off at the bound and its run ends as broken output; the agent is stopped.
TEST_F(AgentRunWorld, AnEndlessLineOrReplyEndsTheRunAsBrokenOutput) {
  const std::pair<const char*, std::string> cases[] = {
      {"a line of 64 MiB and two bytes", "head -c 67108866 /dev/zero | tr '\\0' x\n"},
      {"65 replies of 1 MiB",
       "t=$(head -c 1048576 /dev/zero | tr '\\0' y)\n"
       "i=0; while [ $i -lt 65 ]; do say \"$t\"; i=$((i+1)); done\n"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    agents.program("codex", codex(body + "sh -c 'sleep 30' endless-output-marker"));
    Result<std::string> run_id = agent_run_start(environment(), request());
    ASSERT_TRUE(run_id.ok()) << run_id.error();
    Result<RunOutput> outcome = run_wait(runs, *run_id);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->kind, "error");
    EXPECT_EQ(outcome->message, "Agent 输出中断");
    EXPECT_TRUE(processes_gone("endless-output-marker"));
    EXPECT_TRUE(folders_gone());
  }
}

TEST_F(AgentRunWorld, CodexFallsBackToTheNextModelOnlyWhileItSaidNothing) {
  agents.program("codex", codex("if [ \"$model\" = gpt-b ]; then say \"answered by $model\"; exit 0; fi\n"
                                "echo \"{\\\"type\\\":\\\"error\\\",\\\"message\\\":\\\"The model $model does not "
                                "exist\\\"}\"; exit 1"));
  StartRequest turn = request();
  turn.model = "gpt-a";
  Result<std::string> run_id = agent_run_start(environment(), turn);
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->reply, "answered by gpt-b");
  EXPECT_EQ(kinds(), (std::vector<std::string>{"session", "modelChanged", "text", "done"}));
  EXPECT_TRUE(wait_for_event(R"("kind":"modelChanged","runId":")" + *run_id +
                             R"(","model":"gpt-b","options":{"model":"gpt-b"}})"));

  // Once the agent has said something, the same error ends the run.
  events.clear();
  agents.program("codex", codex("say 'let me see'\n"
                                "echo '{\"type\":\"error\",\"message\":\"The model gpt-a does not exist\"}'; exit 1"));
  outcome = run_wait(runs, *agent_run_start(environment(), turn));
  EXPECT_EQ(outcome->kind, "error");
  EXPECT_EQ(outcome->message, "The model gpt-a does not exist");
  EXPECT_EQ(kinds(), (std::vector<std::string>{"session", "text", "error"}));
  EXPECT_TRUE(folders_gone());
}

TEST_F(AgentRunWorld, RecordedProposalsAreCheckedNumberedAndHandedOn) {
  // The stand-in records proposals the way the tool server does, one line each.
  const std::string line =
      R"({"summary":"晨跑","blocks":[{"title":"晨跑","date":"2026-12-18","startMin":420,"endMin":480,)"
      R"("category":"life"}],"updates":[],"deletes":[]})";
  agents.program("codex", codex("echo '" + line + "' >> proposals.jsonl\nsleep 0.5\nsay 'Proposed a run.'"));
  StartRequest turn = request();
  turn.mode = "agent";
  turn.schedule_json = R"({"timeZone":"Asia/Shanghai","items":[]})";
  Result<std::string> run_id = agent_run_start(environment(), turn);
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok());
  ASSERT_EQ(outcome->kind, "done") << outcome->message;
  ASSERT_EQ(outcome->proposals.size(), 1u);
  EXPECT_EQ(outcome->proposals[0].sequence, 0);
  EXPECT_EQ(outcome->proposals[0].blocks.at(0).start_min, 420);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"session", "proposal", "text", "done"}));

  // A line the checks refuse ends the run with their text.
  events.clear();
  agents.program("codex", codex(R"(echo '{"summary":"x","blocks":[{"title":"x","date":"2026-12-18","startMin":900,)"
                                R"("endMin":960,"category":"work"}]}' >> proposals.jsonl)"
                                "\nsleep 30\nsay late"));
  outcome = run_wait(runs, *agent_run_start(environment(), turn));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->kind, "error");
  EXPECT_EQ(outcome->message, "第 1 个日程：category 只能是 focus、meeting、life、admin");
  EXPECT_EQ(kinds().back(), "error");
  EXPECT_TRUE(folders_gone());
}

// The SDK-built protocol agent of the client's tests as Qwen Code, scripted
// by `script`, logging what it receives to acp-log.jsonl.
void install_protocol_agent(agent::testing::StandInFolder& agents, const std::string& script) {
  std::ofstream(agents.root() / "acp-script.json", std::ios::trunc) << script;
  agents.program("qwen", "ZARP_ACP_SCRIPT='" + (agents.root() / "acp-script.json").string() + "' ZARP_ACP_LOG='" +
                             (agents.root() / "acp-log.jsonl").string() + "' exec /usr/bin/node '" +
                             zarp::checkout::source_path(ZARP_ACP_TEST_AGENT).string() + "' \"$@\"");
}

std::size_t received(agent::testing::StandInFolder& agents, const std::string& method) {
  std::ifstream in(agents.root() / "acp-log.jsonl");
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) count += line.find("\"" + method + "\"") != std::string::npos ? 1 : 0;
  return count;
}

TEST_F(AgentRunWorld, AProtocolAgentsTurnRunsThroughTheClient) {
  install_protocol_agent(
      agents, R"({"prompt":[)"
              R"({"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"Planned."}}}]})");
  StartRequest turn = request();
  turn.agent_id = "qwen";
  Result<std::string> run_id = agent_run_start(environment(), turn);
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->kind, "done") << outcome->message;
  EXPECT_EQ(outcome->reply, "Planned.");
  ASSERT_TRUE(outcome->session_id.has_value());
  std::vector<std::string> seen = kinds();
  EXPECT_EQ(seen.back(), "done");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "text"), seen.end());
  EXPECT_TRUE(folders_gone());
}

TEST_F(AgentRunWorld, ADroppedConnectionIsRestartedTwiceThenReported) {
  install_protocol_agent(agents, R"({"prompt":[{"error":{"message":"socket connection was closed unexpectedly"}}]})");
  StartRequest turn = request();
  turn.agent_id = "qwen";
  const auto started = std::chrono::steady_clock::now();
  Result<RunOutput> outcome = run_wait(runs, *agent_run_start(environment(), turn));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->kind, "error");
  EXPECT_EQ(outcome->message, "Cursor 与模型服务的连接中断，请重试。");
  EXPECT_EQ(received(agents, "session/prompt"), 3u);
  // Half a second before the first restart, a second before the second.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"session", "error"}));
  // The restarts resume the session the first attempt opened.
  EXPECT_EQ(received(agents, "session/load"), 2u);
}

TEST_F(AgentRunWorld, RefusedTurnsLeaveNothingBehind) {
  StartRequest turn = request();
  turn.agent_id = "nobody";
  EXPECT_EQ(agent_run_start(environment(), turn).error(), "没有这个 Agent");
  turn = request("   ");
  EXPECT_EQ(agent_run_start(environment(), turn).error(), "没有要发送的内容");
  turn = request();
  turn.agent_id = "claude";
  EXPECT_EQ(agent_run_start(environment(), turn).error(), "没有找到 claude");
  EXPECT_TRUE(folders_gone());
}

}  // namespace
}  // namespace zarp::agent::run
