// Names a repository chooses, in the panel's real views: a commit message
// with an image from a local listener and a bold word, a branch, a tag, a
// stash, a folder, a file and the repository's own folder named in markup
// all show as typed, and the listener hears nothing. The views load in a
// plain engine, without the module's offline network, so the texts
// themselves are what keeps them from fetching.
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <set>

#include "../quick_tree.h"
#include "../request_listener.h"
#include "git/git_board_view.h"
#include "git_fixture.h"
#include "panel_views.h"

namespace zarp::native_island {

using testing::GitSandbox;
using testing::PanelViews;
using testing::RequestListener;
using testing::TestBoard;
using testing::texts_showing;

class MarkupViewTest : public QObject {
  Q_OBJECT

 private slots:
  void namesInMarkupShowAsTyped() {
    RequestListener listener;
    QVERIFY(listener.listening());
    const QString message = listener.taggedTitle();
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("<b>repo");
    sandbox.commitFile(repo, "<b>dir/<b>BOLDFILE<.txt", "a\n", message);
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "-b", "<b>branch</b>"}));
    GIT_OK(sandbox.git(repo, {"tag", "<b>tag</b>"}));
    sandbox.write(repo, "<b>dir/<b>BOLDFILE<.txt", "stashed\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", message}));
    sandbox.write(repo, "<b>dir/<b>BOLDFILE<.txt", "changed\n");

    TestBoard test(sandbox, repo);
    QVERIFY(test.board.loaded());
    GitBoardView view(test.board, nullptr);
    QCOMPARE(view.changes().size(), 1);
    view.setShowsHistory(true);

    PanelViews views(view);
    const auto panel = views.load("git/GitPanel.qml", {520, 640});
    QVERIFY2(panel->status() == QQuickView::Ready, qPrintable(panel->errors().value(0).toString()));
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QVERIFY(QTest::qWaitFor([&] { return view.stashes().size() == 1 && view.commits().size() >= 1; }, 20000));
    QTest::qWait(300);

    std::set<QString> seen;
    for (const auto& shown : texts_showing(panel->contentItem(), QStringLiteral("<b>"))) {
      // Plain text: the name as git gave it, markup and all.
      QVERIFY2(shown.format == 0, qPrintable(shown.file + ": " + shown.text));
      seen.insert(shown.file);
    }
    const auto subject = texts_showing(panel->contentItem(), message);
    QVERIFY(!subject.empty());
    for (const char* file : {"GitPanel.qml", "GitRepoChip.qml", "GitOutlineRow.qml", "GitHistoryList.qml"})
      QVERIFY2(seen.count(file) == 1, file);
    QTest::qWait(300);
    QCOMPARE(listener.connections(), 0);
  }
};

}  // namespace zarp::native_island

QTEST_MAIN(zarp::native_island::MarkupViewTest)
#include "markup_view_test.moc"
