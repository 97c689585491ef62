// Branch switches, new branches and detached checkouts from the history
// menu, on real repositories; the menu's entries and states.
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>

#include "git/git_board.h"
#include "git/git_branch.h"
#include "git/git_menus.h"
#include "git_fixture.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;
using testing::TestBoard;

// Creates, switches and checks out branches in sandbox repositories, then asks git itself where
// HEAD and the branches ended up instead of relying on the board's own view. Functions ending in
// Work are called directly and hand back a GitOutput. The board's methods are reached through
// TestBoard: a test starts an action, waits with settle or confirm, and only then reads note().
// Changes made with git behind the board's back become visible to it after refresh. Each test
// builds its own sandbox, so no state passes from one to the next.
QString head(const GitSandbox& sandbox, const QString& repo) {
  return sandbox.git(repo, {"rev-parse", "--abbrev-ref", "HEAD"}).out.trimmed();
}
// show-ref with --verify wants the full ref name and reports by exit code alone, so a tag or a
// remote branch of the same name does not count as a match.
bool branchExists(const GitSandbox& sandbox, const QString& repo, const QString& name) {
  return sandbox.git(repo, {"show-ref", "--verify", "--quiet", "refs/heads/" + name}).ok();
}
// The result points into the menu passed in, so it holds only until that menu is reassigned or
// destroyed. Submenus are not searched.
const GitMenuItem* find(const GitMenu& menu, const QString& title) {
  for (const GitMenuItem& item : menu) {
    if (item.title == title) return &item;
  }
  return nullptr;
}
// Separators become "-", so one list comparison checks the entries, their order and their grouping
// together.
QStringList titles(const GitMenu& menu) {
  QStringList all;
  for (const GitMenuItem& item : menu) all.append(item.separator ? "-" : item.title);
  return all;
}

}  // namespace

// Qt Test runs the private slots as test functions, and since they share no members each can also
// be run alone.
class BranchTest : public QObject {
  Q_OBJECT

 private slots:
  // Goes from the plain function to the board's prompt. The third argument of createBranchWork
  // says whether to switch to the new branch, and only then does a dirty tree matter.
  void createBranch() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("create");
    const QString first = sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.commitFile(repo, "a.txt", "b\n", "second");

    // Names refused before git sees them, and one that git refuses.
    for (const QString& name : {QString(), QString("-f"), QString("a") + QChar(0) + "b"})
      QCOMPARE(createBranchWork(name, first, false, repo).err, QString("Invalid branch name or commit"));
    // A seven-digit short hash is refused although git could resolve it: the function wants the
    // full name.
    QCOMPARE(createBranchWork("ok", first.left(7), false, repo).err, QString("Invalid branch name or commit"));
    // "a..b" passes the function's own check and fails in git, which allows no two dots in a ref
    // name. The error is therefore git's text, not the fixed message.
    const GitOutput dots = createBranchWork("a..b", first, false, repo);
    QVERIFY(!dots.ok());
    QVERIFY(dots.err != "Invalid branch name or commit");
    QVERIFY(!branchExists(sandbox, repo, "a..b"));

    // Without the switch a dirty tree is no obstacle and HEAD stays.
    sandbox.write(repo, "a.txt", "dirty\n");
    GIT_OK(createBranchWork("kept", first, false, repo));
    QVERIFY(branchExists(sandbox, repo, "kept"));
    QCOMPARE(head(sandbox, repo), QString("main"));
    // With it the guard refuses and nothing is made.
    QCOMPARE(createBranchWork("moved", first, true, repo).err,
             QString("Commit or stash current changes before switching; files were not changed"));
    QVERIFY(!branchExists(sandbox, repo, "moved"));
    // Puts the committed a.txt back. The prompt below creates its branch with the switch on, and a
    // tree that is still dirty would be refused just as "moved" was.
    QFile::remove(repo + "/a.txt");
    GIT_OK(sandbox.git(repo, {"checkout", "--", "a.txt"}));

    // Through the board's question: the typed name is trimmed, the switch on.
    TestBoard b(sandbox, repo);
    // The board lists the newest commit first, so last() is the repository's first commit.
    const GitCommit commit = b.board.commits().last();
    QCOMPARE(commit.hash, first);
    b.board.askCreateBranch(commit);
    QVERIFY(b.board.prompt());
    QCOMPARE(b.board.prompt()->title, QString("New Branch"));
    QCOMPARE(b.board.prompt()->detail, "Create a branch at " + first.left(7));
    QCOMPARE(b.board.prompt()->fieldLabel, QString("Branch name"));
    QCOMPARE(b.board.prompt()->toggleLabel, QString("Checkout after creating"));
    QVERIFY(b.board.prompt()->flag);
    b.confirm("  feature/x \n");
    QCOMPARE(b.board.note(), QString("Created branch feature/x"));
    QCOMPARE(head(sandbox, repo), QString("feature/x"));
    // The new branch starts at the chosen commit, not at main's tip, which is one commit further
    // on.
    QCOMPARE(sandbox.git(repo, {"rev-parse", "HEAD"}).out.trimmed(), first);
  }

  // Covers the accepted forms of a commit name, the question the board asks, and the refusal while
  // a merge is open.
  void checkoutCommit() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("detach");
    const QString first = sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.commitFile(repo, "a.txt", "b\n", "second");
    QCOMPARE(checkoutCommitWork(first.left(7), repo).err, QString("Invalid commit"));
    QCOMPARE(checkoutCommitWork(first.toUpper(), repo).code, 0);  // upper case is a full name too
    // The accepted call above has already detached HEAD, so the repository goes back to main
    // before the board reads it.
    GIT_OK(sandbox.git(repo, {"switch", "-q", "main"}));

    TestBoard b(sandbox, repo);
    const GitCommit old = b.board.commits().last();
    b.board.askCheckoutCommit(old);
    QCOMPARE(b.board.prompt()->title, "Checkout Commit " + first.left(7) + "?");
    // The last line of the detail, "first", is the commit's message.
    QCOMPARE(b.board.prompt()->detail,
             QString("Switch to a historical commit with a detached HEAD. The current branch stays in place. "
                     "Commit or stash unsaved changes first.\nfirst"));
    QVERIFY(!b.board.prompt()->fieldLabel && !b.board.prompt()->toggleLabel && !b.board.prompt()->destructive);
    b.confirm();
    QCOMPARE(b.board.note(), "Checked out " + first.left(7) + " (detached HEAD)");
    // With a detached HEAD, rev-parse --abbrev-ref prints the word "HEAD" instead of a branch
    // name.
    QCOMPARE(head(sandbox, repo), QString("HEAD"));
    QVERIFY(b.refresh());
    QVERIFY(b.board.status()->detached);

    // A merge in progress refuses the checkout, and nothing moves.
    GIT_OK(sandbox.git(repo, {"switch", "-q", "main"}));
    QVERIFY(b.refresh());
    // Git takes the presence of MERGE_HEAD as a merge in progress. Writing it by hand leaves the
    // working tree clean, so the refusal below cannot come from the dirty-tree guard.
    QFile marker(repo + "/.git/MERGE_HEAD");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write(first.toUtf8() + "\n");
    marker.close();
    b.board.askCheckoutCommit(old);
    b.confirm();
    QCOMPARE(b.board.note(), QString("Finish or abort the current Git operation first"));
    QCOMPARE(head(sandbox, repo), QString("main"));
  }

  // Takes the refusals one at a time and removes each cause before the next step, so that every
  // note has a single possible reason.
  void switchBranch() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("switch");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    GIT_OK(sandbox.git(repo, {"branch", "other"}));
    GIT_OK(sandbox.git(repo, {"branch", "gone"}));
    // A name with a leading dash, which git would read as an option, gets the same answer as a
    // branch that has vanished.
    QCOMPARE(switchBranchWork(repo, "-other").err, QString("The branch changed. Refresh first"));

    TestBoard b(sandbox, repo);
    // Deleted by another program after the menu was built.
    GIT_OK(sandbox.git(repo, {"branch", "-D", "gone"}));
    b.board.switchBranch("gone", repo);
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), QString("The branch changed. Refresh first"));

    sandbox.write(repo, "new.txt", "n");  // untracked: not clean for a switch
    b.board.switchBranch("other", repo);
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), QString("Commit or stash current changes before switching; files were not changed"));
    // With the stray file gone the tree is clean again, and the very call that was refused now
    // succeeds.
    QFile::remove(repo + "/new.txt");
    b.board.switchBranch("other", repo);
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), QString("Switched to branch other"));
    QCOMPARE(head(sandbox, repo), QString("other"));

    // Asked for another repository than the one on show: nothing runs.
    b.board.switchBranch("main", sandbox.root() + "/elsewhere");
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), QString("The project changed or is busy. Select again"));
    // main does exist here, so the differing repository path is the only thing that can have
    // stopped the switch.
    QCOMPARE(head(sandbox, repo), QString("other"));
  }

  // Builds the menu in four situations: at the tip, at an older commit, with a detached HEAD and
  // while work is running. It then runs entries whose menu has gone out of date.
  void commitMenu() {
    GitSandbox sandbox;
    const QString remote = sandbox.root() + "/remote.git";
    GIT_OK(sandbox.git(sandbox.root(), {"init", "-q", "--bare", remote}));
    const QString repo = sandbox.newRepository("menu");
    const QString first = sandbox.commitFile(repo, "a.txt", "a\n", "first");
    const QString tip = sandbox.commitFile(repo, "a.txt", "b\n", "second");
    GIT_OK(sandbox.git(repo, {"tag", "v1"}));
    GIT_OK(sandbox.git(repo, {"remote", "add", "origin", remote}));
    // The push also creates the remote-tracking branch origin/main at the tip, so that commit
    // carries main, origin/main and v1 at once.
    GIT_OK(sandbox.git(repo, {"push", "-q", "-u", "origin", "main"}));
    GIT_OK(sandbox.git(repo, {"branch", "topic", first}));

    TestBoard b(sandbox, repo);
    QString copied;
    GitMenuHooks hooks;
    // The hook writes into a local variable, so an empty "copied" later proves that the hook was
    // not called.
    hooks.copy = [&](const QString& text) { copied = text; };
    const GitCommit top = b.board.commits().first();
    QCOMPARE(top.hash, tip);
    GitMenu menu = gitCommitMenu(b.board, top, hooks);
    // One branch entry (main): the remote branch and the tag have none.
    QCOMPARE(titles(menu), (QStringList{"main", "-", "Open Changes", "New Branch…", "-", "Checkout Commit…",
                                        "Save as Patch…", "-", "Copy Commit SHA"}));
    QCOMPARE(menu[0].submenu.size(), 1);
    QCOMPARE(menu[0].submenu[0].title, QString("Checkout"));
    QVERIFY(!menu[0].submenu[0].enabled);               // main is the current branch
    QVERIFY(!find(menu, "Checkout Commit…")->enabled);  // the HEAD commit
    find(menu, "Copy Commit SHA")->run();
    QCOMPARE(copied, tip);  // the whole name, not the short one

    const GitCommit older = b.board.commits().last();
    GitMenu olderMenu = gitCommitMenu(b.board, older, hooks);
    QCOMPARE(olderMenu[0].title, QString("topic"));
    QVERIFY(olderMenu[0].submenu[0].enabled);
    QVERIFY(find(olderMenu, "Checkout Commit…")->enabled);

    // Detached: main's "Checkout" is offered again.
    GIT_OK(sandbox.git(repo, {"switch", "-q", "--detach", first}));
    QVERIFY(b.refresh());
    // HEAD now sits on the first commit, yet the newest entry is still main's tip: the history is
    // not cut off at HEAD.
    const GitCommit mainTip = b.board.commits().first();
    QCOMPARE(mainTip.hash, tip);
    menu = gitCommitMenu(b.board, mainTip, hooks);
    QCOMPARE(menu[0].title, QString("main"));
    QVERIFY(menu[0].submenu[0].enabled);
    menu[0].submenu[0].run();
    QVERIFY(b.settle());
    QCOMPARE(head(sandbox, repo), QString("main"));

    // While an operation runs: only opening, saving and copying are enabled.
    std::atomic<bool> release{false};
    // The work loops until release is set, which holds the board busy for as long as the checks
    // need. It runs on another thread, since this call returns while the loop is still going;
    // hence the atomic. The lambda captures release by reference, so the work has to end before
    // this function does.
    b.board.runOperation([&](const QString&) {
      while (!release) QThread::msleep(5);
      return GitOutput{};
    });
    QVERIFY(b.board.working());
    menu = gitCommitMenu(b.board, older, hooks);
    QVERIFY(!menu[0].submenu[0].enabled);
    for (const char* title : {"Open Changes", "Save as Patch…", "Copy Commit SHA"}) QVERIFY(find(menu, title)->enabled);
    for (const char* title : {"New Branch…", "Checkout Commit…"}) QVERIFY(!find(menu, title)->enabled);
    copied.clear();
    // An enabled entry can still decline: the board's state is checked again when the entry runs,
    // not only when the menu is built.
    find(menu, "Copy Commit SHA")->run();  // chosen while busy: only the note
    QVERIFY(copied.isEmpty());
    QCOMPARE(b.board.note(), QString("The project changed or is busy. Select again"));
    // Has to come before settle, which would otherwise wait for a loop that cannot end.
    release = true;
    QVERIFY(b.settle());

    // Chosen after another repository was put on show: nothing happens.
    menu = gitCommitMenu(b.board, older, hooks);
    // The menu above was built for the first repository and is kept while the board moves on to
    // this one, as happens when a menu stays open.
    const QString second = sandbox.newRepository("second");
    sandbox.commitFile(second, "x.txt", "x\n", "x");
    b.board.setManualRepos({repo, second});
    b.board.select(second);
    QVERIFY(b.settle());
    find(menu, "Copy Commit SHA")->run();
    QVERIFY(copied.isEmpty());
    QCOMPARE(b.board.note(), QString("The project changed or is busy. Select again"));
  }
};

}  // namespace zarp::native_island

// Provides a main with a QCoreApplication: an event loop for the waits, without needing a display.
// The .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(zarp::native_island::BranchTest)
#include "branch_test.moc"
