// The "agent-state" report to the core: what each session's summary holds,
// which sessions it leaves out, and that a burst of changes makes one
// message, sent after the delay and carrying the latest state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "agents/hub/agent_state_report.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

TEST(AgentState, TheMessageSummarisesTheSessionsTheUserSees) {
  AgentSession working = sessionOf("w", AgentStatus::runningTool, at(0));
  working.cwd = "/home/u/src/parser";
  working.tool = QString(80, 'x');
  working.turnStarted = at(5);
  working.updated = at(10);
  working.model = "claude-sonnet";
  working.firstPrompt = "Fix the\nlexer";
  AgentSession ready = sessionOf("r", AgentStatus::ready, at(0));
  ready.cwd = "/home/u/src/notes";
  ready.host = "build-box";
  ready.turnStarted = at(1);  // not working: no turn start is reported
  AgentSession byFolder = sessionOf("f", AgentStatus::ready, at(0));
  byFolder.cwd = "/home/u/scratch/tmp";
  AgentSession flagged = sessionOf("h", AgentStatus::ready, at(0));
  flagged.hidden = true;
  const AgentSessionMap sessions{{"w", working}, {"r", ready}, {"f", byFolder}, {"h", flagged}};

  const Json message = agentStateMessage(sessions, "/home/u", "/home/u/scratch", "");
  EXPECT_EQ(message["action"], "agent-state");
  EXPECT_EQ(message["version"], 1);
  ASSERT_EQ(message["sessions"].size(), 2u);
  const Json& r = message["sessions"][0];
  const Json& w = message["sessions"][1];
  EXPECT_EQ(w["id"], "w");
  EXPECT_EQ(w["source"], "claude");
  EXPECT_EQ(w["status"], "runningTool");
  EXPECT_EQ(w["tool"].get<std::string>().size(), 60u);
  EXPECT_EQ(w["turnStartedAt"], static_cast<double>(at(5).toMSecsSinceEpoch()));
  EXPECT_EQ(w["startedAt"], static_cast<double>(at(0).toMSecsSinceEpoch()));
  EXPECT_EQ(w["model"], "claude-sonnet");
  EXPECT_EQ(w["firstPrompt"], "Fix the lexer");
  EXPECT_FALSE(w.contains("host"));
  EXPECT_EQ(r["id"], "r");
  EXPECT_EQ(r["host"], "build-box");
  EXPECT_FALSE(r.contains("turnStartedAt"));
  EXPECT_FALSE(r.contains("tool"));
  EXPECT_FALSE(r.contains("firstPrompt"));
}

TEST(AgentState, ABurstOfChangesSendsOneReportAfterTheDelay) {
  static int argc = 1;
  static char name[] = "agent_state_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  int sent = 0;
  QElapsedTimer clock;
  qint64 sentAt = -1;
  AgentStateReporter reporter([&] {
    ++sent;
    sentAt = clock.elapsed();
  });
  clock.start();
  qint64 lastChange = 0;
  for (int i = 0; i < 3; ++i) {
    lastChange = clock.elapsed();
    reporter.sessionsChanged();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(sent, 0);
  EXPECT_TRUE(reporter.pending());
  while (sent == 0 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(sent, 1);
  // Not before the delay after the last change (give or take the
  // milliseconds' rounding).
  EXPECT_GE(sentAt - lastChange, AgentStateReporter::kDelayMs - 2);
  EXPECT_FALSE(reporter.pending());
}

}  // namespace
}  // namespace zarp::native_island
