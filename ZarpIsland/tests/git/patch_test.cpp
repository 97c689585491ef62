// Patches of real commits and stashes, saved and checked with git itself:
// binary files and untracked files in a stash apply again.
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "git/git_board.h"
#include "git/git_parsers.h"
#include "git/git_patch.h"
#include "git_fixture.h"
#include "model/settings_store.h"

namespace zarp::native_island {

using testing::GitSandbox;

// Saves commits and stashes as patch files and lets git judge them. The first test works on the
// patch functions directly: it writes a file, reads it back for the expected parts, then asks git
// whether it applies to a tree that lacks the change. The second goes through the board, where
// work finishes later, so it waits for the board to settle between steps and reads the outcome
// from its note and from the disk.
class PatchTest : public QObject {
  Q_OBJECT

 private slots:
  void savedPatchesApplyAgain() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("patches");
    const QString base = sandbox.commitFile(repo, "a.txt", "a\n", "first");
    // The length is given explicitly, and the 300 NUL bytes added next make git treat the file as
    // binary.
    QByteArray image("\x89PNG\r\n\x1a\n", 8);
    image.append(QByteArray(300, '\0')).append("end");
    sandbox.write(repo, QString::fromUtf8("图片 é.png"), image);
    sandbox.write(repo, "a.txt", "changed\n");
    GIT_OK(sandbox.git(repo, {"add", "-A"}));
    GIT_OK(sandbox.git(repo, {"commit", "-qm", "Add an image"}));
    const QString commit = sandbox.git(repo, {"rev-parse", "HEAD"}).out.trimmed();

    const QString commitFile = sandbox.root() + "/" + patchFileName(commit, false);
    QCOMPARE(QFileInfo(commitFile).fileName(), "commit-" + commit.left(7) + ".patch");
    // Content already at the target must vanish: had the patch been appended, the file would start
    // with x and fail the startsWith check.
    QFile old(commitFile);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));  // replaced as a whole
    old.close();
    GIT_OK(writePatch(commit, false, commitFile, repo));
    QFile saved(commitFile);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray patch = saved.readAll();
    QVERIFY(patch.startsWith("commit " + commit.toUtf8()));
    QVERIFY(patch.contains("GIT binary patch"));
    // Git escapes the UTF-8 bytes of the name one by one; é, for example, is C3 A9 and becomes
    // \303\251.
    QVERIFY(patch.contains("\"b/\\345\\233\\276\\347\\211\\207 \\303\\251.png\""));  // quoted, octal escapes
    // The patch can only apply where the image doesn't exist yet, so the check runs on the parent
    // commit. With --check nothing is changed, and main can be checked out again.
    GIT_OK(sandbox.git(repo, {"checkout", "-q", base}));
    GIT_OK(sandbox.git(repo, {"apply", "--check", commitFile}));
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));

    // A stash with an untracked file and a changed one.
    sandbox.write(repo, "a.txt", "stashed\n");
    sandbox.write(repo, "untracked.bin", QByteArray("x\0y", 3));
    // With -u the stash takes untracked.bin too and removes it from the tree, so the patch can be
    // checked right here.
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-u", "-m", "with untracked"}));
    const GitStash stash = parseStashList(runGit(gitStashListArguments(), repo, true).out)[0];
    const QString stashFile = sandbox.root() + "/" + patchFileName(stash.hash, true);
    QCOMPARE(QFileInfo(stashFile).fileName(), "stash-" + stash.hash.left(7) + ".patch");
    GIT_OK(writePatch(stash.hash, true, stashFile, repo));
    QFile stashed(stashFile);
    QVERIFY(stashed.open(QIODevice::ReadOnly));
    QVERIFY(stashed.readAll().contains("untracked.bin"));
    GIT_OK(sandbox.git(repo, {"apply", "--check", stashFile}));
    // Others may read the saved file, given a umask such as 022 that leaves that bit.
    QCOMPARE(QFile(stashFile).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);

    QCOMPARE(patchText("1a2b3c4", false, repo).err, QString("Invalid commit"));
    // A successful run without output shows a sentence in place of an empty preview.
    QCOMPARE(patchPreviewText(GitOutput{0, "", "", QByteArray()}), QString("No file differences"));
  }

  // A save asked for before the user chose another repository writes nothing.
  void saveChecksTheRepositoryFirst() {
    GitSandbox sandbox;
    const QString first = sandbox.newRepository("first");
    const QString second = sandbox.newRepository("second");
    const QString commit = sandbox.commitFile(first, "a.txt", "a\n", "first");
    SettingsStore store(sandbox.root() + "/settings.ini");
    IslandGitBoard board(store);
    board.setManualRepos({first, second});
    board.refresh();
    // The refresh finishes through the event loop, which qWaitFor keeps running; a plain loop
    // would block it.
    QVERIFY(QTest::qWaitFor([&] { return board.loaded() && !board.refreshing(); }));
    const QString target = sandbox.root() + "/out.patch";
    board.select(second);
    // The last argument names the repository the commit was picked in. The board is now on the
    // second one, so the save is refused at once and the note can be read without waiting.
    board.savePatch(commit, false, target, first);
    QCOMPARE(board.note(), std::optional<QString>("The project changed or is busy. Select again"));
    QVERIFY(!QFile::exists(target));
    QVERIFY(QTest::qWaitFor([&] { return !board.refreshing(); }));
    board.select(first);
    // Waits for the selection as well as the refresh, since saving while either is pending could
    // be refused as busy.
    QVERIFY(QTest::qWaitFor([&] { return !board.refreshing() && board.currentRepo() == first; }));
    board.savePatch(commit, false, target, first);
    QVERIFY(QTest::qWaitFor([&] { return !board.working() && !board.refreshing(); }));
    // The note carries only the file name, not the folder.
    QCOMPARE(board.note(), std::optional<QString>("Patch saved: out.patch"));
    QVERIFY(QFile::exists(target));
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::PatchTest)
#include "patch_test.moc"
