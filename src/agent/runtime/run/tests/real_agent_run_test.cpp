// A whole agent run of the real Claude Code: started by the run start in the
// sandbox with the program's own `mcp-serve` as its tool server, against the
// fake Messages API, which reads the schedule, proposes a block and answers.
// The proposal comes back through the run's watcher, in "request" mode only
// after the user allowed it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "fake_model_services.h"
#include "once_fixture.h"
#include "zarp/agent/run/agent_run.h"

namespace zarp::agent::run {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using oneshot::testing::OnceWorld;

const fs::path kProgram = ZARP_PROGRAM;
const fs::path kPeerBin = fs::path(ZARP_AGENT_PEERS_DIR) / "node_modules" / ".bin";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class RealClaudeRun : public OnceWorld {
 protected:
  void SetUp() override {
    if (!fs::exists(kPeerBin / "claude")) GTEST_SKIP() << "Claude Code is not installed in " << kPeerBin.string();
    OnceWorld::SetUp();
    fs::create_directories(agents.root() / "claude-config");
    ::setenv("CLAUDE_CONFIG_DIR", (agents.root() / "claude-config").c_str(), 1);
    ::setenv("DISABLE_TELEMETRY", "1", 1);
    ::setenv("DISABLE_AUTOUPDATER", "1", 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
    ::unsetenv("ANTHROPIC_AUTH_TOKEN");
    // The real program on the agents' search path, after the stand-ins.
    agents.program("claude", "exec '" + (kPeerBin / "claude").string() + "' \"$@\"");
  }

  RunEnvironment environment() {
    RunEnvironment env;
    env.once = OnceWorld::environment();
    env.runs = &runs;
    env.emit = [this](AgentEvent event) {
      std::lock_guard guard(mutex);
      events.push_back(std::move(event));
      changed.notify_all();
    };
    env.own_program = []() -> Result<std::string> { return kProgram.string(); };
    return env;
  }

  StartRequest turn(const char* approval_mode) {
    StartRequest r;
    r.agent_id = "claude";
    r.message = "明早安排晨跑";
    r.schedule_json = read_file(fs::path(ZARP_MCP_FIXTURES) / "run_snapshot.json");
    r.mode = "agent";
    r.approval_mode = approval_mode;
    return r;
  }

  std::vector<std::string> kinds() {
    std::lock_guard guard(mutex);
    std::vector<std::string> out;
    for (const AgentEvent& e : events) out.push_back(parse_json(agent_event_json(e))->at("kind").get<std::string>());
    return out;
  }

  // The first approval question of the run, waited for.
  std::optional<ApprovalRequestEvent> asked() {
    std::unique_lock lock(mutex);
    std::optional<ApprovalRequestEvent> found;
    changed.wait_for(lock, 90s, [&] {
      for (const AgentEvent& e : events)
        if (const auto* a = std::get_if<ApprovalRequestEvent>(&e)) found = *a;
      return found.has_value();
    });
    return found;
  }

  static bool contains(const std::vector<std::string>& all, const char* kind) {
    return std::find(all.begin(), all.end(), kind) != all.end();
  }

  PendingPermissions pending;
  AgentRuns runs{pending, [] { return std::chrono::steady_clock::now(); }};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<AgentEvent> events;
};

const std::string kBlock =
    R"({"summary":"晨跑","blocks":[{"title":"晨跑","date":"2025-03-10","startMin":420,"endMin":450}]})";

TEST_F(RealClaudeRun, ReadsProposesAndAnswersThroughTheToolServer) {
  testing::FakeMessagesApi api(
      {{"mcp__zarpcalendar__read_schedule", "{}"}, {"mcp__zarpcalendar__propose_blocks", kBlock}},
      testing::ScriptedAnswer{"已提交晨跑建议。", 10, 5});
  ::setenv("ANTHROPIC_BASE_URL", api.base_url().c_str(), 1);
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);

  Result<std::string> run_id = agent_run_start(environment(), turn("auto"));
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_EQ(outcome->kind, "done") << outcome->message;
  EXPECT_EQ(outcome->reply, "已提交晨跑建议。");
  ASSERT_EQ(outcome->proposals.size(), 1u);
  EXPECT_EQ(outcome->proposals[0].summary, "晨跑");
  EXPECT_EQ(outcome->proposals[0].blocks.at(0).start_min, 420);
  EXPECT_TRUE(outcome->session_id.has_value());

  const std::vector<std::string> seen = kinds();
  for (const char* kind : {"session", "text", "toolCall", "toolResult", "proposal", "usage"})
    EXPECT_TRUE(contains(seen, kind)) << kind;
  EXPECT_EQ(seen.back(), "done");
  EXPECT_FALSE(run_wait(runs, *run_id).ok());
  for (int i = 0; i < 100 && !leftovers().empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(leftovers().empty());
  // Nothing started for this run lives on: the agent and its tool server
  // both name the run's folder on their command lines.
  EXPECT_FALSE(process_running("zarp-calendar-agent-" + *run_id));
}

TEST_F(RealClaudeRun, InRequestModeTheUserDecidesEachProposal) {
  struct Case {
    const char* answer;
    std::size_t proposals;
  };
  for (const Case& c : {Case{"allow", 1}, Case{"reject", 0}}) {
    SCOPED_TRACE(c.answer);
    {
      std::lock_guard guard(mutex);
      events.clear();
    }
    testing::FakeMessagesApi api({{"mcp__zarpcalendar__propose_blocks", kBlock}},
                                 testing::ScriptedAnswer{"好的。", 10, 5});
    ::setenv("ANTHROPIC_BASE_URL", api.base_url().c_str(), 1);
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);
    Result<std::string> run_id = agent_run_start(environment(), turn("request"));
    ASSERT_TRUE(run_id.ok()) << run_id.error();
    std::optional<ApprovalRequestEvent> question = asked();
    ASSERT_TRUE(question.has_value()) << "the user was never asked";
    EXPECT_EQ(question->run_id, *run_id);
    ASSERT_TRUE(pending.respond(*run_id, question->request_id, {c.answer}).ok());
    Result<RunOutput> outcome = run_wait(runs, *run_id);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->kind, "done") << outcome->message;
    EXPECT_EQ(outcome->proposals.size(), c.proposals);
  }
}

}  // namespace
}  // namespace zarp::agent::run
