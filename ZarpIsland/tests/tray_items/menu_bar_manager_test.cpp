// The tray manager's life: it reads only while a panel shows (two panels
// start, one leaves, the timer goes on; the last leaves, it stops; a
// further release stays at 0), a bus without a watcher is said so after
// the first read, and a move on this desktop answers with its notice.
#include <QDBusConnection>
#include <QtTest>

#include "panels/tray_items/island_menu_bar.h"

using namespace zarp::native_island;

class MenuBarManagerTest : public QObject {
  Q_OBJECT
 private slots:
  void it_reads_only_while_a_panel_shows() {
    // A connection to no bus: every read finds no watcher.
    IslandMenuBar bar(QDBusConnection("no-bus"), std::make_unique<UnavailableWindowServer>());
    bar.english = [] { return true; };
    QVERIFY(!bar.loaded());
    QVERIFY(!bar.timerRunning());
    bar.start();
    bar.start();
    QCOMPARE(bar.users(), 2);
    QTRY_VERIFY(bar.loaded());
    QVERIFY(!bar.watcher());
    QVERIFY(bar.items().empty());
    bar.release();
    QVERIFY(bar.timerRunning());
    bar.release();
    QVERIFY(!bar.timerRunning());
    bar.release();
    QCOMPARE(bar.users(), 0);
    // The read state stays for the next panel.
    QVERIFY(bar.loaded());
  }

  void a_move_here_is_unavailable() {
    IslandMenuBar bar(QDBusConnection("no-bus"), std::make_unique<UnavailableWindowServer>());
    bar.english = [] { return true; };
    QVERIFY(!bar.canMove());
    bar.move(1, {2, IslandMenuBarSide::left});
    QVERIFY(!bar.moving());
    QCOMPARE(bar.notice(),
             std::optional<QString>("This desktop's tray keeps its own order: icons can't be moved from here"));
    QVERIFY(!bar.openMenu(1));  // an item it does not know
  }
};

QTEST_MAIN(MenuBarManagerTest)
#include "menu_bar_manager_test.moc"
