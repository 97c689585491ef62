// The real Claude Code, interactive, in a pane of a tmux server of the
// test's own, with the island's hooks: while its permission request waits
// on the island, the person types a follow-up into the terminal. Claude
// Code only queues it (and may report it as a prompt); the request must
// stay listed and the session waiting, and the island's answer must still
// be what the program does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "agents/hooks/agent_hooks.h"
#include "agents/hub/agent_hub.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents_test_support.h"
#include "fake_model_services.h"
#include "real_agent_peer.h"
#include "recording_island.h"
#include "zarp/base/child_process.h"

namespace zarp::native_island {
namespace {

using agent::testing::FakeMessagesApi;
using agent::testing::ScriptedAnswer;

bool spinInteractive(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

// The test's own tmux server: its socket in the test's folder.
class Tmux {
 public:
  explicit Tmux(QString socket) : socket_(std::move(socket)) {}
  ~Tmux() { run({"kill-server"}); }
  std::string run(std::vector<std::string> args) const {
    ChildSpec spec;
    spec.program = "/usr/bin/tmux";
    spec.args = {"-S", socket_.toStdString()};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.input_from_null = true;
    auto child = ChildProcess::start(spec);
    if (!child.ok()) return {};
    auto output = child->finish({std::chrono::steady_clock::now() + std::chrono::seconds(20)});
    return output.ok() ? output->out : std::string();
  }
  std::string screen() const { return run({"capture-pane", "-p", "-t", "agent"}); }
  void type(const std::string& text) const {
    run({"send-keys", "-t", "agent", "-l", text});
    run({"send-keys", "-t", "agent", "Enter"});
  }

 private:
  QString socket_;
};

TEST(RealClaudeInteractive, AFollowUpTypedWhileARequestWaitsLeavesTheRequestUntilTheAgentIsPastIt) {
  if (auto missing = missingPeer("claude")) GTEST_SKIP() << *missing;
  static int argc = 1;
  static char name[] = "real_claude_interactive_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

  QTemporaryDir root;
  const QString home = root.filePath("home"), work = root.filePath("work");
  QDir().mkpath(home);
  QDir().mkpath(work);
  const QString realWork = QDir(work).canonicalPath();
  // A first run that needs no answers: onboarding done, the key and the
  // folder already trusted.
  writeTextFile(
      home + "/.claude.json",
      QByteArray::fromStdString(dump_json(Json{
          {"hasCompletedOnboarding", true},
          {"theme", "dark"},
          {"customApiKeyResponses", {{"approved", {"sk-ant-test"}}, {"rejected", Json::array()}}},
          {"projects",
           {{realWork.toStdString(), {{"hasTrustDialogAccepted", true}, {"hasCompletedProjectOnboarding", true}}}}}})));
  AgentHooks hooks(home);
  ASSERT_TRUE(hooks.writeHookScript().ok());
  ASSERT_TRUE(hooks.installHooks(hooks.hookFiles().front()).ok());

  RecordingIsland island;
  AgentSessionsModel model(home, island, nullptr);
  model.terminalProbe = [](const QString&) { return true; };
  AgentHub hub(home, [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  });
  std::vector<std::string> events;
  auto record = [&](const Json& envelope) {
    auto payload = envelope.find("payload");
    if (payload != envelope.end() && payload->is_object())
      events.push_back(payload->value("hook_event_name", std::string()));
  };
  hub.onEvent = [&](const Json& envelope) {
    record(envelope);
    model.handleHookEvent(envelope);
  };
  hub.onRequest = [&](const Json& envelope, ReplyChannelPtr channel) {
    record(envelope);
    model.handleAgentRequest(envelope, channel);
  };
  hub.onBatch = [&](bool begin) { begin ? model.beginEventBatch() : model.endEventBatch(); };
  hub.start();
  ASSERT_TRUE(hub.listening());

  FakeMessagesApi api({{"Bash", R"({"command":"touch after-the-follow-up.txt","description":"Make the file"})"}},
                      ScriptedAnswer{"All done.", 30, 8});
  Tmux tmux(root.filePath("tmux.sock"));
  tmux.run({"new-session",
            "-d",
            "-s",
            "agent",
            "-x",
            "160",
            "-y",
            "45",
            "-c",
            work.toStdString(),
            "/usr/bin/env",
            "HOME=" + home.toStdString(),
            "PATH=" + peerSearchPath(),
            "TERM=xterm-256color",
            "ANTHROPIC_BASE_URL=" + api.base_url(),
            "ANTHROPIC_API_KEY=sk-ant-test",
            "DISABLE_TELEMETRY=1",
            "DISABLE_AUTOUPDATER=1",
            "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
            (peerBin() / "claude").string(),
            "--permission-mode",
            "default"});
  // The prompt is ready once the program reported its session.
  ASSERT_TRUE(spinInteractive([&] { return !model.agents().empty(); }, 60000)) << tmux.screen();
  spinInteractive([] { return false; }, 1500);  // the input box takes keys a moment later
  tmux.type("Please make the file.");
  ASSERT_TRUE(spinInteractive([&] { return !model.requests().empty(); }, 60000)) << "no request reached the island:\n"
                                                                                 << tmux.screen();
  const AgentPendingRequest request = model.requests().front();
  EXPECT_EQ(request.tool, "Bash");

  const size_t before = events.size();
  tmux.type("And tell me when it is there.");
  // Whatever the program reports for the typed line arrives within seconds.
  // The pinned program reports the queued line as a prompt at once, while
  // its own dialog stays up: the case this test is about.
  EXPECT_TRUE(spinInteractive(
      [&] { return std::find(events.begin() + before, events.end(), "UserPromptSubmit") != events.end(); }, 15000))
      << tmux.screen();
  spinInteractive([] { return false; }, 1000);
  ASSERT_EQ(model.requests().size(), 1u) << "a queued follow-up settled the request:\n" << tmux.screen();
  EXPECT_EQ(model.requests().front().id, request.id);
  EXPECT_EQ(model.agents().at(request.sessionId).status, AgentStatus::waiting)
      << "the session no longer shows it waits";
  EXPECT_FALSE(QFile::exists(work + "/after-the-follow-up.txt")) << "the tool ran without an answer";

  model.approveAgentRequest(model.requests().front(), false);
  EXPECT_TRUE(spinInteractive([&] { return QFile::exists(work + "/after-the-follow-up.txt"); }, 60000))
      << "the island's answer did not reach the program:\n"
      << tmux.screen();
  // And the agent gets past it: its tool's result arrives as usual.
  EXPECT_TRUE(spinInteractive(
      [&] {
        for (size_t i = before; i < events.size(); ++i)
          if (events[i] == "PostToolUse") return true;
        return false;
      },
      30000));
  hub.stop();
}

}  // namespace
}  // namespace zarp::native_island
