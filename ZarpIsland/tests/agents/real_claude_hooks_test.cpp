// The real Claude Code with the island's hooks installed in a temporary
// HOME: a one-shot run against the local fake of the Messages API, with one
// tool call, delivers its own hook events through the hook script to the
// hook socket, and the reducer walks the session through its statuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include "agents/hooks/agent_hooks.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_title.h"
#include "fake_model_services.h"
#include "real_agent_peer.h"
#include "recording_island.h"

namespace zarp::native_island {
namespace {

using agent::testing::FakeMessagesApi;
using agent::testing::ScriptedAnswer;
using agent::testing::ScriptedToolUse;

TEST(RealClaudeHooks, ARunReportsItsSessionThroughTheHookScriptToTheSocket) {
  if (auto missing = missingPeer("claude")) GTEST_SKIP() << *missing;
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

  ReducingHub hub(home);
  ASSERT_TRUE(hub.hub.listening());

  const std::string notesPath = (work + "/notes.txt").toStdString();
  FakeMessagesApi api({ScriptedToolUse{"Read", R"({"file_path":")" + notesPath + R"("})"}},
                      ScriptedAnswer{"Your note says to buy oat milk.", 30, 8});
  const ChildSpec spec = claudeRun(
      home, work, api.base_url(),
      {"-p", "What does notes.txt say?", "--name", "Oat milk notes", "--output-format", "stream-json", "--verbose"},
      {"TERM_PROGRAM=tmux"});
  const Result<ChildOutput> output = hub.run(spec);
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0) << output->err;

  ASSERT_EQ(hub.sessions.size(), 1u) << output->out;
  const AgentSession& session = hub.sessions.begin()->second;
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

  // The walk of the turn with its tool call, among the other events Claude
  // Code reports.
  const StatusWalk expected = oneToolTurnWalk();
  StatusWalk important;
  for (const auto& step : hub.statusWalk())
    for (const auto& want : expected)
      if (step.first == want.first) important.push_back(step);
  EXPECT_EQ(important, expected);
  EXPECT_NE(std::find(hub.modes.begin(), hub.modes.end(), "guard"), hub.modes.end())
      << "the tool call went through the guard";

  // The user's own Stop hook and setting stayed.
  auto settings = readJSONObjectFile(claude.url);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ((*settings)["theme"], "dark");
  EXPECT_EQ((*settings)["hooks"]["Stop"][0]["hooks"][0]["command"], "true");
  EXPECT_TRUE(QFile::exists(claude.url + ".zarp-island.bak"));
}

// The integration switched on (hooks everywhere, the status line taken over
// from the user's command) and off again through the sessions' model, as
// the island's settings switch does: Claude Code's settings file is the
// user's again (their hook, their status line, their other keys), the hook
// script is gone, and a real run reports nothing to the socket.
TEST(RealClaudeHooks, SwitchedOffTheSettingsAreTheUsersAgainAndARunReportsNothing) {
  if (auto missing = missingPeer("claude")) GTEST_SKIP() << *missing;
  QTemporaryDir root;
  const QString home = root.filePath("home");
  const QString work = root.filePath("work");
  QDir().mkpath(work);
  const Json users = parse_json(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"true"}]}]},)"
                                R"("statusLine":{"type":"command","command":"echo mine"},"theme":"dark"})")
                         .value();
  writeTextFile(home + "/.claude/settings.json", QByteArray::fromStdString(dump_json(users)));

  RecordingIsland island;
  AgentSessionsModel model(home, island, nullptr);
  model.setAgentHooks(true);
  ASSERT_TRUE(model.hooksInstalled()) << model.hookError().toStdString();
  model.takeOverStatusLine(true);
  const AgentHooks hooks(home);
  const AgentHookFile claude = hooks.hookFiles().front();
  ASSERT_TRUE(hooks.isFileCurrent(claude));
  ASSERT_NE(readJSONObjectFile(claude.url).value()["statusLine"], users["statusLine"]);

  model.setAgentHooks(false);
  EXPECT_FALSE(model.hooksInstalled());
  EXPECT_TRUE(model.hookError().isEmpty()) << model.hookError().toStdString();
  // (The same members and values; the order of members inside objects is
  // the writer's.)
  const Json after = readJSONObjectFile(claude.url).value();
  EXPECT_TRUE(json_equal(after, users)) << dump_json(after);
  EXPECT_FALSE(QFile::exists(hooks.hookScriptPath()));

  ReducingHub hub(home);
  ASSERT_TRUE(hub.hub.listening());
  FakeMessagesApi api(ScriptedAnswer{"Hello.", 10, 2});
  const Result<ChildOutput> output = hub.run(claudeRun(home, work, api.base_url(), {"-p", "Say hello"}, {}));
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0) << output->err;
  EXPECT_TRUE(hub.envelopes.empty()) << hub.envelopes.size() << " envelopes after the switch-off";
}

}  // namespace
}  // namespace zarp::native_island
