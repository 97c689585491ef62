/*
 * Builds throwaway git repositories in a temporary home folder and plays the part of the island
 * around a board. A GitSandbox has to exist before git runs, because its constructor points the
 * process environment at that folder; its other methods then write files and run the real git
 * there. RecordingHost keeps what a board sends and holds each reply until a test acknowledges it
 * by request id. TestBoard joins a board to a repository and waits for its work to end.
 */
#include "git_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace zarp::native_island::testing {

GitSandbox::GitSandbox() {
  // These variables belong to the whole process and are inherited by git, so each new sandbox
  // overwrites those of the one before.
  qputenv("HOME", home_.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
  qputenv("XDG_DATA_HOME", (home_.path() + "/.local/share").toUtf8());
  qputenv("GIT_CONFIG_NOSYSTEM", "1");
  QFile config(home_.path() + "/.gitconfig");
  if (config.open(QIODevice::WriteOnly)) {
    // Git refuses to commit without an identity, tests check out "main" by name, and autocrlf off
    // keeps file bytes exactly as written.
    config.write(
        "[user]\n\tname = Test User\n\temail = test@example.com\n"
        "[init]\n\tdefaultBranch = main\n"
        "[core]\n\tautocrlf = false\n");
  }
}

QString GitSandbox::newRepository(const QString& name) const {
  const QString path = home_.path() + "/" + name;
  QDir().mkpath(path);
  runGit({"init", "-q"}, path, false);
  return path;
}

GitOutput GitSandbox::git(const QString& repository, const QStringList& arguments) const {
  return runGit(arguments, repository, false, {}, kGitTreeTimeout);
}

void GitSandbox::write(const QString& repository, const QString& relative, const QByteArray& bytes) const {
  const QString path = repository + "/" + relative;
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QString GitSandbox::commitFile(const QString& repository, const QString& relative, const QByteArray& bytes,
                               const QString& message) const {
  write(repository, relative, bytes);
  // The "--" keeps a path that starts with a dash from being read as an option.
  git(repository, {"add", "--", relative});
  git(repository, {"commit", "-q", "-m", message});
  return git(repository, {"rev-parse", "HEAD"}).out.trimmed();
}

void RecordingHost::sendAction(const std::string& json) {
  auto parsed = parse_json(json);
  // Text that is not valid JSON is kept as a JSON string, so a test still sees it.
  sent.push_back(parsed ? *parsed : Json(json));
}

void RecordingHost::registerBackgroundAck(const std::string& requestId, GitAckReply reply) {
  acks[requestId] = std::move(reply);
}

// Taking a reply also removes it, so a second acknowledgement of the same request finds null and
// acknowledge() returns false.
GitAckReply RecordingHost::takeBackgroundAck(const std::string& requestId) {
  auto found = acks.find(requestId);
  if (found == acks.end()) return nullptr;
  GitAckReply reply = std::move(found->second);
  acks.erase(found);
  return reply;
}

bool RecordingHost::acknowledge(const Json& ack) {
  GitAckReply reply = takeBackgroundAck(ack.value("requestId", std::string()));
  if (!reply) return false;
  reply(ack);
  return true;
}

TestBoard::TestBoard(const GitSandbox& sandbox, const QString& repo)
    : store(sandbox.root() + "/settings.ini"), board(store) {
  board.setManualRepos({repo});
  refresh();
}

bool TestBoard::refresh() {
  board.refresh();
  return settle();
}

bool TestBoard::settle() {
  return QTest::qWaitFor([&] { return !board.refreshing() && !board.working(); }, 20000);
}

void TestBoard::confirm(const QString& text) {
  // A null text leaves the prompt as it is, while an empty but non-null one clears it. A question
  // must be open.
  if (!text.isNull()) board.prompt()->text = text;
  board.answer(board.prompt()->id, GitFallbackChoice::yes);
  settle();
}

}  // namespace zarp::native_island::testing
