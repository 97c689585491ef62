// The board as the panel reads it: chips, branch line, body text, rows and
// history cells, and the controls' actions, on a real repository.
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

#include "git/git_board_view.h"
#include "git_fixture.h"
#include "model/settings_store.h"

namespace zarp::native_island {

using testing::GitSandbox;
using testing::RecordingHost;

// Both tests put a GitBoardView over a real board and read the plain values that the panel binds
// to. Actions on the view only start work on the board, so the tests wait for the board to come to
// rest before they read the view again.
class ViewTest : public QObject {
  Q_OBJECT

 private slots:
  void panelData() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("view repo");
    sandbox.commitFile(repo, "src/a.txt", "a\n", "first");
    GIT_OK(sandbox.git(repo, {"tag", "v1"}));
    sandbox.write(repo, "src/a.txt", "b\n");
    sandbox.write(repo, "new.txt", "n\n");
    SettingsStore store(sandbox.root() + "/settings.ini");
    IslandGitBoard board(store);
    RecordingHost host;
    GitBoardView view(board, &host);
    // Checked before a repository is set: until the first load is over, the body says that it is
    // reading.
    QCOMPARE(view.bodyText(), QString("Reading repositories…"));
    board.setManualRepos({repo});
    view.attachPanel();
    // The board's timer runs while a panel is attached, and the end of this test checks that it
    // stops on detaching.
    QVERIFY(board.timerRunning());
    QVERIFY(QTest::qWaitFor([&] { return board.loaded() && !board.refreshing(); }));

    const QVariantMap chip = view.repos().value(0).toMap();
    QCOMPARE(chip["name"].toString(), QString("view repo"));
    // Counts the edited src/a.txt and the untracked new.txt alike.
    QCOMPARE(chip["count"].toInt(), 2);
    QVERIFY(chip["selected"].toBool());
    QCOMPARE(chip["tip"].toString(), repo + "\n2 changed files");
    QCOMPARE(view.branch()["name"].toString(), QString("main"));
    QCOMPARE(view.branch()["tip"].toString(), QString("No upstream branch"));
    QCOMPARE(view.bodyText(), QString());
    QCOMPARE(view.changes().size(), 2);
    const QVariantMap row = view.changes()[0].toMap();
    // An id is the group and the path: "w:" for working changes, "i:" for staged ones. The view's
    // actions take the same id back.
    QCOMPARE(row["id"].toString(), QString("w:src/a.txt"));
    QCOMPARE(row["name"].toString(), QString("a.txt"));
    QCOMPARE(row["folder"].toString(), QString("src"));
    const QVariantMap commit = view.commits().value(0).toMap();
    QCOMPARE(commit["subject"].toString(), QString("first"));
    QCOMPARE(commit["age"].toString(), QString("just now"));
    QCOMPARE(commit["refs"].toList().size(), 2);  // main (head) and v1

    view.stage("w:src/a.txt");
    // Waiting for the flags alone would not prove that the file was staged, so the new size is
    // part of the condition.
    QVERIFY(QTest::qWaitFor([&] { return !board.working() && !board.refreshing() && view.staged().size() == 1; }));
    // An empty id means the whole group.
    view.unstage("");
    QVERIFY(QTest::qWaitFor([&] { return !board.working() && !board.refreshing() && view.staged().isEmpty(); }));
    view.discard("w:new.txt");
    QCOMPARE(view.prompt()["title"].toString(), QString("Discard working changes in 1 files?"));
    QCOMPARE(view.panelHeight(), 344.0 + 140);
    view.answerPrompt("cancel");
    QVERIFY(view.prompt().isEmpty());
    // Detaching stops the timer but not a refresh already under way. It is awaited below, before
    // the board and the sandbox are destroyed.
    view.detachPanel();
    QVERIFY(!board.timerRunning());
    QVERIFY(QTest::qWaitFor([&] { return !board.refreshing(); }));
  }

  void outlineAndHeaderButtons() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("outline");
    sandbox.write(repo, "new.txt", "n\n");
    SettingsStore store(sandbox.root() + "/settings.ini");
    IslandGitBoard board(store);
    GitBoardView view(board, nullptr);
    auto settle = [&] {
      board.refresh();
      return QTest::qWaitFor([&] { return !board.working() && !board.refreshing(); }, 20000);
    };
    board.setManualRepos({repo});
    QVERIFY(settle());
    QVERIFY(!view.canStash());  // no commit to stash on
    sandbox.commitFile(repo, "d/a.txt", "a\n", "first");
    // Without the untracked file the tree is clean, so there is a commit now but still nothing to
    // stash.
    QFile::remove(repo + "/new.txt");
    QVERIFY(settle());
    QVERIFY(!view.canStash());  // nothing to stash
    sandbox.write(repo, "d/a.txt", "b\n");
    sandbox.write(repo, "d/e/b.txt", "b\n");
    sandbox.write(repo, "c.txt", "c\n");
    QVERIFY(settle());
    QVERIFY(view.canStash());

    // The tree mode is stored; the outline follows it.
    view.setTreeView(true);
    // A second board on the same store reads the mode back, which shows that it was saved and not
    // just kept in memory.
    QVERIFY(IslandGitBoard(store).treeView());
    // Rows move when files are staged, so they are found by key at the moment of use. A missing
    // key gives -1.
    auto rowIndex = [&](const QString& key) {
      const QVariantList rows = view.outlineRows();
      for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].toMap()["key"] == key) return i;
      }
      return -1;
    };
    // The header of the staged group counts although that group is empty: 1 + 1 + 5 = 7.
    QCOMPARE(view.outlineRows().size(), 7);  // staged header; changes header, d, a.txt, e, b.txt, c.txt
    // The count goes down into subfolders: d/a.txt and d/e/b.txt make 2.
    QCOMPARE(view.outlineRows()[rowIndex("w:folder:d")].toMap()["count"].toInt(), 2);
    QCOMPARE(view.outlineRows()[rowIndex("w:folder:d")].toMap()["colorCode"].toString(), QString("M"));

    // The folder's stage button stages what it holds, not the rest.
    view.outlineStage(rowIndex("w:folder:d"));
    QVERIFY(
        QTest::qWaitFor([&] { return !board.working() && !board.refreshing() && board.status()->staged.size() == 2; }));
    // c.txt lies outside the folder and stays unstaged.
    QCOMPARE(board.status()->changes.size(), 1);
    // Row 0 is the staged header, and the folder now comes directly below it.
    QCOMPARE(rowIndex("i:folder:d"), 1);

    // Scrolled 30 points into rows 22 tall, the staged header pins; at 0
    // nothing does.
    QCOMPARE(view.pinnedGroups(0, 22), QVariantList());
    // Row 0 ends at 22, so at 30 its header has left the view and has to be pinned.
    QCOMPARE(view.pinnedGroups(30, 22), QVariantList{0});
    // The staged group now fills rows 0 to 4, so the changes header is row 5 and starts at 5 × 22
    // = 110. At 200 both headers have been scrolled past.
    QCOMPARE(view.pinnedGroups(200, 22), (QVariantList{0, rowIndex("w:")}));

    // The stash question's check box: a flip is published at once.
    view.stashChanges();
    QVERIFY(!view.prompt().isEmpty());
    const bool flag = view.prompt()["flag"].toBool();
    // Made after the question has opened, so the count holds the flip alone.
    QSignalSpy published(&view, &GitBoardView::changed);
    view.setPromptFlag(!flag);
    QCOMPARE(published.size(), 1);
    QCOMPARE(view.prompt()["flag"].toBool(), !flag);
    view.answerPrompt("cancel");

    sandbox.write(repo, "x.txt", "x");
    std::atomic<bool> release{false};
    // The operation waits for release, which keeps the board busy for as long as the check needs.
    // There are still changes to stash, so it is the running operation that forbids it.
    board.runOperation([&](const QString&) {
      while (!release) QThread::msleep(5);
      return GitOutput{};
    });
    QVERIFY(!view.canStash() && view.busy());
    release = true;
    QVERIFY(QTest::qWaitFor([&] { return !board.working() && !board.refreshing(); }, 20000));
  }
};

}  // namespace zarp::native_island

// The view is read as data without any window, so no GUI application is needed.
QTEST_GUILESS_MAIN(zarp::native_island::ViewTest)
#include "view_test.moc"
