// Whole agent runs of the real Claude Code and the real Codex: started by the
// run start in the sandbox with the program's own `mcp-serve` as their tool
// server, against the fake Messages and Responses APIs, whose model reads the
// schedule, proposes a block and answers. The proposal comes back through the
// run's watcher, numbered 0, in "request" mode only after the user allowed
// it; when the run is over or stopped nothing of it is left, neither its
// folder nor its processes. The settings page's probe of the same programs
// takes the model's "ok" and reports any other reply.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "fake_model_services.h"
#include "once_fixture.h"
#include "zarp/agent/oneshot/once.h"
#include "zarp/agent/oneshot/probe.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/agent/run/agent_run.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

namespace zarp::agent::run {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using oneshot::testing::OnceWorld;

const fs::path kProgram = zarp::checkout::build_path(ZARP_PROGRAM);
const fs::path kPeerBin = zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR) / "node_modules" / ".bin";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string kind_of(const AgentEvent& event) {
  return std::visit([](const auto& e) { return std::string(std::decay_t<decltype(e)>::kKind); }, event);
}

std::string run_id_of(const AgentEvent& event) {
  return std::visit([](const auto& e) { return e.run_id; }, event);
}

// A one-pixel PNG: what a screen question sends, as the agents accept it.
constexpr const char* kPixel =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// Every file below `folder` (a few levels, small files, changed since
// `since`) that holds `text`.
std::vector<fs::path> files_holding(const fs::path& folder, const std::string& text, fs::file_time_type since) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it.depth() >= 5) it.disable_recursion_pending();
    std::error_code stat_error;
    if (!it->is_regular_file(stat_error) || it->file_size(stat_error) > 16 * 1024 * 1024) continue;
    if (it->last_write_time(stat_error) < since || stat_error) continue;
    if (read_file(it->path()).find(text) != std::string::npos) out.push_back(it->path());
  }
  return out;
}

// A screen question (a one-shot answer with a picture, as the float box
// asks it): afterwards nothing of it is anywhere, neither the agent's
// temporary files nor a kept session, in /tmp, the test's home and agent
// folders, or the runtime folder.
void expect_screen_question_leaves_nothing(const oneshot::OnceEnvironment& env, const char* agent_id,
                                           const fs::path& agent_root) {
  const std::string marker = "screen-question-" + std::to_string(::getpid()) + "-" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const fs::file_time_type since = fs::file_time_type::clock::now() - 2s;
  oneshot::OnceRequest request;
  request.prompt = "What does my screen show? " + marker;
  request.images = {{"image/png", kPixel}};
  request.limit = 120s;
  std::atomic<bool> stop{false};
  const oneshot::OnceOutcome outcome = oneshot::agent_once_request(env, agent_id, request, stop);
  ASSERT_EQ(outcome.kind, oneshot::OnceOutcome::Kind::answer) << outcome.text;
  EXPECT_EQ(outcome.text, "A calendar.");
  for (const fs::path& place : {fs::path("/tmp"), agent_root}) {
    EXPECT_EQ(files_holding(place, marker, since), std::vector<fs::path>{}) << place;
    EXPECT_EQ(files_holding(place, kPixel, since), std::vector<fs::path>{}) << place;
  }
}

// One real agent program on the agents' search path, after the stand-ins,
// with a run environment that records every event and, at the run's first
// tool call, the process groups of everything started for it.
class RealAgentRun : public OnceWorld {
 protected:
  void use_real(const char* program) {
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / program))
        << program << " in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    OnceWorld::SetUp();
    agents.program(program, "exec '" + (kPeerBin / program).string() + "' \"$@\"");
  }

  RunEnvironment environment() {
    RunEnvironment env;
    env.once = OnceWorld::environment();
    env.runs = &runs;
    env.emit = [this](AgentEvent event) {
      // While the agent is calling its tool, it and its tool server are
      // certainly running: every process that names the run's folder.
      std::set<pid_t> found;
      if (std::holds_alternative<ToolCallEvent>(event))
        found = process_groups("zarp-calendar-agent-" + run_id_of(event));
      std::lock_guard guard(mutex);
      groups.insert(found.begin(), found.end());
      events.push_back(std::move(event));
      changed.notify_all();
    };
    env.own_program = []() -> Result<std::string> { return kProgram.string(); };
    return env;
  }

  StartRequest turn(const char* agent_id, const char* approval_mode) {
    StartRequest r;
    r.agent_id = agent_id;
    r.message = "明早安排晨跑";
    r.schedule_json = read_file(zarp::checkout::source_path(ZARP_MCP_FIXTURES) / "run_snapshot.json");
    r.mode = "agent";
    r.approval_mode = approval_mode;
    return r;
  }

  std::vector<std::string> kinds() {
    std::lock_guard guard(mutex);
    std::vector<std::string> out;
    for (const AgentEvent& e : events) out.push_back(kind_of(e));
    return out;
  }

  template <typename Event>
  std::vector<Event> all_of() {
    std::lock_guard guard(mutex);
    std::vector<Event> out;
    for (const AgentEvent& e : events)
      if (const auto* found = std::get_if<Event>(&e)) out.push_back(*found);
    return out;
  }

  void forget_events() {
    std::lock_guard guard(mutex);
    events.clear();
    groups.clear();
  }

  // The run's first event of that kind, waited for.
  template <typename Event>
  std::optional<Event> first() {
    std::unique_lock lock(mutex);
    std::optional<Event> found;
    changed.wait_for(lock, 90s, [&] {
      for (const AgentEvent& e : events)
        if (const auto* a = std::get_if<Event>(&e)) found = *a;
      return found.has_value();
    });
    return found;
  }

  static bool contains(const std::vector<std::string>& all, const char* kind) {
    return std::find(all.begin(), all.end(), kind) != all.end();
  }

  // After the outcome: the run folder is gone and no process of the run's
  // groups, nor any naming its folder, is left.
  void expect_nothing_left(const std::string& run_id) {
    for (int i = 0; i < 100 && !leftovers().empty(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(leftovers().empty());
    std::set<pid_t> seen;
    {
      std::lock_guard guard(mutex);
      seen = groups;
    }
    EXPECT_FALSE(seen.empty()) << "no process of the run was seen while it called its tool";
    for (pid_t group : seen) EXPECT_TRUE(group_gone(group)) << "process group " << group;
    EXPECT_TRUE(processes_gone("zarp-calendar-agent-" + run_id));
  }

  PendingPermissions pending;
  AgentRuns runs{pending, [] { return std::chrono::steady_clock::now(); }};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<AgentEvent> events;
  std::set<pid_t> groups;
};

const std::string kBlock =
    R"({"summary":"晨跑","blocks":[{"title":"晨跑","date":"2025-03-10","startMin":420,"endMin":450}]})";

// What agent_wait hands the page: the run's one proposal, numbered 0.
void expect_one_proposal_numbered_zero(const RunOutput& outcome) {
  Result<Json> answer = parse_json(run_output_json(outcome));
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json& proposals = answer->at("proposals");
  ASSERT_EQ(proposals.size(), 1u) << answer->dump();
  EXPECT_EQ(proposals[0].at("sequence"), 0) << answer->dump();
  EXPECT_EQ(proposals[0].at("summary"), "晨跑");
}

// ---- Claude Code ------------------------------------------------------------

class RealClaudeRun : public RealAgentRun {
 protected:
  void SetUp() override {
    use_real("claude");
    if (IsSkipped()) return;
    fs::create_directories(agents.root() / "claude-config");
    ::setenv("CLAUDE_CONFIG_DIR", (agents.root() / "claude-config").c_str(), 1);
    ::setenv("DISABLE_TELEMETRY", "1", 1);
    ::setenv("DISABLE_AUTOUPDATER", "1", 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
    ::unsetenv("ANTHROPIC_AUTH_TOKEN");
  }

  void use_model(const testing::FakeMessagesApi& api) {
    ::setenv("ANTHROPIC_BASE_URL", api.base_url().c_str(), 1);
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);
  }
};

TEST_F(RealClaudeRun, ReadsProposesAndAnswersThroughTheToolServer) {
  testing::FakeMessagesApi api(
      {{"mcp__zarpcalendar__read_schedule", "{}"}, {"mcp__zarpcalendar__propose_blocks", kBlock}},
      testing::ScriptedAnswer{"已提交晨跑建议。", 10, 5});
  use_model(api);

  Result<std::string> run_id = agent_run_start(environment(), turn("claude", "auto"));
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_EQ(outcome->kind, "done") << outcome->message;
  EXPECT_EQ(outcome->reply, "已提交晨跑建议。");
  ASSERT_EQ(outcome->proposals.size(), 1u);
  EXPECT_EQ(outcome->proposals[0].summary, "晨跑");
  EXPECT_EQ(outcome->proposals[0].blocks.at(0).start_min, 420);
  EXPECT_TRUE(outcome->session_id.has_value());
  expect_one_proposal_numbered_zero(*outcome);

  const std::vector<std::string> seen = kinds();
  for (const char* kind : {"session", "text", "toolCall", "toolResult", "proposal", "usage"})
    EXPECT_TRUE(contains(seen, kind)) << kind;
  EXPECT_EQ(seen.back(), "done");
  EXPECT_FALSE(run_wait(runs, *run_id).ok());
  expect_nothing_left(*run_id);
}

TEST_F(RealClaudeRun, InRequestModeTheUserDecidesEachProposal) {
  struct Case {
    const char* answer;
    std::size_t proposals;
  };
  for (const Case& c : {Case{"allow", 1}, Case{"reject", 0}}) {
    SCOPED_TRACE(c.answer);
    forget_events();
    testing::FakeMessagesApi api({{"mcp__zarpcalendar__propose_blocks", kBlock}},
                                 testing::ScriptedAnswer{"好的。", 10, 5});
    use_model(api);
    Result<std::string> run_id = agent_run_start(environment(), turn("claude", "request"));
    ASSERT_TRUE(run_id.ok()) << run_id.error();
    std::optional<ApprovalRequestEvent> question = first<ApprovalRequestEvent>();
    ASSERT_TRUE(question.has_value()) << "the user was never asked";
    EXPECT_EQ(question->run_id, *run_id);
    ASSERT_TRUE(pending.respond(*run_id, question->request_id, {c.answer}).ok());
    Result<RunOutput> outcome = run_wait(runs, *run_id);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->kind, "done") << outcome->message;
    EXPECT_EQ(outcome->proposals.size(), c.proposals);
  }
}

// A stop while the tool server waits for the user ends the whole run: the
// program, its tool server and the run folder.
TEST_F(RealClaudeRun, AStopWhileTheUserIsAskedLeavesNoProcess) {
  testing::FakeMessagesApi api({{"mcp__zarpcalendar__propose_blocks", kBlock}},
                               testing::ScriptedAnswer{"好的。", 10, 5});
  use_model(api);
  Result<std::string> run_id = agent_run_start(environment(), turn("claude", "request"));
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  ASSERT_TRUE(first<ApprovalRequestEvent>().has_value()) << "the user was never asked";
  ASSERT_TRUE(run_registry_stop(runs, *run_id));
  Result<RunOutput> waited = run_wait(runs, *run_id);
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error(), agent::errors::kRunStopped);
  std::optional<ErrorEvent> ended = first<ErrorEvent>();
  ASSERT_TRUE(ended.has_value()) << "the run never ended";
  EXPECT_EQ(ended->message, errors::kStopped);
  expect_nothing_left(*run_id);
}

// The settings page's probe of the real program: the model's "ok" passes,
// anything else is reported with the start of the reply.
TEST_F(RealClaudeRun, TheProbeTakesOkAndReportsAnotherReply) {
  struct Case {
    const char* reply;
    const char* json;
  };
  for (const Case& c :
       {Case{"OK.", R"({"ok":true,"kind":"success","detail":"","sample":"OK."})"},
        Case{"I'd rather not.",
             R"({"ok":false,"kind":"error","detail":"探测没有得到预期回复","sample":"I'd rather not."})"}}) {
    SCOPED_TRACE(c.reply);
    testing::FakeMessagesApi api(testing::ScriptedAnswer{c.reply, 5, 2});
    use_model(api);
    EXPECT_EQ(oneshot::probe_result_json(oneshot::agent_probe_run(OnceWorld::environment(), "claude")), c.json);
    const auto requests = api.model_requests();
    bool asked = false;
    for (const auto& r : requests) asked = asked || r.body.find(oneshot::kProbePrompt) != std::string::npos;
    EXPECT_TRUE(asked) << "the probe's prompt never reached the model";
    EXPECT_TRUE(leftovers().empty());
  }
}

// ---- Codex ------------------------------------------------------------------

// Codex offers the tool server's tools as functions of one namespace per
// server and runs a call only when the model names both.
testing::ScriptedToolUse codex_tool(const char* tool, std::string input) {
  return {tool, std::move(input), "mcp__zarpcalendar"};
}

TEST_F(RealClaudeRun, AScreenQuestionLeavesNothingBehind) {
  testing::FakeMessagesApi api(testing::ScriptedAnswer{"A calendar.", 10, 4});
  use_model(api);
  expect_screen_question_leaves_nothing(OnceWorld::environment(), "claude", agents.root());
  EXPECT_FALSE(api.model_requests().empty());
  EXPECT_TRUE(leftovers().empty());
}

class RealCodexRun : public RealAgentRun {
 protected:
  void SetUp() override {
    use_real("codex");
    if (IsSkipped()) return;
    ::setenv("CODEX_DISABLE_UPDATE_CHECK", "1", 1);
    ::unsetenv("OPENAI_API_KEY");
  }

  // Codex's own configuration (in its home, which the sandbox leaves
  // visible) sends its model requests to the fake.
  void use_model(const testing::FakeResponsesApi& api) {
    const char* home = ::getenv("CODEX_HOME");
    ASSERT_NE(home, nullptr);
    std::ofstream(fs::path(home) / "config.toml", std::ios::trunc) << "model = \"gpt-fake\"\n"
                                                                   << "model_provider = \"fake\"\n\n"
                                                                   << "[model_providers.fake]\n"
                                                                   << "name = \"fake\"\n"
                                                                   << "base_url = \"" << api.base_url() << "\"\n"
                                                                   << "env_key = \"ZARP_FAKE_MODEL_KEY\"\n"
                                                                   << "wire_api = \"responses\"\n";
    ::setenv("ZARP_FAKE_MODEL_KEY", "sk-test", 1);
  }
};

TEST_F(RealCodexRun, AScreenQuestionLeavesNothingBehind) {
  testing::FakeResponsesApi api(testing::ScriptedAnswer{"A calendar.", 10, 4});
  use_model(api);
  expect_screen_question_leaves_nothing(OnceWorld::environment(), "codex", agents.root());
  EXPECT_FALSE(api.model_requests().empty());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RealCodexRun, ReadsProposesAndAnswersThroughTheToolServer) {
  testing::FakeResponsesApi api({codex_tool("read_schedule", "{}"), codex_tool("propose_blocks", kBlock)},
                                testing::ScriptedAnswer{"已提交晨跑建议。", 10, 5});
  use_model(api);

  Result<std::string> run_id = agent_run_start(environment(), turn("codex", "auto"));
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  Result<RunOutput> outcome = run_wait(runs, *run_id);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_EQ(outcome->kind, "done") << outcome->message;
  EXPECT_EQ(outcome->reply, "已提交晨跑建议。");
  ASSERT_EQ(outcome->proposals.size(), 1u);
  EXPECT_EQ(outcome->proposals[0].summary, "晨跑");
  EXPECT_EQ(outcome->proposals[0].blocks.at(0).start_min, 420);
  ASSERT_TRUE(outcome->session_id.has_value());
  expect_one_proposal_numbered_zero(*outcome);

  // Codex prints its answer as one message after the tool calls. The
  // proposal is the watcher's, read from the proposals file once the tool
  // server accepted it; Codex prints the start of that call on its own
  // stream in its own time (seen after the proposal on a busy machine), so
  // the proposal has no fixed place among Codex's events.
  std::vector<std::string> seen = kinds();
  const auto proposal = std::find(seen.begin(), seen.end(), "proposal");
  ASSERT_NE(proposal, seen.end());
  seen.erase(proposal);
  EXPECT_EQ(seen, (std::vector<std::string>{"session", "toolCall", "toolResult", "toolCall", "toolResult", "text",
                                            "usage", "done"}));
  EXPECT_EQ(all_of<SessionEvent>().at(0).session_id, *outcome->session_id);
  const auto calls = all_of<ToolCallEvent>();
  const auto results = all_of<ToolResultEvent>();
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(calls[1].name, "propose_blocks");
  EXPECT_EQ(parse_json(calls[1].input)->at("summary"), "晨跑");
  EXPECT_EQ(results[1].id, calls[1].id);
  EXPECT_NE(results[1].output.find(propose::kProposalAccepted), std::string::npos) << results[1].output;
  // Both calls of the turn count: one token each way for each tool request.
  const UsageEvent usage = all_of<UsageEvent>().at(0);
  EXPECT_EQ(usage.input, 12u);
  EXPECT_EQ(usage.output, 7u);

  // The tool server's answers went back to the model.
  const auto requests = api.model_requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::vector<std::string> returned = testing::responses_api_tool_outputs(requests.back());
  ASSERT_EQ(returned.size(), 2u);
  // The schedule as the tool server reads it from the run's snapshot.
  std::string schedule = read_file(zarp::checkout::source_path(ZARP_MCP_FIXTURES) / "read_schedule_expected.txt");
  while (!schedule.empty() && schedule.back() == '\n') schedule.pop_back();
  EXPECT_NE(returned[0].find(schedule), std::string::npos) << "read_schedule gave: " << returned[0];
  EXPECT_NE(returned[1].find(propose::kProposalAccepted), std::string::npos) << returned[1];

  EXPECT_FALSE(run_wait(runs, *run_id).ok());
  expect_nothing_left(*run_id);
}

TEST_F(RealCodexRun, InRequestModeTheUserDecidesEachProposal) {
  struct Case {
    const char* answer;
    std::size_t proposals;
    const char* told;  // what the model hears back from the tool server
  };
  for (const Case& c : {Case{"allow", 1, propose::kProposalAccepted}, Case{"reject", 0, propose::kToolNotApproved}}) {
    SCOPED_TRACE(c.answer);
    forget_events();
    testing::FakeResponsesApi api({codex_tool("propose_blocks", kBlock)}, testing::ScriptedAnswer{"好的。", 10, 5});
    use_model(api);
    Result<std::string> run_id = agent_run_start(environment(), turn("codex", "request"));
    ASSERT_TRUE(run_id.ok()) << run_id.error();
    std::optional<ApprovalRequestEvent> question = first<ApprovalRequestEvent>();
    ASSERT_TRUE(question.has_value()) << "the user was never asked";
    EXPECT_EQ(question->run_id, *run_id);
    EXPECT_EQ(question->tool_name, "mcp__zarpcalendar__propose_blocks");
    ASSERT_TRUE(pending.respond(*run_id, question->request_id, {c.answer}).ok());
    Result<RunOutput> outcome = run_wait(runs, *run_id);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->kind, "done") << outcome->message;
    EXPECT_EQ(outcome->proposals.size(), c.proposals);
    const auto requests = api.model_requests();
    ASSERT_FALSE(requests.empty());
    const std::vector<std::string> returned = testing::responses_api_tool_outputs(requests.back());
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_NE(returned[0].find(c.told), std::string::npos) << returned[0];
    expect_nothing_left(*run_id);
  }
}

// Codex starts its tool servers in process groups of their own, which a
// stop of the run does not signal. A tool server waiting for the user's
// answer when the run is stopped must still not outlive the run.
TEST_F(RealCodexRun, AStopWhileTheUserIsAskedLeavesNoToolServer) {
  testing::FakeResponsesApi api({codex_tool("propose_blocks", kBlock)}, testing::ScriptedAnswer{"好的。", 10, 5});
  use_model(api);
  Result<std::string> run_id = agent_run_start(environment(), turn("codex", "request"));
  ASSERT_TRUE(run_id.ok()) << run_id.error();
  ASSERT_TRUE(first<ApprovalRequestEvent>().has_value()) << "the user was never asked";
  const auto stopped_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_registry_stop(runs, *run_id));
  Result<RunOutput> waited = run_wait(runs, *run_id);
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error(), agent::errors::kRunStopped);
  std::optional<ErrorEvent> ended = first<ErrorEvent>();
  ASSERT_TRUE(ended.has_value()) << "the run never ended";
  EXPECT_EQ(ended->message, errors::kStopped);
  const std::string marker = "zarp-calendar-agent-" + *run_id;
  while (process_running(marker) && std::chrono::steady_clock::now() - stopped_at < 10s)
    std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(process_running(marker)) << "a process of the run outlived it by 10 s";
  expect_nothing_left(*run_id);
}

// The probe signs in the way the settings page checks it (`codex login
// status` reads an API key from Codex's own auth.json), then asks the model.
TEST_F(RealCodexRun, TheProbeTakesOkAndReportsAnotherReply) {
  const char* home = ::getenv("CODEX_HOME");
  ASSERT_NE(home, nullptr);
  struct Case {
    const char* reply;
    const char* json;
  };
  for (const Case& c :
       {Case{"ok", R"({"ok":true,"kind":"success","detail":"","sample":"ok"})"},
        Case{"I'd rather not.",
             R"({"ok":false,"kind":"error","detail":"探测没有得到预期回复","sample":"I'd rather not."})"}}) {
    SCOPED_TRACE(c.reply);
    testing::FakeResponsesApi api(testing::ScriptedAnswer{c.reply, 5, 2});
    use_model(api);
    std::ofstream(fs::path(home) / "auth.json", std::ios::trunc)
        << R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-test"})";
    EXPECT_EQ(oneshot::probe_result_json(oneshot::agent_probe_run(OnceWorld::environment(), "codex")), c.json);
    const auto requests = api.model_requests();
    ASSERT_FALSE(requests.empty()) << "the probe never reached the model";
    EXPECT_NE(requests.front().body.find(oneshot::kProbePrompt), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
  }

  // Without a sign-in the program is not started at all.
  std::filesystem::remove(fs::path(home) / "auth.json");
  testing::FakeResponsesApi unused(testing::ScriptedAnswer{"ok", 5, 2});
  use_model(unused);
  const oneshot::ProbeResult signed_out = oneshot::agent_probe_run(OnceWorld::environment(), "codex");
  EXPECT_EQ(signed_out.kind, "auth_failed");
  EXPECT_EQ(signed_out.detail, "Codex 还没有登录");
  EXPECT_TRUE(unused.model_requests().empty());
}

}  // namespace
}  // namespace zarp::agent::run
