// The menu-bar tab in the installed island under X (Xvfb), against real
// tray peers on a private session bus: first without a watcher (the card
// says so), then with the suite's StatusNotifierWatcher and its items: a
// Qt program's tray icon with a menu, the program's own status item, and
// two items of a peer that sends its own pixmaps, one of them passive.
// The tab lists them with their pictures, the passive one as hidden; a click on the first opens its
// menu with the peer's entries, and choosing one reaches the peer; a click
// on the second, which has no menu, activates it. An item whose program
// ends leaves the tab. With ZARP_E2E_SCREENSHOTS it saves
// island-menubar.png (island-menubar-zh.png in Chinese).
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "island_tab.h"
#include "tray_items/own_session_bus.h"
#include "zarp/checkout/paths.h"
#include "zarp/island/zarp_island.h"

using namespace zarp::native_island::testing;

namespace {
void host(const char*) {}

QString read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The tiles the tab shows, by their accessible names.
QStringList tiles() {
  QStringList out;
  QQuickWindow* window = island_window();
  if (!window) return out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (item->objectName().startsWith("menubar-tile-") && item->isVisible())
      out << item->property("item").toMap().value("accessible").toString();
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(window->contentItem());
  out.sort();
  return out;
}

QQuickItem* tile_named(const QString& label) {
  QQuickWindow* window = island_window();
  QQuickItem* found = nullptr;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (item->objectName().startsWith("menubar-tile-") &&
        item->property("item").toMap().value("accessible").toString().contains(label))
      found = item;
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(window->contentItem());
  return found;
}

QMenu* shown_menu() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "tray-item-menu" && widget->isVisible()) return qobject_cast<QMenu*>(widget);
  return nullptr;
}
}  // namespace

class MenuBarTabTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  QProcess watcher_, qtPeer_, programPeer_, pixmapItems_;

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); }

  void the_tab_lists_the_tray_and_opens_menus() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    const QString script =
        QString::fromStdString(zarp::checkout::source_path("ZarpIsland/tests/tray_items/sni_watcher.py").string());
    const QString peer = QCoreApplication::applicationDirPath() + "/island_tray_peer";
    QTemporaryDir out;
    zarp_island_install(&host);
    send_front_end_language();
    OpenIsland island;
    open_on_tab(6, "menubar-page", island);
    // No watcher on the bus: the card says so, no section shows.
    QTRY_VERIFY(control("menubar-watcher-card") && control("menubar-watcher-card")->isVisible());
    QVERIFY(!control("menubar-hidden")->isVisible());

    watcher_.start("/usr/bin/python3", {script});
    QTRY_VERIFY_WITH_TIMEOUT(!control("menubar-watcher-card")->isVisible(), 15000);
    QTRY_COMPARE(text_of("menubar-status"),
                 english ? QString("Click to open its menu") : QString::fromUtf8("点一下打开它的菜单"));
    qtPeer_.setProcessChannelMode(QProcess::ForwardedChannels);
    qtPeer_.start(peer, {"qt", out.filePath("qt")});
    programPeer_.setProcessChannelMode(QProcess::ForwardedChannels);
    programPeer_.start(peer, {"program", out.filePath("program")});
    // And two items of a peer that sends its own pixmaps, the first passive;
    // the second names an icon in its theme folder instead.
    QImage glyph(32, 32, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    {
      QPainter painter(&glyph);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(QColor(90, 200, 250), 4));
      painter.drawEllipse(QRectF(5, 5, 22, 22));
    }
    QVERIFY(glyph.save(out.filePath("peer-glyph.png")));
    pixmapItems_.start(
        "/usr/bin/python3",
        {QString::fromStdString(zarp::checkout::source_path("ZarpIsland/tests/tray_items/sni_items.py").string()), "2",
         out.path()});
    QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), qsizetype(4), 20000);
    QTRY_VERIFY(control("menubar-hidden") && control("menubar-hidden")->isVisible());
    QVERIFY(find_item(
        control("menubar-hidden"),
        "menubar-tile-" + QString::number(tile_named("Item 0")->property("item").toMap().value("id").toInt())));
    // In the menu bar: the Qt program's and the program's own, named by
    // their programs and titles, with pictures.
    QVERIFY2(tiles().filter("island_tray_peer — Peer Notes").size() == 1, qPrintable(tiles().join(", ")));
    QVERIFY(tiles().filter("island_tray_peer").size() == 2);
    QVERIFY(tiles().filter("python3").size() == 2);
    QTRY_VERIFY(control("menubar-shown")->isVisible());
    for (QQuickItem* tile : {tile_named("Peer Notes"), tile_named("Zarp Calendar"), tile_named("Item 1")}) {
      QVERIFY(tile != nullptr);
      QVERIFY(tile->property("item").toMap().value("image").toString().startsWith("data:image/png;base64,"));
    }
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(400);
      QVERIFY(
          island_window()->grabWindow().save(folder + (english ? "/island-menubar.png" : "/island-menubar-zh.png")));
    }

    // The Qt program's menu, read through dbusmenu, with its entries. The
    // body has grown by the sections: clicked once it is at rest.
    QTRY_VERIFY(settled(island.controller));
    QQuickItem* notes = tile_named("Peer Notes");
    QTest::mouseClick(island_window(), Qt::LeftButton, Qt::NoModifier,
                      notes->mapToScene(QPointF(notes->width() / 2, 12)).toPoint());
    QTRY_VERIFY(!island.model->property("open").toBool());
    QTRY_VERIFY(shown_menu() != nullptr);
    QStringList entries;
    for (QAction* action : shown_menu()->actions()) entries << (action->isSeparator() ? "--" : action->text());
    QCOMPARE(entries, (QStringList{"Say &hello", "--", "Quit peer"}));
    shown_menu()->actions().first()->trigger();
    QTRY_COMPARE(read_file(out.filePath("qt")), QString("hello"));
    shown_menu()->close();

    // The program's own item has no menu: the click reaches its handler.
    open_on_tab(6, "menubar-page", island);
    QTRY_VERIFY(tile_named("Zarp Calendar") != nullptr);
    QQuickItem* own = tile_named("Zarp Calendar");
    QTest::mouseClick(island_window(), Qt::LeftButton, Qt::NoModifier,
                      own->mapToScene(QPointF(own->width() / 2, 12)).toPoint());
    QTRY_COMPARE(read_file(out.filePath("program")), QString("clicked"));

    // A program that ends takes its item along.
    open_on_tab(6, "menubar-page", island);
    qtPeer_.kill();
    qtPeer_.waitForFinished();
    QTRY_COMPARE_WITH_TIMEOUT(tiles().size(), qsizetype(3), 15000);
    zarp_island_destroy();
  }

  void cleanupTestCase() {
    for (QProcess* p : {&pixmapItems_, &programPeer_, &qtPeer_, &watcher_}) {
      p->kill();
      p->waitForFinished();
    }
  }
};

int main(int argc, char** argv) {
  const int daemon = start_own_session_bus();
  if (daemon == 0) return 1;
  int rc = 0;
  {
    QApplication app(argc, argv);
    MenuBarTabTest test;
    rc = QTest::qExec(&test, argc, argv);
  }
  stop_own_session_bus_and_exit(daemon, rc);
}

#include "menubar_tab_test.moc"
