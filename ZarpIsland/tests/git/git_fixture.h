// What the git board's tests share: a temporary HOME with a known identity
// and repositories made there with the real git program.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include "git/git_board.h"
#include "git/git_runner.h"
#include "model/settings_store.h"

namespace zarp::native_island::testing {

class GitSandbox {
 public:
  // Points HOME (and git's global configuration) at a fresh folder with the
  // identity "Test User <test@example.com>" and "main" as the first branch.
  GitSandbox();

  QString root() const { return home_.path(); }
  // A new repository under the sandbox, with nothing committed.
  QString newRepository(const QString& name) const;
  // git in `repository` as a write run; the result for the caller to check.
  GitOutput git(const QString& repository, const QStringList& arguments) const;
  // Writes `bytes` to `relative` under `repository`, making folders.
  void write(const QString& repository, const QString& relative, const QByteArray& bytes) const;
  // Writes, adds and commits one file; the commit's full hash.
  QString commitFile(const QString& repository, const QString& relative, const QByteArray& bytes,
                     const QString& message) const;

 private:
  QTemporaryDir home_;
};

// A session as the board reads it: its folder, status, host and dates.
inline AgentSession boardSession(const QString& cwd, AgentStatus status, std::optional<QString> host,
                                 std::optional<QDateTime> active, const QDateTime& updated) {
  AgentSession session;
  session.cwd = cwd;
  session.status = status;
  session.host = std::move(host);
  session.active = std::move(active);
  session.updated = updated;
  return session;
}

// The island around a board: sessions given by the test, the actions the
// board sent and the replies it registered.
struct RecordingHost : GitBoardHost {
  bool previewFlag = false;
  std::int64_t revision = 1;
  QList<AgentSession> sessions;
  std::vector<Json> sent;
  std::map<std::string, GitAckReply> acks;

  bool preview() const override { return previewFlag; }
  QList<AgentSession> agentSessions() const override { return sessions; }
  std::int64_t snapshotRevision() const override { return revision; }
  void sendAction(const std::string& json) override;
  void registerBackgroundAck(const std::string& requestId, GitAckReply reply) override;
  GitAckReply takeBackgroundAck(const std::string& requestId) override;
  // Answers a registered request as the island's acknowledgement would.
  bool acknowledge(const Json& ack);
};

// A board on its own settings file showing `repo`, refreshed; operations
// and refreshes are waited for.
struct TestBoard {
  TestBoard(const GitSandbox& sandbox, const QString& repo);
  bool refresh();
  bool settle();
  // Confirms the question on show, with `text` typed when given.
  void confirm(const QString& text = QString());
  SettingsStore store;
  IslandGitBoard board;
};

}  // namespace zarp::native_island::testing

// A git run that must succeed, with git's own words when it did not.
#define GIT_OK(output)                                                            \
  do {                                                                            \
    const ::zarp::native_island::GitOutput gitOkResult_ = (output);               \
    QVERIFY2(gitOkResult_.ok(), qPrintable(gitOkResult_.err + gitOkResult_.out)); \
  } while (false)
