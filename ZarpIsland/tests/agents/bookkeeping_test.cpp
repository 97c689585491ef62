// The rules around sessions: turns, hide rules, manual and frozen orders,
// drag offsets, the liveness sweep with its terminal probe on real
// pseudo-terminals, and the sessions file.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include "agents/sessions/session_file.h"
#include "agents/sessions/session_json.h"
#include "agents/sessions/session_rules.h"
#include "agents/sessions/tty_probe.h"
#include "agents_test_support.h"
#include "pty_terminal.h"

namespace zarp::native_island {
namespace {

TEST(FinishTurn, KeepsTheNewestEightAndClosesOpenSubagents) {
  AgentSession s = sessionOf("s", AgentStatus::working, at(0));
  s.turnDurations = QList<double>{1, 2, 3, 4, 5, 6, 7, 8};
  s.turnStarted = at(100);
  s.subagents = QList<AgentSubagent>{{"done", "agent", at(1), at(5), "", "", ""},
                                     {"open", "agent", at(2), std::nullopt, "", "", ""}};
  finishTurn(s, at(112.5));
  EXPECT_EQ(*s.turnDurations, (QList<double>{2, 3, 4, 5, 6, 7, 8, 12.5}));
  EXPECT_FALSE(s.turnStarted);
  EXPECT_EQ((*s.subagents)[0].ended, at(5));
  EXPECT_EQ((*s.subagents)[1].ended, at(112.5));

  AgentSession idle = sessionOf("i", AgentStatus::ready, at(0));
  finishTurn(idle, at(1));
  EXPECT_FALSE(idle.turnDurations);
  EXPECT_FALSE(idle.subagents);
}

TEST(HiddenByRules, FoldersAnywherePromptsAtTheStartAfterMarkup) {
  AgentSession s = sessionOf("s", AgentStatus::ready, at(0));
  s.cwd = "/home/u/work/secret/app";
  s.firstPrompt = "<command-name>/x</command-name>  deploy the thing";
  struct Case {
    const char* folders;
    const char* prompts;
    bool hidden;
  } cases[] = {
      {"", "", false},          {"   secret/a  \n", "", true}, {"/elsewhere", "", false},
      {"", "  deploy\n", true}, {"", "the thing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folders) + "|" + c.prompts);
    EXPECT_EQ(isHiddenByRules(s, c.folders, c.prompts), c.hidden);
  }
  s.hidden = true;
  EXPECT_TRUE(isHiddenByRules(s, "", ""));
}

QStringList idsOf(const QList<AgentSession>& sessions) {
  QStringList ids;
  for (const auto& s : sessions) ids.append(s.id);
  return ids;
}

TEST(ManualOrder, NewSessionsFirstThenTheUsersOrder) {
  const QList<AgentSession> incoming{sessionOf("A", AgentStatus::ready, at(0)),
                                     sessionOf("B", AgentStatus::ready, at(0)),
                                     sessionOf("C", AgentStatus::ready, at(0))};
  EXPECT_EQ(idsOf(sortIdsByManualOrder(incoming, {"B", "A", "B"})), (QStringList{"C", "B", "A"}));
  EXPECT_EQ(idsOf(sortIdsByManualOrder(incoming, {})), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(idsOf(sortSessionsByManualOrder(incoming, QStringList{"B", "X", "A"})), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(idsOf(sortSessionsByManualOrder(incoming, std::nullopt)), (QStringList{"A", "B", "C"}));
  const QStringList rows{"a", "b"};
  const QHash<QString, double> heights{{"a", 40}, {"b", 60}};
  EXPECT_EQ(rowMidpoint(0, rows, heights, 6), 20);
  EXPECT_EQ(rowMidpoint(1, rows, heights, 6), 6 + 40 + 30);
}

TEST(TerminalProbe, TellsAnAgentFromAShellOnARealTerminal) {
  {
    Terminal agent("sleep", "30");
    ASSERT_GT(agent.child, 0);
    waitForName(agent.child, "sleep");
    EXPECT_TRUE(terminalHasNonShellProcess(agent.path));
  }
  {
    Terminal shell("sh", "-i");
    ASSERT_GT(shell.child, 0);
    waitForName(shell.child, "sh");
    EXPECT_FALSE(terminalHasNonShellProcess(shell.path));
  }
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  EXPECT_FALSE(terminalHasNonShellProcess(name)) << "nobody has it as controlling terminal";
  ::close(master);
  ::close(slave);
  EXPECT_FALSE(terminalHasNonShellProcess("/dev/pts/does-not-exist"));
}

TEST(Sweep, IdlesAfterMoreThan600QuietSecondsAndEndsWhenOnlyShellsRemain) {
  AgentSessionMap map;
  auto add = [&](QString id, AgentStatus status, double updated, std::optional<QString> host, QString tty) {
    AgentSession s = sessionOf(id, status, at(0));
    s.updated = at(updated);
    s.host = host;
    s.tty = tty;
    s.tool = "Bash";
    map[id] = s;
  };
  add("remote-600", AgentStatus::working, 400, QString("box"), "");
  add("remote-601", AgentStatus::working, 399, QString("box"), "");
  add("local-ready-alive", AgentStatus::ready, 0, std::nullopt, "/dev/pts/alive");
  add("local-ready-no-tty", AgentStatus::ready, 0, std::nullopt, "");
  add("local-gone", AgentStatus::working, 990, std::nullopt, "/dev/pts/gone");
  add("waiting", AgentStatus::waiting, 0, QString("box"), "");
  add("ended", AgentStatus::ended, 0, std::nullopt, "/dev/pts/gone");
  AgentSession background = sessionOf("codex-bg", AgentStatus::working, at(999));
  background.source = "codex";
  background.firstPrompt = "x ## Memory Writing Agent: y";
  map["codex-bg"] = background;

  auto swept = sweepAgentSessions(map, at(1000), [](const QString& tty) { return tty == "/dev/pts/alive"; });
  EXPECT_EQ(swept.at("remote-600").status, AgentStatus::working);
  EXPECT_EQ(swept.at("remote-601").status, AgentStatus::idle);
  EXPECT_EQ(swept.at("remote-601").updated, at(399));
  EXPECT_EQ(swept.at("local-ready-alive").status, AgentStatus::ready);
  EXPECT_EQ(swept.at("local-ready-no-tty").status, AgentStatus::idle);
  EXPECT_EQ(swept.at("local-gone").status, AgentStatus::ended);
  EXPECT_EQ(swept.at("local-gone").tool, "");
  EXPECT_EQ(swept.at("local-gone").updated, at(1000));
  EXPECT_EQ(swept.at("waiting").status, AgentStatus::waiting);
  EXPECT_EQ(swept.at("ended").updated, at(0));
  EXPECT_EQ(swept.count("codex-bg"), 0u);
}

class SessionFile : public ::testing::Test {
 protected:
  QTemporaryDir home;
  QString file() const { return sessionsFileURL(home.path()); }
  void writeRaw(const QByteArray& bytes) {
    QDir().mkpath(islandHomeDirectory(home.path()));
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  static bool alive(const QString&) { return true; }
};

TEST_F(SessionFile, SavesPrivatelyAndAnEmptyListDeletesTheFile) {
  // The user's own folder, too open: it is narrowed.
  ASSERT_TRUE(QDir().mkpath(islandHomeDirectory(home.path())));
  ::chmod(islandHomeDirectory(home.path()).toLocal8Bit().constData(), 0755);
  AgentSessionMap map{{"a", sessionOf("a", AgentStatus::working, at(0))}};
  saveAgentSessions(map, file());
  struct stat info {};
  ASSERT_EQ(::stat(file().toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(islandHomeDirectory(home.path()).toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(loadAgentSessions(file(), at(1), alive), map);
  saveAgentSessions({}, file());
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(SessionFile, TwiceTheSameIdKeepsTheLaterUpdatedThenTheLaterRecord) {
  auto record = [](const char* id, double updated, const char* prompt) {
    AgentSession s = sessionOf(id, AgentStatus::ready, at(0));
    s.updated = at(updated);
    s.prompt = prompt;
    s.tty = "/dev/pts/x";
    return sessionToJson(s);
  };
  writeRaw(QByteArray::fromStdString("[" + record("a", 5, "newer") + "," + record("a", 3, "older") + "," +
                                     record("b", 5, "first") + "," + record("b", 5, "second") + "]"));
  auto loaded = loadAgentSessions(file(), at(10), alive);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded.at("a").prompt, "newer");
  EXPECT_EQ(loaded.at("b").prompt, "second");
}

TEST_F(SessionFile, OneUnreadableRecordEmptiesTheListAndARestoredSessionIsSwept) {
  AgentSession working = sessionOf("w", AgentStatus::working, at(0));
  working.tty = "/dev/pts/shell-only";
  std::string good = sessionToJson(working);
  std::string bad = good;
  bad.replace(bad.find("\"working\""), 9, "\"sleeping\"");
  writeRaw(QByteArray::fromStdString("[" + good + "," + bad + "]"));
  EXPECT_TRUE(loadAgentSessions(file(), at(10), alive).empty());
  writeRaw("not json");
  EXPECT_TRUE(loadAgentSessions(file(), at(10), alive).empty());
  writeRaw(QByteArray::fromStdString("[" + good + "]"));
  auto loaded = loadAgentSessions(file(), at(10), [](const QString&) { return false; });
  EXPECT_EQ(loaded.at("w").status, AgentStatus::ended);
}

}  // namespace
}  // namespace zarp::native_island
