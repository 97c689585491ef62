// The Claude desktop app's state on fixture folders: its Local Storage
// written by LevelDB itself, its session records and log; the rule that
// decides a session was seen there, and one refresh of the sessions'
// model that clears such a mark.
#include <gtest/gtest.h>

#include <leveldb/db.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "agents/desktop/claude_desktop_state.h"
#include "agents/desktop/local_storage.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents_test_support.h"
#include "recording_island.h"

namespace zarp::native_island {
namespace {

void writeFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

std::string utf16Value(const QString& text) {
  std::string out(1, '\0');
  for (const QChar c : text) {
    out += static_cast<char>(c.unicode() & 0xFF);
    out += static_cast<char>(c.unicode() >> 8);
  }
  return out;
}

void writeUnread(const QString& folder, const std::string& value) {
  QDir().mkpath(folder);
  leveldb::Options options;
  options.create_if_missing = true;
  leveldb::DB* raw = nullptr;
  ASSERT_TRUE(leveldb::DB::Open(options, folder.toStdString(), &raw).ok());
  std::unique_ptr<leveldb::DB> db(raw);
  db->Put({}, localStorageKey(kClaudeWebOrigin, "epitaxy-unread-v1"), value);
}

TEST(ClaudeDesktop, UnreadListStampRecordsAndLog) {
  QTemporaryDir dir;
  const QString ls = dir.filePath("ls");
  EXPECT_EQ(claudeLocalStorageStamp(ls), "");
  EXPECT_EQ(readClaudeUnreadIds(ls), std::nullopt);
  writeUnread(ls, utf16Value(R"({"state":{"unreadIds":["app-1","app-2"]}})"));
  EXPECT_EQ(readClaudeUnreadIds(ls), (QSet<QString>{"app-1", "app-2"}));
  const QString stamp = claudeLocalStorageStamp(ls);
  EXPECT_TRUE(stamp.contains(".log:")) << stamp.toStdString();
  EXPECT_EQ(claudeLocalStorageStamp(ls), stamp);
  writeUnread(ls, utf16Value(R"({"state":{"unreadIds":"app-1"}})"));
  EXPECT_EQ(readClaudeUnreadIds(ls), std::nullopt);
  EXPECT_NE(claudeLocalStorageStamp(ls), stamp);

  const QString records = dir.filePath("records");
  writeFile(records + "/local_a.json", R"({"cliSessionId": "cc-1", "isArchived": false})");
  writeFile(records + "/w/local_b.json", R"({"isArchived": "true", "cliSessionId":"cc-2"})");
  writeFile(records + "/local_c.json", R"({"isArchived": true, "cliSessionId":"cc-3"})");
  writeFile(records + "/local_d.json", R"({"title": "no id yet"})");
  writeFile(records + "/other.json", R"({"cliSessionId":"cc-9"})");
  QHash<QString, QString> map{{"local_a", "kept"}};
  map = updateClaudeSessionMap(map, records);
  EXPECT_EQ(map, (QHash<QString, QString>{{"local_a", "kept"}, {"local_b", "cc-2"}, {"local_c", "cc-3"}}));
  EXPECT_EQ(activeClaudeSessionIds(records), (QSet<QString>{"cc-1", "cc-2"}));
  writeFile(records + "/local_e.json", "{broken");
  EXPECT_EQ(activeClaudeSessionIds(records), std::nullopt);
  EXPECT_EQ(activeClaudeSessionIds(dir.filePath("none")), std::nullopt);

  writeFile(dir.filePath("main.log"),
            "x LocalSessions.setFocusedSession: sessionId=app-7\n"
            "y LocalSessions.setFocusedSession: sessionId= app-8 \nz other line\n");
  EXPECT_EQ(claudeFocusedSessionFromLog(dir.filePath("main.log")), QString("app-8"));
  writeFile(dir.filePath("null.log"), "LocalSessions.setFocusedSession: sessionId=null\n");
  EXPECT_EQ(claudeFocusedSessionFromLog(dir.filePath("null.log")), std::nullopt);
}

TEST(ClaudeDesktop, SeenInTheApp) {
  ClaudeSeenContext c;
  c.inverted = invertClaudeSessionMap({{"app-1", "s1"}, {"app-2", "s2"}, {"app-0", "s2"}});
  EXPECT_EQ(c.inverted.value("s2"), "app-0");  // the first pair by app id
  c.now = at(100);
  c.unread = QSet<QString>{"app-2"};
  c.unreadSince = {{"s1", at(90)}};
  EXPECT_FALSE(seenInClaudeDesktop("s1", c));  // marked 10 s ago
  c.unreadSince = {{"s1", at(85)}};
  EXPECT_TRUE(seenInClaudeDesktop("s1", c));
  c.unreadSince.clear();
  EXPECT_TRUE(seenInClaudeDesktop("s1", c));  // no mark: long ago
  EXPECT_TRUE(seenInClaudeDesktop("s2", c));  // the app lists another of its sessions
  c.unread = QSet<QString>{"app-0"};
  EXPECT_FALSE(seenInClaudeDesktop("s2", c));
  EXPECT_FALSE(seenInClaudeDesktop("s9", c));  // not the app's
  c.unread.reset();
  c.focused = "app-1";
  EXPECT_TRUE(seenInClaudeDesktop("s1", c));
  EXPECT_FALSE(seenInClaudeDesktop("s2", c));
  c.focused.reset();
  EXPECT_FALSE(seenInClaudeDesktop("s1", c));
}

TEST(ClaudeDesktop, ARefreshClearsTheMarkOfASessionSeenInTheApp) {
  static int argc = 1;
  static char name[] = "claude_desktop_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  QTemporaryDir dir;
  RecordingIsland island;
  island.flags["agentRevealOnDone"] = false;
  AgentSessionsModel model(dir.path(), island, nullptr);
  QDateTime clock = at(1000);
  model.now = [&] { return clock; };
  model.claudeFolders = ClaudeDesktopFolders{dir.filePath("ls"), dir.filePath("records"), dir.filePath("main.log")};
  // The app's session ids are its record files' names.
  writeUnread(dir.filePath("ls"), utf16Value(R"({"state":{"unreadIds":["local_app-2"]}})"));
  writeFile(dir.filePath("records/local_app-1.json"), R"({"cliSessionId":"s1"})");
  writeFile(dir.filePath("records/local_app-2.json"), R"({"cliSessionId":"s2"})");
  AgentSession s1 = sessionOf("s1", AgentStatus::ready, at(0)), s2 = sessionOf("s2", AgentStatus::ready, at(0));
  s1.bundle = s2.bundle = "com.anthropic.claudefordesktop";
  model.setAgents({{"s1", s1}, {"s2", s2}});
  model.handleTurnEnded(s1, std::nullopt);
  model.handleTurnEnded(s2, std::nullopt);
  ASSERT_EQ(model.unread().size(), 2);
  auto refresh = [&] {
    model.refreshClaudeDesktopUnread();
    model.titlesQueue().waitForDone();
    QElapsedTimer timer;
    timer.start();
    while (model.claudeUnreadBusy() && timer.elapsed() < 3000) QCoreApplication::processEvents();
  };
  refresh();  // within the grace: both stay
  EXPECT_EQ(model.unread().size(), 2);
  clock = at(1016);
  refresh();
  EXPECT_EQ(model.unread(), QSet<QString>{"s2"});  // s2 is still unread in the app
  EXPECT_FALSE(model.unreadSince().contains("s1"));
}

// A quiet session of the app that the app archived leaves the island at the
// heartbeat; one it still lists stays, and none goes while the app's
// records cannot be read.
TEST(ClaudeDesktop, SessionsTheAppArchivedLeaveTheIsland) {
  static int argc = 1;
  static char name[] = "claude_desktop_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  QTemporaryDir dir;
  RecordingIsland island;
  AgentSessionsModel model(dir.path(), island, nullptr);
  model.now = [] { return at(1000); };
  model.terminalProbe = [](const QString&) { return true; };
  model.claudeFolders = ClaudeDesktopFolders{dir.filePath("ls"), dir.filePath("records"), dir.filePath("main.log")};
  AgentSession kept = sessionOf("kept", AgentStatus::ready, at(0)), gone = sessionOf("gone", AgentStatus::ready, at(0));
  kept.source = gone.source = "claude";
  kept.bundle = gone.bundle = "com.anthropic.claudefordesktop";
  model.setAgents({{"kept", kept}, {"gone", gone}});
  const auto heartbeat = [&] {
    model.checkExternalRemovals();
    model.titlesQueue().waitForDone();
    QCoreApplication::processEvents();
  };
  heartbeat();
  EXPECT_EQ(model.agents().size(), 2u) << "no records: nothing to go by";
  writeFile(dir.filePath("records/local_a.json"), R"({"cliSessionId":"kept","isArchived":false})");
  writeFile(dir.filePath("records/local_b.json"), R"({"cliSessionId":"gone","isArchived":true})");
  heartbeat();
  EXPECT_EQ(model.agents().count("kept"), 1u);
  EXPECT_EQ(model.agents().count("gone"), 0u);
}

}  // namespace
}  // namespace zarp::native_island
