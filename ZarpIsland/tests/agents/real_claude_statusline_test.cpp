// The real Claude Code, run in a terminal (its status line is drawn only
// there) in a temporary HOME whose status line the island took over from
// the user's own command: the hook script sends every status-line payload
// to the hook socket, the services take the session's cost, context and
// model from it, and the user's command still gets the payload.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include "agents/hooks/agent_hooks.h"
#include "agents/hub/agent_hub.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/services/agent_services.h"
#include "agents/usage/status_line.h"
#include "agents_test_support.h"
#include "fake_model_services.h"
#include "pty_terminal.h"
#include "real_agent_peer.h"
#include "recording_island.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {
namespace {

namespace fs = std::filesystem;

void writeText(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

TEST(RealClaudeStatusLine, TheTerminalsStatusLineReachesTheServicesAndTheUsersCommand) {
  if (auto missing = missingPeer("claude")) GTEST_SKIP() << *missing;
  static int argc = 1;
  static char name[] = "real_claude_statusline_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

  QTemporaryDir root;
  const QString home = root.filePath("home"), work = root.filePath("work"), mine = root.filePath("mine.json");
  QDir().mkpath(work);
  const QString realWork = QDir(work).canonicalPath();
  // A first run that needs no answers: onboarding done, the key and the
  // folder already trusted.
  writeText(
      home + "/.claude.json",
      QByteArray::fromStdString(dump_json(Json{
          {"hasCompletedOnboarding", true},
          {"theme", "dark"},
          {"customApiKeyResponses", {{"approved", {"sk-ant-test"}}, {"rejected", Json::array()}}},
          {"projects",
           {{realWork.toStdString(), {{"hasTrustDialogAccepted", true}, {"hasCompletedProjectOnboarding", true}}}}}})));
  writeText(
      home + "/.claude/settings.json",
      QByteArray::fromStdString(dump_json(Json{
          {"statusLine", {{"type", "command"}, {"command", "cat > '" + mine.toStdString() + "'; printf mine"}}}})));

  AgentHooks hooks(home);
  ASSERT_TRUE(hooks.writeHookScript().ok());
  ASSERT_TRUE(hooks.installHooks(hooks.hookFiles().front()).ok());
  const AgentStatusLine line(home);
  ASSERT_TRUE(line.install(true).ok());
  ASSERT_EQ(line.state().owner, StatusLineOwner::ours);

  RecordingIsland island;
  island.flags["agentUsage"] = true;
  AgentSessionsModel sessions(home, island, nullptr);
  sessions.terminalProbe = [](const QString&) { return true; };
  AgentServices services(home, island, &sessions);
  AgentHub hub(home, [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  });
  int statusLines = 0;
  hub.onEvent = [&](const Json& envelope) { sessions.handleHookEvent(envelope); };
  hub.onRequest = [&](const Json&, ReplyChannelPtr channel) { channel->reply(std::nullopt); };
  hub.onStatusLine = [&](const Json& envelope) {
    ++statusLines;
    services.handleStatusLine(envelope);
  };
  hub.start();
  ASSERT_TRUE(hub.listening());

  agent::testing::FakeMessagesApi api(agent::testing::ScriptedAnswer{"Hello there.", 10, 5});
  Terminal terminal("/usr/bin/env",
                    std::vector<std::string>{"-C", work.toStdString(), "HOME=" + home.toStdString(),
                                             "PATH=" + peerBin().string() + ":/usr/local/bin:/usr/bin:/bin",
                                             "TERM=xterm-256color", "ANTHROPIC_BASE_URL=" + api.base_url(),
                                             "ANTHROPIC_API_KEY=sk-ant-test", "DISABLE_TELEMETRY=1",
                                             "DISABLE_AUTOUPDATER=1", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
                                             (peerBin() / "claude").string(), "say hi"});
  ASSERT_GT(terminal.child, 0);
  QElapsedTimer clock;
  clock.start();
  char buffer[4096];
  auto costed = [&] {
    for (const auto& [id, session] : sessions.agents())
      if (session.costUSD && *session.costUSD > 0 && session.contextPercent) return true;  // after the answer
    return false;
  };
  // The user's command writes its copy of the payload as it reads it, and
  // again at every status line: a read may find it before it is whole, so
  // the first whole copy is kept.
  std::optional<Json> chainedPayload;
  auto chainedWhole = [&] {
    if (chainedPayload) return true;
    QFile file(mine);
    if (!file.open(QIODevice::ReadOnly)) return false;
    auto parsed = parse_json(file.readAll().toStdString());
    if (parsed.ok()) chainedPayload = *parsed;
    return chainedPayload.has_value();
  };
  while (!(costed() && chainedWhole()) && clock.elapsed() < 90000) {
    // Drain the terminal so the program never waits on its own output.
    fd_set read;
    FD_ZERO(&read);
    FD_SET(terminal.masterFd, &read);
    timeval wait{0, 20000};
    if (::select(terminal.masterFd + 1, &read, nullptr, nullptr, &wait) > 0)
      (void)::read(terminal.masterFd, buffer, sizeof buffer);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  hub.stop();
  ASSERT_TRUE(costed()) << "status lines: " << statusLines << ", sessions: " << sessions.agents().size();
  const AgentSession& session = sessions.agents().begin()->second;
  EXPECT_GT(*session.costUSD, 0);
  ASSERT_TRUE(session.model.has_value());
  EXPECT_FALSE(session.model->isEmpty());
  EXPECT_TRUE(session.contextPercent.has_value());
  EXPECT_EQ(services.book().costBase(session.id), session.costUSD);
  // The user's own status line still ran, with the same payload.
  ASSERT_TRUE(chainedPayload.has_value());
  EXPECT_EQ((*chainedPayload)["session_id"], session.id.toStdString());
}

}  // namespace
}  // namespace zarp::native_island
