// Run with a PATH that holds no git: the board has no tabs and says how to
// install git.
#include <QTest>

#include "git/git_board.h"
#include "git/git_texts.h"
#include "git_fixture.h"
#include "model/settings_store.h"

namespace zarp::native_island {

class GitMissingTest : public QObject {
  Q_OBJECT

 private slots:
  void theBoardSaysHowToInstallGit() {
    QVERIFY(!gitPath().has_value());
    QTemporaryDir dir;
    SettingsStore store(dir.path() + "/settings.ini");
    IslandGitBoard board(store);
    board.setManualRepos({dir.path()});
    board.refresh();
    QVERIFY(QTest::qWaitFor([&] { return board.loaded(); }));
    QVERIFY(board.repos().isEmpty());
    QCOMPARE(board.problem(), std::optional<QString>(
                                  "git isn't installed. Install it with your package manager, then reopen this tab."));
    GitOutput output = runGit({"status"}, dir.path(), true);
    QCOMPARE(output.code, -1);
    QCOMPARE(output.err, QString("git not found"));
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::GitMissingTest)
#include "git_missing_test.moc"
