// The real Claude Code, with the island's hooks installed in a temporary
// HOME, asks the island before a Bash call: its PermissionRequest hook holds
// the connection while the request is listed in the sessions' model, and the
// decision taken there is what the program does: "Allow" runs the tool and
// the run finishes, "Deny" with a note reaches the model as the tool's
// result, "Allow and remember" makes Claude Code write the suggested rule.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <thread>

#include "agents/hooks/agent_hooks.h"
#include "agents/hub/agent_hub.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/hub/hub_loop.h"
#include "agents/panel/row_texts.h"
#include "agents/requests/danger_guard.h"
#include "agents/services/agent_services.h"
#include "agents_test_support.h"
#include "fake_model_services.h"
#include "hub_client.h"
#include "real_agent_peer.h"
#include "recording_island.h"
#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {
namespace {

namespace fs = std::filesystem;
using agent::testing::FakeMessagesApi;
using agent::testing::ScriptedAnswer;
using agent::testing::ScriptedToolUse;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "real_claude_requests_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

bool spinUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

struct ClaudeRun {
  Result<ChildOutput> output = fail("not run");
  std::vector<std::string> modelRequests;
  std::optional<AgentPendingRequest> request;
};

class RealClaudeRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = missingPeer("claude")) GTEST_SKIP() << *missing;
    application();
    home = root.filePath("home");
    work = root.filePath("work");
    QDir().mkpath(home);
    QDir().mkpath(work);
    AgentHooks hooks(home);
    ASSERT_TRUE(hooks.writeHookScript().ok());
    ASSERT_TRUE(hooks.installHooks(hooks.hookFiles().front()).ok());
  }

  // One `claude -p` run whose model asks for `call`; `decide` answers the
  // request once the island lists it (the first request of a session that
  // `isOurs` accepts). The hub and the model are wired as the island wires
  // them: the danger guard, batches, the agent services.
  ClaudeRun run(const ScriptedToolUse& call,
                const std::function<void(AgentSessionsModel&, const AgentPendingRequest&)>& decide,
                const std::function<bool(const AgentPendingRequest&)>& isOurs = {}) {
    AgentHub hub(home, [](std::function<void()> task) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    });
    AgentSessionsModel model(home, island, nullptr);
    model.terminalProbe = [](const QString&) { return true; };
    AgentServices services(home, island, &model);
    model.routeHookEvent = [&](const QString& event, const std::optional<AgentSession>& before,
                               const AgentSession& after) { services.routeHookEvent(event, before, after); };
    hub.onEvent = [&](const Json& envelope) { model.handleHookEvent(envelope); };
    hub.onRequest = [&](const Json& envelope, ReplyChannelPtr channel) { model.handleAgentRequest(envelope, channel); };
    hub.onBatch = [&](bool begin) { begin ? model.beginEventBatch() : model.endEventBatch(); };
    hub.dangerGuard = dangerGuardReply;
    hub.start();
    EXPECT_TRUE(hub.listening());
    if (beforeRun) beforeRun(hub);
    auto ours = [&]() -> std::optional<AgentPendingRequest> {
      for (const AgentPendingRequest& request : model.requests())
        if (!isOurs || isOurs(request)) return request;
      return std::nullopt;
    };

    FakeMessagesApi api({call}, ScriptedAnswer{"All done.", 30, 8});
    const ChildSpec spec =
        claudeRun(home, work, api.base_url(), {"-p", "Please do it.", "--output-format", "stream-json", "--verbose"});

    ClaudeRun result;
    auto child = ChildProcess::start(spec);
    EXPECT_TRUE(child.ok()) << child.error();
    if (!child.ok()) return result;
    std::atomic<bool> ended{false};
    std::thread runner([&] {
      result.output = child->finish({std::chrono::steady_clock::now() + std::chrono::seconds(120)});
      ended = true;
    });
    // The program waits on the island: nothing ends before the decision.
    const bool asked = decide && spinUntil([&] { return ours().has_value() || ended; }, 60000);
    if (decide) {
      EXPECT_TRUE(asked && ours()) << "no request reached the island";
    }
    if (auto request = decide ? ours() : std::nullopt) {
      result.request = *request;
      EXPECT_FALSE(ended.load()) << "the run went on without an answer";
      decide(model, *result.request);
      EXPECT_FALSE(ours()) << "the answered request is still listed";
    }
    if (afterDecision) afterDecision(model);
    spinUntil([&] { return ended.load(); }, 130000);
    runner.join();
    if (afterRun) afterRun(model);
    for (const auto& request : api.model_requests()) result.modelRequests.push_back(request.body);
    hub.stop();
    return result;
  }

  QTemporaryDir root;
  QString home, work;
  RecordingIsland island;
  std::function<void(AgentHub&)> beforeRun;
  std::function<void(AgentSessionsModel&)> afterDecision, afterRun;
};

TEST_F(RealClaudeRequests, AllowLetsTheToolRunAndTheRunFinish) {
  const ClaudeRun result = run({"Bash", R"({"command":"touch made-by-claude.txt","description":"Make the file"})"},
                               [](AgentSessionsModel& model, const AgentPendingRequest& request) {
                                 EXPECT_EQ(request.tool, "Bash");
                                 EXPECT_EQ(request.source, "claude");
                                 EXPECT_EQ(request.input["command"], "touch made-by-claude.txt");
                                 model.approveAgentRequest(request, false);
                               });
  ASSERT_TRUE(result.output.ok()) << result.output.error();
  EXPECT_EQ(result.output->exit_code, 0) << result.output->err;
  EXPECT_TRUE(QFile::exists(work + "/made-by-claude.txt"));
  EXPECT_NE(result.output->out.find("All done."), std::string::npos);
}

TEST_F(RealClaudeRequests, DenyWithANoteReachesTheModelAsTheDenial) {
  const ClaudeRun result = run({"Bash", R"({"command":"touch denied.txt","description":"Make the file"})"},
                               [](AgentSessionsModel& model, const AgentPendingRequest& request) {
                                 model.denyAgentRequest(request, denyMessage("  Use the scratch/ folder instead.\n"));
                               });
  ASSERT_TRUE(result.output.ok()) << result.output.error();
  EXPECT_EQ(result.output->exit_code, 0) << result.output->err;
  EXPECT_FALSE(QFile::exists(work + "/denied.txt"));
  ASSERT_GE(result.modelRequests.size(), 2u);
  auto next = parse_json(result.modelRequests.back());
  ASSERT_TRUE(next.ok());
  const Json& last = (*next)["messages"].back();
  bool seen = false;
  for (const Json& block : last["content"])
    if (block.value("type", "") == "tool_result") {
      seen = true;
      EXPECT_EQ(block.value("is_error", false), true);
      EXPECT_NE(dump_json(block["content"]).find("Use the scratch/ folder instead."), std::string::npos)
          << dump_json(block);
    }
  EXPECT_TRUE(seen) << dump_json(last);
}

TEST_F(RealClaudeRequests, AllowAndRememberWritesTheSuggestedRule) {
  const ClaudeRun result = run({"Bash", R"({"command":"python3 -c \"print(41 + 1)\"","description":"Add"})"},
                               [](AgentSessionsModel& model, const AgentPendingRequest& request) {
                                 ASSERT_FALSE(request.suggestions.empty());
                                 EXPECT_EQ(request.suggestions.front()["destination"], "localSettings");
                                 model.approveAgentRequest(request, true);
                               });
  ASSERT_TRUE(result.output.ok()) << result.output.error();
  EXPECT_EQ(result.output->exit_code, 0) << result.output->err;
  QFile local(work + "/.claude/settings.local.json");
  ASSERT_TRUE(local.open(QIODevice::ReadOnly)) << "the rule was not written";
  auto settings = parse_json(local.readAll().toStdString());
  ASSERT_TRUE(settings.ok());
  // Claude Code writes the rule with its own escapes.
  EXPECT_EQ((*settings)["permissions"]["allow"], Json::array({R"rule(Bash(python3 -c "print\(41 + 1\)"))rule"}))
      << dump_json(*settings);
  // The tool ran: its output went back to the model.
  EXPECT_NE(result.modelRequests.back().find("42"), std::string::npos);
}

TEST_F(RealClaudeRequests, ADangerousCommandIsMarkedOnTheSessionItsRowAndWithItsSound) {
  QDir().mkpath(work + "/src");
  writeTextFile(work + "/src/keep.txt", "kept");
  std::optional<AgentSession> seen;
  QByteArray stored;
  afterRun = [&](AgentSessionsModel& model) {
    for (const auto& [id, session] : model.agents()) seen = session;
    model.flushPendingSave();
    QFile file(model.sessionsFile());
    if (file.open(QIODevice::ReadOnly)) stored = file.readAll();
  };
  // The guard's "ask" is a refusal for a run without a terminal: no request.
  const ClaudeRun result = run({"Bash", R"({"command":"rm -rf src","description":"Clean up"})"}, {});
  ASSERT_TRUE(result.output.ok()) << result.output.error();
  EXPECT_NE(result.output->out.find("Recursive delete: rm -rf src"), std::string::npos) << result.output->out;
  ASSERT_TRUE(seen.has_value());
  ASSERT_TRUE(seen->danger.has_value()) << "the guard's verdict never reached the session";
  EXPECT_TRUE(seen->danger->contains("rm -rf src")) << seen->danger->toStdString();
  bool tagged = false;
  for (const AgentTag& tag : rowTags(*seen, {}, true, AgentPalette{}, home))
    tagged = tagged || tag.text == "DANGER" || tag.text == QString::fromUtf8("危险");
  EXPECT_TRUE(tagged) << "the row carries no danger tag";
  EXPECT_EQ(std::count(island.sounds.begin(), island.sounds.end(), QString("danger/danger")), 1);
  EXPECT_TRUE(stored.contains("\"danger\"") && stored.contains("rm -rf src")) << "the sessions file lost the danger";
  EXPECT_TRUE(QFile::exists(work + "/src/keep.txt")) << "refused, yet the command ran";
}

// Another local process floods the socket with events of 500 sessions and
// holds many permission requests open (more than any cap), some of them for
// sessions it announced first so that their cards are listed; the real
// Claude Code's request still reaches the island and is answered there.
TEST_F(RealClaudeRequests, AFloodAndHeldConnectionsDoNotKeepTheRealAgentsRequestOut) {
  std::atomic<bool> flooding{true};
  std::atomic<int> floodEvents{0};
  std::vector<std::unique_ptr<HookClient>> held;
  std::thread flood;
  auto fake = [](int i) { return "fake-" + std::to_string(i); };
  beforeRun = [&](AgentHub& hub) {
    const QString socket = hub.socketPath();
    for (int i = 0; i < 40; ++i) {
      HookClient start(socket);
      start.send(R"({"source":"claude","payload":{"session_id":")" + fake(i % 10) +
                 R"(","hook_event_name":"SessionStart","cwd":"/work/x"}})");
    }
    for (size_t i = 0; i < kMaxHeldInAll * 3; ++i) {
      held.push_back(std::make_unique<HookClient>(socket));
      held.back()->send(R"({"source":"claude","mode":"wait","payload":{"session_id":")" + fake(int(i % 10)) +
                        R"(","hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"x"}}})");
    }
    flood = std::thread([&flooding, &floodEvents, socket] {
      for (int i = 0; flooding; ++i) {
        HookClient client(socket);
        client.send(R"({"source":"claude","payload":{"session_id":"flood-)" + std::to_string(i % 500) +
                    R"(","hook_event_name":"PreToolUse","tool_name":"Read","cwd":"/work/y"}})");
        ++floodEvents;
      }
    });
  };
  size_t listedAtMost = 0;
  afterDecision = [&](AgentSessionsModel& model) { listedAtMost = model.requests().size(); };
  const ClaudeRun result = run(
      {"Bash", R"({"command":"touch through-the-flood.txt","description":"Make the file"})"},
      [&](AgentSessionsModel& model, const AgentPendingRequest& request) {
        EXPECT_LE(model.requests().size(), kMaxHeldInAll + 1) << "the held connections piled up cards";
        model.approveAgentRequest(request, false);
      },
      [&](const AgentPendingRequest& request) { return !request.sessionId.startsWith("fake-"); });
  flooding = false;
  flood.join();
  ASSERT_TRUE(result.output.ok()) << result.output.error();
  EXPECT_EQ(result.output->exit_code, 0) << result.output->err;
  EXPECT_TRUE(QFile::exists(work + "/through-the-flood.txt"));
  EXPECT_GT(floodEvents.load(), 100) << "the flood never got going";
  EXPECT_LE(listedAtMost, kMaxHeldInAll);
}

}  // namespace
}  // namespace zarp::native_island
