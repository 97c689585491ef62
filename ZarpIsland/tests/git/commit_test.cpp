// Committing with and without staged changes, the fallback questions, and
// the assistant's commit message from the request to the answer.
#include <QDir>
#include <QFile>
#include <QTest>

#include "git/git_board.h"
#include "git/git_commit.h"
#include "git/git_parsers.h"
#include "git_fixture.h"
#include "model/settings_store.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;
using testing::RecordingHost;

// A board, the host it reports to and the settings file it reads, wired together for one
// repository. Members are built in declaration order, so store has to stand before board, whose
// constructor takes it. Building a Board reads the repository once, so a test puts its files in
// place first or calls refresh() afterwards.
struct Board {
  Board(const GitSandbox& sandbox, const QString& repo) : store(sandbox.root() + "/settings.ini"), board(store) {
    board.setManualRepos({repo});
    board.attach(&host);
    board.detach();  // one refresh, no timer: the test refreshes itself
    host.previewFlag = false;
    settle();
  }
  bool settle() {
    // qWaitFor runs the event loop while it waits, which lets work in the background report back.
    // The result is false when the board is still busy after 20 seconds, so tests wrap the call in
    // QVERIFY where they rely on it.
    return QTest::qWaitFor([&] { return !board.refreshing() && !board.working(); }, 20000);
  }
  void refresh() {
    board.refresh();
    settle();
  }
  RecordingHost host;
  SettingsStore store;
  IslandGitBoard board;
};

// Returns the whole message of the newest commit, body included. A commit made with "first" is
// printed as "first\n\n", and cutting one character leaves "first\n", which is why expected values
// end in a single line feed.
QString lastSubject(const GitSandbox& sandbox, const QString& repo) {
  // %B ends with the message's own line end; the format adds one more.
  return sandbox.git(repo, {"log", "-1", "--format=%B"}).out.chopped(1);
}

}  // namespace

class CommitTest : public QObject {
  Q_OBJECT

 private slots:
  void commitsTheStagedChanges() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("commit");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "b\n");
    sandbox.write(repo, "other.txt", "not staged\n");
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    Board b(sandbox, repo);
    QVERIFY(!b.board.canCommit());  // no message yet
    // Blank lines and spaces around the message are dropped, while the blank line between subject
    // and body must survive.
    b.board.setMessage("\n  Subject line\n\nBody kept\n\n");
    QVERIFY(b.board.canCommit());
    b.board.commit();
    QVERIFY(b.settle());
    QCOMPARE(lastSubject(sandbox, repo), QString("Subject line\n\nBody kept\n"));
    // The short hash comes from git itself, so the expected note follows whatever length git picks
    // for the abbreviation.
    const QString shortHash = sandbox.git(repo, {"rev-parse", "--short", "HEAD"}).out.trimmed();
    QCOMPARE(b.board.note(), std::optional<QString>("Committed " + shortHash));
    // A commit that succeeds empties the message field and puts the repository on the recent list.
    QCOMPARE(b.board.message(), QString());
    QCOMPARE(b.board.recentRepos(), QStringList({repo}));
    // Only the staged file went in.
    QCOMPARE(b.board.status()->changes.size(), 1);
  }

  void nothingStagedAsksThenRemembers() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("fallback");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "changed\n");
    Board b(sandbox, repo);
    b.board.setMessage("everything");
    b.board.commit();
    // The question is there as soon as commit() returns, so no settle() is needed before reading
    // it.
    QVERIFY(b.board.prompt());
    QCOMPARE(b.board.prompt()->title, QString("There are no staged changes"));
    QVERIFY(b.board.prompt()->fallback);
    QVERIFY(!b.board.canCommit());  // not while the card is shown
    // "Always" does two things: it saves the policy under kSmartCommit and goes on with the commit
    // that raised the question. The modified file is then committed although nobody staged it.
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::always);
    QVERIFY(b.settle());
    QCOMPARE(b.store.read(git_keys::kSmartCommit), std::optional<std::string>("always"));
    QCOMPARE(lastSubject(sandbox, repo), QString("everything\n"));
    QVERIFY(b.board.status()->changes.isEmpty());

    // "Never" saves the policy; the commit button is off from then on.
    sandbox.write(repo, "a.txt", "again\n");
    // The board has no timer here, so it learns of the new edit only through this refresh.
    b.refresh();
    // The earlier answer left the policy at "always", which would commit without asking. Setting
    // it back brings the question up again.
    b.board.setSmartCommitPolicy(GitFallbackPolicy::ask);
    b.board.setMessage("second");
    b.board.commit();
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::never);
    QCOMPARE(b.board.smartCommitPolicy(), GitFallbackPolicy::never);
    QVERIFY(!b.board.canCommit());
    // Settling before the log is read gives a commit started by mistake the time to show up.
    QVERIFY(b.settle());
    QCOMPARE(lastSubject(sandbox, repo), QString("everything\n"));
  }

  void changesBetweenReviewAndCommitAreRefused() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("moved");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "changed\n");
    Board b(sandbox, repo);
    // The message edited while the question is open.
    b.board.setMessage("one");
    b.board.commit();
    // The question belongs to the message "one". Changing the text makes the later "yes" an answer
    // to something the user no longer sees, so it is refused at once and no git work starts.
    b.board.setMessage("two");
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::yes);
    QCOMPARE(b.board.note(), std::optional<QString>("The project or message changed. Review it again"));
    QVERIFY(!b.board.working());

    // A new file between the question and the commit: nothing is staged.
    b.board.commit();
    // The test does not refresh after this write, so the board has to notice the new path itself
    // once the answer arrives.
    sandbox.write(repo, "new.txt", "new\n");
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::yes);
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), std::optional<QString>("Changes or the index changed. Review them before committing"));
    // The refusal must leave the index as it was: nothing staged and "first" still the newest
    // commit.
    QVERIFY(b.board.status()->staged.isEmpty());
    QCOMPARE(lastSubject(sandbox, repo), QString("first\n"));

    // Further edits to a file already in the list do not stop it.
    b.board.commit();
    // Only the content of a.txt differs from what was reviewed, not the set of changed paths, so
    // the commit goes through. Its message is "two", which both refusals left in place.
    sandbox.write(repo, "a.txt", "edited more\n");
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::yes);
    QVERIFY(b.settle());
    QCOMPARE(lastSubject(sandbox, repo), QString("two\n"));
  }

  void aConflictDisablesTheCommit() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("conflict");
    sandbox.commitFile(repo, "a.txt", "base\n", "first");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "-b", "side"}));
    sandbox.commitFile(repo, "a.txt", "side\n", "side");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));
    // Main needs a commit of its own on the same line. Without it the merge would simply move main
    // forward to side and no conflict would arise.
    sandbox.commitFile(repo, "a.txt", "main\n", "main");
    QVERIFY(!sandbox.git(repo, {"merge", "-q", "side"}).ok());
    Board b(sandbox, repo);
    b.board.setMessage("merge");
    // With a message set and the policy at "always", missing staged files alone would not hold the
    // commit back, so the conflict is what turns it off.
    b.board.setSmartCommitPolicy(GitFallbackPolicy::always);
    QVERIFY(!b.board.canCommit());
  }

  void graphemes() {
    // The text is eight UTF-16 units long but four characters to a reader: two ideographs, a thumb
    // with its skin tone, and an e with a combining accent.
    QCOMPARE(graphemeCount(QString::fromUtf8("中文👍🏽e\u0301")), 4);
    // The cut falls after the skin tone, never between it and the thumb. A count beyond the end
    // gives the whole text back.
    QCOMPARE(graphemePrefix(QString::fromUtf8("中文👍🏽e\u0301"), 3), QString::fromUtf8("中文👍🏽"));
    QCOMPARE(graphemePrefix("abc", 10), QString("abc"));
  }

  // The cap counts characters as the user sees them: exactly 16,000 fits,
  // one more is cut and marked. The file is read only as far as needed.
  void diffCapAndUntrackedFiles() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("cap");
    const QString header = "\n\n--- Untracked: big.txt ---\n";
    // The header counts towards the cap. It is 29 characters long, so a cap of 16,000 leaves room
    // for 15,971 characters of file content.
    const qsizetype room = kCommitDiffCap - graphemeCount(header);
    // Four-byte and three-byte characters alternate, so a limit counted in bytes or UTF-16 units
    // would give a different result from one counted in characters.
    auto content = [](qsizetype count) {
      QString text;
      for (qsizetype i = 0; i < count; ++i) text += i % 2 ? QString::fromUtf8("字") : QString::fromUtf8("👍");
      return text;
    };
    // With 0 extra the text fills the cap exactly and is not truncated. With 1 extra the text has
    // the same length, but the flag is set.
    for (qsizetype extra : {0, 1}) {
      sandbox.write(repo, "big.txt", content(room + extra).toUtf8());
      GitStatus status = parseStatus(runGit(gitStatusArguments(), repo, true).out);
      CommitDiff diff = commitDiffText(status, true, repo);
      QCOMPARE(graphemeCount(diff.text), qsizetype(kCommitDiffCap));
      QCOMPARE(diff.truncated, extra == 1);
      QVERIFY(diff.text.startsWith(header));
      // U+FFFD is what decoding puts in place of a broken UTF-8 sequence, so its absence shows
      // that reading part of the file did not split a character.
      QVERIFY(!diff.text.contains(QChar(0xFFFD)));
      // Staged only: untracked files are not read.
      QCOMPARE(commitDiffText(status, false, repo).text, QString());
    }
    QFile::remove(repo + "/big.txt");
    sandbox.write(repo, "empty.txt", "");
    // The explicit size keeps the zero byte and the "b" after it; as a plain C string the content
    // would end after "a".
    sandbox.write(repo, "binary.bin", QByteArray("a\0b", 3));
    QVERIFY(QFile::link("/etc/hostname", repo + "/link"));
    GitStatus status = parseStatus(runGit(gitStatusArguments(), repo, true).out);
    CommitDiff diff = commitDiffText(status, true, repo);
    // The entries come in path order, not in the order the files were made. An empty file still
    // gets its header, and a link is named without opening the file it points to.
    QCOMPARE(diff.text, QString("\n\n--- Untracked: binary.bin ---\n[Binary file]"
                                "\n\n--- Untracked: empty.txt ---\n"
                                "\n\n--- Untracked: link ---\n[Symbolic link; target contents were not read]"));
    QVERIFY(!diff.truncated);
  }

  void messageRequestAndAnswers() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("assistant");
    sandbox.write(repo, "a.txt", "first file\n");
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    sandbox.write(repo, "u.txt", "untracked\n");
    Board b(sandbox, repo);
    b.board.attach(&b.host);
    b.board.detach();
    QVERIFY(b.settle());
    std::vector<std::function<void()>> timers;
    // Replaces the board's timer, so the 70 second wait is collected here and the test decides
    // when it ends. A failed QCOMPARE inside the lambda leaves only the lambda, not the test.
    b.board.schedule = [&](int ms, std::function<void()> run) {
      QCOMPARE(ms, 70000);
      timers.push_back(std::move(run));
    };
    b.board.generateCommitMessage();
    QVERIFY(b.board.generating().has_value());
    // generating() is set at once, but the request goes out only later, so the test has to wait
    // for it.
    QVERIFY(QTest::qWaitFor([&] { return !b.host.sent.empty(); }));
    const Json request = b.host.sent.back();
    QVERIFY(request["action"] == Json("git-commit-message"));
    QVERIFY(request["revision"] == Json(1));
    QVERIFY(request["mode"] == Json("staged"));  // unborn: the diff is of the index
    QVERIFY(request["git"]["branch"] == Json("main"));
    // u.txt is untracked and therefore left out in "staged" mode.
    QVERIFY(request["git"]["files"] == Json::array({"A a.txt"}));
    QVERIFY(request["git"]["recent"] == Json::array());
    QVERIFY(request["git"]["diff"].get<std::string>().find("+first file") != std::string::npos);
    QVERIFY(request["git"]["truncated"] == Json(false));
    Json ack = {{"requestId", request["requestId"]}, {"reply", "Add the first file"}};
    // The reply is found by its requestId and run directly, so the message can be checked on the
    // next line.
    QVERIFY(b.host.acknowledge(ack));
    QCOMPARE(b.board.message(), QString("Add the first file"));
    QVERIFY(!b.board.generating());
    timers.back()();  // the wait ends after the answer: nothing happens
    QCOMPARE(b.board.note(), std::nullopt);

    // No answer in 70 s.
    b.board.generateCommitMessage();
    // The host keeps every request, so each step waits for the count to grow by one.
    QVERIFY(QTest::qWaitFor([&] { return b.host.sent.size() == 2; }));
    timers.back()();
    QCOMPARE(b.board.note(), std::optional<QString>("The assistant took too long. Try again."));
    QVERIFY(!b.board.generating());

    // Pressed twice: the first answer comes too late and is dropped.
    b.board.generateCommitMessage();
    QVERIFY(QTest::qWaitFor([&] { return b.host.sent.size() == 3; }));
    // The second press cancels instead of asking again: no request is sent for it, and the next
    // one below is still only the fourth.
    b.board.generateCommitMessage();
    QVERIFY(!b.board.generating());
    // The reply is still registered after the cancel, so it is the board that has to ignore the
    // late text.
    QVERIFY(b.host.acknowledge({{"requestId", b.host.sent.back()["requestId"]}, {"reply", "late"}}));
    QCOMPARE(b.board.message(), QString("Add the first file"));

    // An error answer is the note.
    b.board.generateCommitMessage();
    QVERIFY(QTest::qWaitFor([&] { return b.host.sent.size() == 4; }));
    QVERIFY(b.host.acknowledge({{"requestId", b.host.sent.back()["requestId"]}, {"error", "no model"}}));
    QCOMPARE(b.board.note(), std::optional<QString>("no model"));

    // A preview island asks nobody.
    b.host.previewFlag = true;
    b.board.generateCommitMessage();
    // The note may still hold the earlier error, so the wait also asks for the generation to be
    // over.
    QVERIFY(QTest::qWaitFor([&] { return b.board.note() && !b.board.generating(); }));
    QCOMPARE(b.board.note(), std::optional<QString>("The workspace isn't ready yet. Try again shortly."));
    QCOMPARE(b.host.sent.size(), size_t(4));
  }

  void nothingStagedForTheAssistant() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("ai-fallback");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "changed\n");
    Board b(sandbox, repo);
    b.board.attach(&b.host);
    b.board.detach();
    QVERIFY(b.settle());
    b.board.setAiUnstagedPolicy(GitFallbackPolicy::never);
    b.board.generateCommitMessage();
    // Under "never" the refusal comes at once and tells the user where to change it.
    QCOMPARE(b.board.note(),
             std::optional<QString>("Stage files first, or enable generating from Changes in Git Settings"));
    b.board.setAiUnstagedPolicy(GitFallbackPolicy::ask);
    b.board.generateCommitMessage();
    QCOMPARE(b.board.prompt()->title, QString("Generate from all changes?"));
    // As with commits, "always" saves the policy and carries on with the request, now in "all"
    // mode, so the unstaged edit is listed and described.
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::always);
    QCOMPARE(b.board.aiUnstagedPolicy(), GitFallbackPolicy::always);
    QVERIFY(QTest::qWaitFor([&] { return !b.host.sent.empty(); }));
    QVERIFY(b.host.sent.back()["mode"] == Json("all"));
    QVERIFY(b.host.sent.back()["git"]["recent"] == Json::array({"first"}));
    QVERIFY(b.host.sent.back()["git"]["files"] == Json::array({"M a.txt"}));
  }
};

}  // namespace zarp::native_island

// The guiless main creates a QCoreApplication, which gives the waits an event loop without needing
// a display. The moc file is included below because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(zarp::native_island::CommitTest)
#include "commit_test.moc"
