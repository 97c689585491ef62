// The history row's menu in the installed island, without a display: a
// right click on a commit opens the island's context menu, and its branch's
// "Checkout" switches the real repository to that branch. The switch
// redraws the history list under the menu; the program must go on (it used
// to abort: the row whose click handler held the menu open was destroyed).
#include <QApplication>
#include <QMenu>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include "git_fixture.h"
#include "quick_tree.h"
#include "zarp/island/zarp_island.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;

void host(const char*) {}

const char* kSnapshot =
    R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,"rounds":0,)"
    R"("focusMs":0,"events":[],"locale":"en"})";

QQuickWindow* islandWindow() { return testing::quick_window_titled("Zarp Island"); }

QObject* contextObject(const char* name) {
  QQmlContext* context = QQmlEngine::contextForObject(islandWindow()->contentItem()->childItems().value(0));
  return context == nullptr ? nullptr : qvariant_cast<QObject*>(context->contextProperty(name));
}

QQuickItem* control(const QString& name) {
  return islandWindow() == nullptr ? nullptr : testing::find_item(islandWindow()->contentItem(), name);
}

// The action titled `title` in `menu` or in one of its submenus.
QAction* findAction(QMenu* menu, const QString& title) {
  for (QAction* action : menu->actions()) {
    if (action->text() == title) return action;
    if (action->menu() != nullptr) {
      if (QAction* found = findAction(action->menu(), title)) return found;
    }
  }
  return nullptr;
}

}  // namespace

class HistoryMenuTest : public QObject {
  Q_OBJECT

 private slots:
  // A plain branch name, then one with a folder and Chinese in it.
  void checkoutFromTheHistoryMenuSwitchesTheBranch() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("menu");
    const QString older = sandbox.commitFile(repo, "a.txt", "a\n", "first");
    const QStringList branches{"topic", QString::fromUtf8("feature/登录")};
    for (const QString& branch : branches) GIT_OK(sandbox.git(repo, {"branch", "--", branch}));
    sandbox.commitFile(repo, "b.txt", "b\n", "second");
    sandbox.write(sandbox.root(), ".config/app.zarp.calendar/native-settings.ini",
                  "[General]\nZarpIsland.gitOpenRepos=\"[\\\"" + repo.toUtf8() + "\\\"]\"\n");

    zarp_island_install(&host);
    zarp_island_update(kSnapshot);
    QVERIFY(islandWindow() != nullptr);
    QObject* controller = contextObject("controller");
    QObject* model = contextObject("island");
    QObject* git = contextObject("git");
    QVERIFY(controller != nullptr && model != nullptr && git != nullptr);
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 8)));
    QVERIFY(git->setProperty("showsHistory", true));
    const QString rowName = "git-history-" + older;

    for (const QString& branch : branches) {
      QTRY_VERIFY_WITH_TIMEOUT(control(rowName) != nullptr && control(rowName)->isVisible(), 20000);
      // Clicked once the island has sprung open and the row stands still.
      QTRY_VERIFY(controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble());
      QTest::qWait(300);

      // In the menu that opens: the branch's "Checkout". The menu stays
      // open until the history shows the switch (as it would redraw under
      // a menu left open while the refresh or an agent changes it), then
      // closes.
      bool triggered = false;
      bool closed = false;
      QTimer picker;
      picker.setInterval(20);
      connect(&picker, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || closed) return;
        if (!triggered) {
          triggered = true;
          QAction* item = findAction(menu, branch);
          QAction* checkout =
              item != nullptr && item->menu() != nullptr ? findAction(item->menu(), "Checkout") : nullptr;
          QVERIFY2(checkout != nullptr && checkout->isEnabled(), qPrintable(branch));
          checkout->trigger();
          return;
        }
        const QVariantList commits = git->property("commits").toList();
        for (const QVariant& commit : commits) {
          const QVariantMap row = commit.toMap();
          if (row["hash"] != older || !row["head"].toBool()) continue;
          for (const QVariant& ref : row["refs"].toList()) {
            if (ref.toMap()["kind"] == "head" && ref.toMap()["name"] == branch) closed = true;
          }
        }
        if (closed) menu->close();
      });
      picker.start();
      QQuickItem* row = control(rowName);
      QTest::mouseClick(islandWindow(), Qt::RightButton, Qt::NoModifier,
                        row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
      QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
      QCOMPARE(sandbox.git(repo, {"branch", "--show-current"}).out.trimmed(), branch);
      picker.stop();
      // The island's own menu did not open for the same click.
      QTest::qWait(200);
      QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }
    zarp_island_destroy();
  }
};

}  // namespace zarp::native_island

QTEST_MAIN(zarp::native_island::HistoryMenuTest)
#include "history_menu_test.moc"
