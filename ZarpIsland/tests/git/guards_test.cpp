// The guards before stash, branch and patch writes, on real repositories in
// the states git leaves them in.
#include <QDir>
#include <QFile>
#include <QTest>

#include "git/git_board.h"
#include "git_fixture.h"
#include "model/settings_store.h"

namespace zarp::native_island {

using testing::GitSandbox;

class GuardsTest : public QObject {
  Q_OBJECT

 private slots:
  // The blocker returns nothing when the operation may go ahead, otherwise a failed output whose
  // text the user sees. Its second argument decides whether uncommitted changes, untracked files
  // included, block as well.
  void blockers() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("guarded");
    sandbox.commitFile(repo, "a.txt", "base\n", "first");
    QCOMPARE(IslandGitBoard::operationBlocker(repo, true), std::nullopt);

    // An untracked file alone is a change to a switch, not to a stash.
    sandbox.write(repo, "u.txt", "u");
    QCOMPARE(IslandGitBoard::operationBlocker(repo, false), std::nullopt);
    QCOMPARE(IslandGitBoard::operationBlocker(repo, true)->err,
             QString("Commit or stash current changes before switching; files were not changed"));
    // Removed so that the later checks see only the state they set up.
    QFile::remove(repo + "/u.txt");

    // A real conflict: merging leaves MERGE_HEAD, which is named first.
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "-b", "side"}));
    sandbox.commitFile(repo, "a.txt", "side\n", "side");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));
    sandbox.commitFile(repo, "a.txt", "main\n", "main");
    QVERIFY(!sandbox.git(repo, {"merge", "-q", "side"}).ok());
    // Both the merge marker and the conflict are present now, so this also fixes which of the two
    // messages wins.
    QCOMPARE(IslandGitBoard::operationBlocker(repo, false)->err,
             QString("Finish or abort the current Git operation first"));
    // Without the merge marker the conflict itself refuses.
    QVERIFY(QFile::remove(repo + "/.git/MERGE_HEAD"));
    QCOMPARE(IslandGitBoard::operationBlocker(repo, false)->err,
             QString("Resolve the current conflicts first; the stash is retained"));
    // Clears the conflict from the index and the working tree; the clean result expected of this
    // repository further down depends on it.
    GIT_OK(sandbox.git(repo, {"reset", "-q", "--hard"}));

    // A rebase stopped at a conflict, in a linked worktree whose git folder
    // lies outside its working tree.
    const QString worktree = sandbox.root() + "/linked";
    // In a linked worktree .git is a file pointing to a folder inside the main repository, so
    // looking for rebase state under the worktree's own path would miss it.
    GIT_OK(sandbox.git(repo, {"worktree", "add", "-q", "-b", "wt", worktree, "side"}));
    QVERIFY(!sandbox.git(worktree, {"rebase", "-q", "main"}).ok());
    QCOMPARE(IslandGitBoard::operationBlocker(worktree, false)->err,
             QString("Finish or abort the current Git operation first"));
    // The stopped rebase belongs to the worktree alone. The main repository stays free, even with
    // the stricter check.
    QCOMPARE(IslandGitBoard::operationBlocker(repo, true), std::nullopt);

    GitOutput outside = *IslandGitBoard::operationBlocker(sandbox.root() + "/missing", false);
    // A folder that does not exist blocks as well, with the exit code git uses for fatal errors.
    QCOMPARE(outside.code, 128);
  }

  void stillCurrent() {
    GitSandbox sandbox;
    const QString first = sandbox.newRepository("first");
    const QString second = sandbox.newRepository("second");
    SettingsStore store(sandbox.root() + "/settings.ini");
    IslandGitBoard board(store);
    board.setManualRepos({first, second});
    board.refresh();
    QVERIFY(QTest::qWaitFor([&] { return board.loaded() && !board.refreshing(); }));
    int ran = 0;
    // The first repository in the list is the selected one, so the callback runs before the call
    // returns.
    IslandGitBoard::runIfStillCurrent(&board, first, [&] { ++ran; });
    QCOMPARE(ran, 1);
    QCOMPARE(board.note(), std::nullopt);
    // The callback is dropped, not postponed: the count stays at 1 and the note tells the user to
    // select again.
    IslandGitBoard::runIfStillCurrent(&board, second, [&] { ++ran; });
    QCOMPARE(ran, 1);
    QCOMPARE(board.note(), std::optional<QString>("The project changed or is busy. Select again"));
    QVERIFY(!board.isStillCurrent(std::nullopt));
    // An operation that does nothing still makes the board busy, and while it runs even the
    // selected repository does not count as current.
    board.runOperation([](const QString&) { return GitOutput{0, {}, {}, QByteArray()}; });
    QVERIFY(!board.isStillCurrent(first));
    // Lets the operation and its refresh finish before the local board and store are destroyed.
    QVERIFY(QTest::qWaitFor([&] { return !board.working() && !board.refreshing(); }));
  }

  void fullObjectNames() {
    // Accepted are exactly 40 or 64 hex digits in either case, the lengths of SHA-1 and SHA-256
    // names. Abbreviations are refused, and so is a name of the right length with a "g" in it.
    QVERIFY(isFullObjectName(QString(40, 'a')));
    QVERIFY(isFullObjectName("0123456789ABCDEF0123456789ABCDEF01234567"));
    QVERIFY(isFullObjectName(QString(64, 'f')));
    QVERIFY(!isFullObjectName("1a2b3c4"));
    QVERIFY(!isFullObjectName(QString(39, 'a') + 'g'));
    QVERIFY(!isFullObjectName(QString(41, 'a')));
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::GuardsTest)
#include "guards_test.moc"
