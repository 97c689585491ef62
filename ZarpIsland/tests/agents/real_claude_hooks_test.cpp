// The real Claude Code with the island's hooks installed in a temporary
// HOME: a one-shot run against the local fake of the Messages API, with one
// tool call, delivers its own hook events through the hook script to the
// hook socket, and the reducer walks the session through its statuses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <thread>

#include "agents/hooks/agent_hooks.h"
#include "agents/hub/agent_hub.h"
#include "agents/sessions/reducer.h"
#include "agents/sessions/session_rules.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_title.h"
#include "agents_test_support.h"
#include "claude_peer.h"
#include "fake_model_services.h"
#include "hub_client.h"
#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {
namespace {

namespace fs = std::filesystem;
using agent::testing::FakeMessagesApi;
using agent::testing::ScriptedAnswer;
using agent::testing::ScriptedToolUse;

const fs::path kPeerBin = claudePeerBin();

TEST(RealClaudeHooks, ARunReportsItsSessionThroughTheHookScriptToTheSocket) {
  if (!fs::exists(kPeerBin / "claude")) GTEST_SKIP() << "the agent programs are not installed (scripts/bootstrap)";
  QTemporaryDir root;
  const QString home = root.filePath("home");
  const QString work = root.filePath("work");
  QDir().mkpath(home);
  QDir().mkpath(work);
  {
    QFile notes(work + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Buy oat milk.\n");
  }

  // The user's own hook stays where it was.
  QDir().mkpath(home + "/.claude");
  {
    QFile settings(home + "/.claude/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"true"}]}]},"theme":"dark"})");
  }
  AgentHooks hooks(home);
  ASSERT_TRUE(hooks.writeHookScript().ok());
  const AgentHookFile claude = hooks.hookFiles().front();
  const Status installed = hooks.installHooks(claude);
  ASSERT_TRUE(installed.ok()) << installed.error();
  ASSERT_TRUE(hooks.isFileCurrent(claude));

  MainQueue main;
  AgentHub hub(home, main.poster());
  AgentSessionMap sessions;
  std::vector<std::pair<QString, AgentStatus>> walk;
  std::vector<std::string> modes;
  hub.onEvent = [&](const Json& envelope) {
    modes.push_back(envelope.value("mode", ""));
    const QString id = QString::fromStdString(envelope["payload"].value("session_id", ""));
    std::optional<AgentSession> prior;
    if (auto found = sessions.find(id); found != sessions.end()) prior = found->second;
    if (auto next = reduceHookEvent(envelope, prior, QDateTime::currentDateTimeUtc())) {
      sessions[id] = *next;
      walk.emplace_back(QString::fromStdString(envelope["payload"].value("hook_event_name", "")), next->status);
    }
  };
  hub.onRequest = [&](const Json&, ReplyChannelPtr channel) { channel->reply(std::nullopt); };
  hub.start();
  ASSERT_TRUE(hub.listening());

  const std::string notesPath = (work + "/notes.txt").toStdString();
  FakeMessagesApi api({ScriptedToolUse{"Read", R"({"file_path":")" + notesPath + R"("})"}},
                      ScriptedAnswer{"Your note says to buy oat milk.", 30, 8});
  const ChildSpec spec = claudeRun(
      home, work, api.base_url(),
      {"-p", "What does notes.txt say?", "--name", "Oat milk notes", "--output-format", "stream-json", "--verbose"},
      {"TERM_PROGRAM=tmux"});

  auto child = ChildProcess::start(spec);
  ASSERT_TRUE(child.ok()) << child.error();
  std::atomic<bool> ended{false};
  Result<ChildOutput> output = fail("not run");
  std::thread runner([&] {
    output = child->finish({std::chrono::steady_clock::now() + std::chrono::seconds(120)});
    ended = true;
    main.poster()([] {});  // wakes the queue
  });
  main.runUntil([&] { return ended.load(); }, std::chrono::seconds(130));
  runner.join();
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0) << output->err;
  // Hooks still on their way after the program ended.
  {
    HookClient marker(hub.socketPath());
    marker.send(R"({"payload":{"session_id":"marker","hook_event_name":"SessionStart","cwd":"/tmp/x"}})");
    marker.closeSending();
  }
  ASSERT_TRUE(main.runUntil([&] { return sessions.count("marker") == 1; }));
  sessions.erase("marker");
  walk.pop_back();

  ASSERT_EQ(sessions.size(), 1u) << output->out;
  const AgentSession& session = sessions.begin()->second;
  EXPECT_EQ(session.source, "claude");
  EXPECT_EQ(session.cwd, QDir(work).canonicalPath());
  EXPECT_EQ(session.prompt, "What does notes.txt say?");
  EXPECT_EQ(session.firstPrompt, QString("What does notes.txt say?"));
  EXPECT_EQ(session.terminal, "tmux");
  EXPECT_EQ(session.lastMessage, QString("Your note says to buy oat milk."));
  ASSERT_TRUE(session.transcript.has_value());
  EXPECT_TRUE(QFile::exists(*session.transcript));

  // Its own transcript gives the title, the model and the last reply.
  EXPECT_EQ(readTranscriptTitle(*session.transcript), QString("Oat milk notes"));
  EXPECT_EQ(latestClaudeModel(*session.transcript), session.model.value_or("a model")) << output->out;
  const AgentTranscriptTail tail = readTranscriptTail(*session.transcript);
  EXPECT_EQ(tail.prompt, "What does notes.txt say?");
  EXPECT_EQ(tail.reply, "Your note says to buy oat milk.");
  ASSERT_EQ(tail.toolCalls.size(), 1);
  EXPECT_EQ(tail.toolCalls[0].name, "Read");
  EXPECT_TRUE(tail.toolCalls[0].done);
  EXPECT_TRUE(tail.at.has_value());
  ASSERT_TRUE(session.turnDurations.has_value());
  EXPECT_EQ(session.turnDurations->size(), 1);

  // The walk: started, a prompt, the tool, its result, the end of the turn
  // and of the session.
  std::vector<std::pair<QString, AgentStatus>> seen;
  for (const auto& step : walk)
    if (seen.empty() || seen.back().first != step.first) seen.push_back(step);
  const std::vector<std::pair<QString, AgentStatus>> expected{
      {"SessionStart", AgentStatus::ready},
      {"UserPromptSubmit", AgentStatus::working},
      {"PreToolUse", AgentStatus::runningTool},
      {"PostToolUse", AgentStatus::working},
      {"Stop", AgentStatus::ready},
      {"SessionEnd", AgentStatus::ended},
  };
  std::vector<std::pair<QString, AgentStatus>> important;
  for (const auto& step : seen)
    for (const auto& want : expected)
      if (step.first == want.first) important.push_back(step);
  EXPECT_EQ(important, expected);
  EXPECT_NE(std::find(modes.begin(), modes.end(), "guard"), modes.end()) << "the tool call went through the guard";

  // The user's own Stop hook and setting stayed.
  auto settings = readJSONObjectFile(claude.url);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ((*settings)["theme"], "dark");
  EXPECT_EQ((*settings)["hooks"]["Stop"][0]["hooks"][0]["command"], "true");
  EXPECT_TRUE(QFile::exists(claude.url + ".zarp-island.bak"));
}

}  // namespace
}  // namespace zarp::native_island
