// Stash push, apply, pop, delete and rename on real repositories, with
// another program changing the list in between where it matters.
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>

#include "git/git_board.h"
#include "git/git_menus.h"
#include "git/git_parsers.h"
#include "git/git_stash.h"
#include "git_fixture.h"
#include "model/settings_store.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;
using Kind = GitStashAction::Kind;

// Asks git afresh instead of the board, so a test sees what is really stored. The list is newest
// first: index 0 is stash@{0}.
QList<GitStash> stashes(const QString& repo) { return parseStashList(runGit(gitStashListArguments(), repo, true).out); }

// Drives a board the way a user would: ask a question, change its text, answer it, and wait until
// the work and the refresh after it are over.
struct Board {
  // The settings file lies inside the sandbox, so a test neither reads nor changes the user's own
  // settings.
  Board(const GitSandbox& sandbox, const QString& repo) : store(sandbox.root() + "/settings.ini"), board(store) {
    board.setManualRepos({repo});
    refresh();
  }
  bool refresh() {
    board.refresh();
    return settle();
  }
  // Work and refreshing are both awaited, because the status is current only when neither is under
  // way. The wait runs the event loop, and gives false after 20 seconds.
  bool settle() {
    return QTest::qWaitFor([&] { return !board.refreshing() && !board.working(); }, 20000);
  }
  // A question must be open, since the prompt is used unchecked. A null text leaves the suggested
  // one in place, while a text of spaces replaces it. The text has to be set before the answer,
  // which starts the work.
  void confirm(const QString& text = QString()) {
    if (!text.isNull()) board.prompt()->text = text;
    board.answer(board.prompt()->id, GitFallbackChoice::yes);
    settle();
  }
  // Declared before the board, which is built on it: members are made in this order and destroyed
  // in reverse, so the store outlives the board.
  SettingsStore store;
  IslandGitBoard board;
};

}  // namespace

// The tests take two ways in. Most go through the board's question and its note, as the panel
// does; the races and refusals call stashActionWork or stashPushWork directly and read the error
// text. The result is then checked with git itself. Every test makes its own sandbox and
// repository, so none depends on another.
class StashTest : public QObject {
  Q_OBJECT

 private slots:
  void pushQuestion() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("push");
    sandbox.write(repo, "a.txt", "a\n");
    Board b(sandbox, repo);
    b.board.askStashPush();
    QVERIFY(!b.board.prompt());  // unborn
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    GIT_OK(sandbox.git(repo, {"commit", "-qm", "first"}));
    // The board keeps the status it last read, so commits and edits made behind its back count
    // only after a refresh.
    QVERIFY(b.refresh());
    b.board.askStashPush();
    QVERIFY(!b.board.prompt());  // nothing to stash

    sandbox.write(repo, "new.txt", "n\n");
    QVERIFY(b.refresh());
    b.board.askStashPush();
    QVERIFY(b.board.prompt() && b.board.prompt()->flag);  // only new files: included
    // Cancelling closes the question without stashing, so new.txt is still there for the next
    // part.
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::cancel);
    sandbox.write(repo, "a.txt", "changed\n");
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    QVERIFY(b.refresh());
    b.board.askStashPush();
    // With a tracked change to stash, the new files are no longer included by default. That is why
    // new.txt is still in the working tree at the end.
    QVERIFY(!b.board.prompt()->flag);
    // The height includes the open question: 538 in all. view_test.cpp adds 140 to the same 344
    // for its discard question.
    QCOMPARE(b.board.panelHeight(), 344.0 + 162 + 24 + 8);
    b.confirm("   ");  // spaces only: git's own message
    QVERIFY(b.board.note()->startsWith("Saved working directory and index state WIP on main"));
    QCOMPARE(stashes(repo).size(), 1);
    QVERIFY(stashes(repo)[0].message.endsWith(" first"));  // git's "<hash> first"
    // A stash takes the staged change along with the rest, so the index is back at the commit.
    QVERIFY(b.board.status()->staged.isEmpty());
    QCOMPARE(b.board.status()->changes.size(), 1);  // the untracked file stayed
  }

  void renameKeepsContentsAndAuthor() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("rename");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "older\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", "older"}));
    sandbox.write(repo, "a.txt", "mine\n");
    // A stash by someone else, at a fixed date.
    runGit({"stash", "push", "-q", "-m", "wip"}, repo, false,
           {{"GIT_AUTHOR_NAME", "Someone Else"},
            {"GIT_AUTHOR_EMAIL", "else@example.com"},
            {"GIT_AUTHOR_DATE", "2020-01-02T03:04:05+02:00"}});
    Board b(sandbox, repo);
    // Taken before the rename, because the rename makes a new commit and the old hash is needed
    // for the comparison.
    const GitStash original = stashes(repo)[1];  // "older" is second
    QCOMPARE(original.message, QString("older"));
    // The tree, the parents and the author with the date: what a stash holds apart from its
    // message. The hash itself cannot be compared, as it changes with the message.
    const QString before = sandbox.git(repo, {"show", "-s", "--format=%T %P|%an|%ae|%aI", original.hash}).out;

    b.board.askStashAction(original, Kind::rename);
    QCOMPARE(b.board.prompt()->detail, QString("Update the message without changing its contents. This stash moves to "
                                               "the top.\nstash@{1} · older"));
    // The line breaks at the ends are trimmed before the text is checked, so this counts as a
    // single line.
    b.confirm("\n fixed message \n");
    QCOMPARE(b.board.note(), std::optional<QString>("Stash renamed and moved to the top"));
    const QList<GitStash> after = stashes(repo);
    QCOMPARE(after.size(), 2);
    // The renamed stash has gone from position 1 to 0, which pushes "wip" down from 0 to 1. The
    // size of 2 shows that the old entry was dropped after the new one was stored.
    QCOMPARE(after[0].message, QString("fixed message"));
    QCOMPARE(after[0].branch, QString("main"));
    QCOMPARE(after[1].message, QString("wip"));
    QCOMPARE(sandbox.git(repo, {"show", "-s", "--format=%T %P|%an|%ae|%aI", after[0].hash}).out, before);

    // The same message runs nothing; a second line is refused.
    b.board.askStashAction(after[0], Kind::rename);
    // Trimmed, this equals the present message, so the list is left alone instead of getting a new
    // entry with the same text.
    b.confirm(" fixed message");
    QCOMPARE(b.board.note(), std::optional<QString>("The stash message is unchanged"));
    b.board.askStashAction(after[0], Kind::rename);
    // A line break in the middle survives the trimming, and such a text is refused.
    b.confirm("two\nlines");
    QCOMPARE(b.board.note(), std::optional<QString>("Enter a single-line stash message"));
    // Compares whole entries, so neither of the two attempts may have replaced or moved a stash.
    QCOMPARE(stashes(repo), after);
  }

  // Another program pushes between the first read and the store: both
  // entries stay.
  void aPushBetweenTheReadsKeepsBoth() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("race");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "one\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", "one"}));
    const GitStash stash = stashes(repo)[0];
    // The last argument is called in the middle of the work, after the list was first read. It
    // plays the other program at the one moment that matters, so the race happens on every run.
    GitOutput output = stashActionWork(stash, {Kind::rename, "renamed"}, repo, [&] {
      // The file has to change first: with a clean tree git would push no stash.
      sandbox.write(repo, "a.txt", "two\n");
      sandbox.git(repo, {"stash", "push", "-q", "-m", "two"});
    });
    QCOMPARE(output.err, QString("The stash list changed concurrently; both entries were retained. Refresh to review"));
    QStringList messages;
    for (const GitStash& entry : stashes(repo)) messages << entry.message;
    // "two" arrived before the new entry was stored, so "renamed" lies above it. The position read
    // at the start no longer points at "one", and dropping by it could remove the wrong stash;
    // therefore nothing is dropped.
    QCOMPARE(messages, QStringList({"renamed", "two", "one"}));
  }

  void deleteKeepsARecoveryReference() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("delete");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "gone\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", "to delete"}));
    Board b(sandbox, repo);
    const GitStash stash = stashes(repo)[0];
    b.board.askStashAction(stash, Kind::remove);
    // The question is marked as destructive, so the panel can tell it from a harmless one.
    QVERIFY(b.board.prompt()->destructive);
    b.confirm();
    QCOMPARE(b.board.note(), std::optional<QString>("Stash deleted; a recovery reference was retained"));
    QVERIFY(stashes(repo).isEmpty());
    const QString refs =
        sandbox.git(repo, {"for-each-ref", "--format=%(refname) %(objectname)", kStashRecoveryPrefix}).out;
    // The output has one line per reference, so a single line break means exactly one was made.
    QCOMPARE(refs.count('\n'), 1);
    QVERIFY(refs.startsWith(kStashRecoveryPrefix));
    // The reference points at the stash's own commit. That keeps the commit reachable after it has
    // left the list, so git's clean-up does not remove it.
    QVERIFY(refs.trimmed().endsWith(" " + stash.hash));
    // The part of the line before the space is the reference's name; without the prefix a UUID
    // remains, 32 hex digits and 4 hyphens.
    const QString uuid = refs.section(' ', 0, 0).mid(QString(kStashRecoveryPrefix).size());
    QCOMPARE(uuid.size(), 36);
    QCOMPARE(uuid, uuid.toUpper());

    // A stash whose hash is not a whole object name is no longer listed.
    GitStash shortened = stash;
    shortened.hash = stash.hash.left(7);
    QVERIFY(!stashStillListed(shortened, repo));
  }

  void popWithAConflictKeepsTheStash() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("pop");
    sandbox.commitFile(repo, "a.txt", "base\n", "first");
    sandbox.write(repo, "a.txt", "stashed\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", "conflicting"}));
    // The same line now has three versions: "base" where the stash was made, "stashed" in the
    // stash and "committed" in HEAD. Git cannot merge them, so the pop must end in a conflict.
    sandbox.commitFile(repo, "a.txt", "committed\n", "second");
    Board b(sandbox, repo);
    b.board.askStashAction(stashes(repo)[0], Kind::pop);
    b.confirm();
    QVERIFY(b.board.note()->startsWith("Apply did not complete; the stash was retained. "));
    // The entry has to survive, as it is the one complete copy of the stashed change.
    QCOMPARE(stashes(repo).size(), 1);

    // With the conflict in the tree, every stash operation is refused.
    b.board.askStashAction(stashes(repo)[0], Kind::apply);
    b.confirm();
    QCOMPARE(b.board.note(), std::optional<QString>("Resolve the current conflicts first; the stash is retained"));
  }

  void applyAndPopClean() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("clean");
    sandbox.commitFile(repo, "a.txt", "base\n", "first");
    sandbox.write(repo, "a.txt", "stashed\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", "clean"}));
    Board b(sandbox, repo);
    b.board.askStashAction(stashes(repo)[0], Kind::apply);
    b.confirm();
    QCOMPARE(b.board.note(), std::optional<QString>("Stash applied; the original stash was kept"));
    QCOMPARE(stashes(repo).size(), 1);
    // The apply left "stashed" in a.txt. Going back to the committed text lets the pop start from
    // the same clean tree.
    GIT_OK(sandbox.git(repo, {"checkout", "--", "a.txt"}));
    // The checkout went past the board, which has to read the status again before the next
    // question.
    QVERIFY(b.refresh());
    b.board.askStashAction(stashes(repo)[0], Kind::pop);
    b.confirm();
    QCOMPARE(b.board.note(), std::optional<QString>("Stash applied and removed"));
    QVERIFY(stashes(repo).isEmpty());
  }

  void refusedDuringARebase() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("rebase");
    sandbox.commitFile(repo, "a.txt", "base\n", "first");
    // A new file that has nothing to do with the conflict below, so its absence at the end shows
    // that the stash was not applied. Being untracked, it needs -u to be stashed.
    sandbox.write(repo, "b.txt", "stashed\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-u", "-m", "kept"}));
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "-b", "side"}));
    sandbox.commitFile(repo, "a.txt", "side\n", "side");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));
    sandbox.commitFile(repo, "a.txt", "main\n", "main");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "side"}));
    // The failure is wanted: main and side both changed a.txt, so the rebase stops halfway and
    // leaves the repository in the middle of an operation.
    QVERIFY(!sandbox.git(repo, {"rebase", "-q", "main"}).ok());
    // a.txt is in conflict as well, yet the answer names the unfinished operation and not the
    // conflict: that check comes first.
    GitOutput output = stashActionWork(stashes(repo)[0], {Kind::apply, {}}, repo);
    QCOMPARE(output.err, QString("Finish or abort the current Git operation first"));
    QVERIFY(!QFileInfo::exists(repo + "/b.txt"));
    // Pushing a new stash is refused for the same reason, not just using an old one.
    QCOMPARE(stashPushWork(repo, "x", true).err, QString("Finish or abort the current Git operation first"));
  }

  void menu() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("menu");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "a.txt", "b\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", "Try it"}));
    testing::TestBoard b(sandbox, repo);
    QCOMPARE(b.board.stashes().size(), 1);
    QString copied;
    GitMenuHooks hooks;
    // The hook stands in for the clipboard, so the test sees what would be copied.
    hooks.copy = [&](const QString& text) { copied = text; };
    // Turns a menu into plain lines, so that one comparison covers the order, the separators and
    // what is switched off.
    auto describe = [](const GitMenu& menu) {
      QStringList lines;
      for (const GitMenuItem& item : menu)
        lines.append(item.separator ? "-" : item.title + (item.enabled ? "" : " (off)"));
      return lines;
    };
    GitMenu menu = gitStashMenu(b.board, b.board.stashes()[0], hooks);
    // Separators are items too and count in the index: "Delete…" is item 7, and the copy item at
    // the end is item 9.
    QCOMPARE(describe(menu), (QStringList{"Open Changes", "-", "Apply…", "Pop…", "Rename…", "Save as Patch…", "-",
                                          "Delete…", "-", "Copy Commit SHA"}));
    menu.last().run();
    QCOMPARE(copied, b.board.stashes()[0].hash);
    // The whole object name, not the short form that git shows in its lists.
    QCOMPARE(copied.size(), 40);
    // "Delete…" asks first, with the stash named in the question.
    menu[7].run();
    QVERIFY(b.board.prompt() && b.board.prompt()->destructive);
    // The stash is named by position and message, so the user can see which one would go.
    QVERIFY(b.board.prompt()->detail.endsWith("stash@{0} · " + b.board.stashes()[0].message));
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::cancel);

    // While an operation runs: open, save and copy only.
    std::atomic<bool> release{false};
    b.board.runOperation([&](const QString&) {
      while (!release) QThread::msleep(5);
      // An empty result is enough here: what counts is that the operation is still running when
      // the menu is built.
      return GitOutput{};
    });
    QCOMPARE(describe(gitStashMenu(b.board, b.board.stashes()[0], hooks)),
             (QStringList{"Open Changes", "-", "Apply… (off)", "Pop… (off)", "Rename… (off)", "Save as Patch…", "-",
                          "Delete… (off)", "-", "Copy Commit SHA"}));
    // The operation holds a reference to release, so it must be let go and awaited before this
    // function ends. Without this line settle() would run into its time limit.
    release = true;
    QVERIFY(b.settle());
  }
};

}  // namespace zarp::native_island

// A main() without a GUI application: the menu is checked as data and never drawn.
QTEST_GUILESS_MAIN(zarp::native_island::StashTest)
#include "stash_test.moc"
