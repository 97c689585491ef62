// The tray reader against hostile tray items on a private session bus
// (hostile_tray_items.py beside the suite's watcher): a 15,000-entry menu
// with a deep chain of submenus, layouts whose children hold wrong types,
// a GetLayout of the wrong shape, a menu that never answers, and an SVG
// icon that points at outside pictures. The reader keeps its bounds, reads
// only well-typed nodes, gives up on the silent one, and draws the icon
// without fetching anything; the manager opens the huge menu without
// crashing.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "panels/tray_items/island_menu_bar.h"
#include "panels/tray_items/sni_tray.h"
#include "panels/tray_items/tray_icon_image.h"
#include "tray_items/own_session_bus.h"
#include "zarp/checkout/paths.h"

using namespace zarp::native_island;
using namespace zarp::native_island::testing;

namespace {

QString suiteFile(const char* name) {
  return QString::fromStdString(
      zarp::checkout::source_path(std::string("ZarpIsland/tests/tray_items/") + name).string());
}

int countEntries(const std::vector<SniMenuEntry>& entries, int depth, int& deepest) {
  deepest = std::max(deepest, depth);
  int n = 0;
  for (const SniMenuEntry& entry : entries) n += 1 + countEntries(entry.children, depth + 1, deepest);
  return n;
}

bool hasColour(const QImage& image, QRgb wanted) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) > 200 && qAbs(qRed(pixel) - qRed(wanted)) < 40 && qAbs(qGreen(pixel) - qGreen(wanted)) < 40 &&
          qAbs(qBlue(pixel) - qBlue(wanted)) < 40)
        return true;
    }
  return false;
}

}  // namespace

class HostileTrayTest : public QObject {
  Q_OBJECT
  QTemporaryDir theme_;
  QProcess watcher_, hostile_;
  QTcpServer outside_;
  QString service_;

 private slots:
  void initTestCase() {
    QVERIFY(outside_.listen(QHostAddress::LocalHost));
    // A red picture on disk and a blue square: an icon that drew the
    // picture would hold red.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    QVERIFY(red.save(theme_.filePath("local.png")));
    const QString address = QString("http://127.0.0.1:%1").arg(outside_.serverPort());
    QFile svg(theme_.filePath("hostile-glyph.svg"));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    // Every kind of reference an SVG can make: a style sheet import, paint
    // servers, pictures by address, by path and as a file URL, a <use> of
    // another document.
    const QString far = address, local = theme_.filePath("local.png");
    QStringList lines{
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='22' height='22' "
        "viewBox='0 0 22 22'>",
        "<style>@import url(" + far + "/style.css); .far { fill: url(" + far + "/paint.svg#p); }</style>",
        "<rect x='3' y='3' width='16' height='16' fill='#0000ff'/>",
        "<image x='0' y='0' width='22' height='22' xlink:href='" + far + "/picture.png'/>",
        "<image x='0' y='0' width='22' height='22' href='" + local + "'/>",
        "<image x='0' y='0' width='22' height='22' xlink:href='file://" + local + "'/>",
        "<use xlink:href='" + far + "/other.svg#shape'/>",
        "<rect class='far' x='0' y='0' width='4' height='4' fill='url(" + far + "/fill.svg#f)'/>",
        "</svg>"};
    svg.write(lines.join('\n').toUtf8());
    svg.close();

    watcher_.start("/usr/bin/python3", {suiteFile("sni_watcher.py")});
    QDBusConnection bus = QDBusConnection::sessionBus();
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(kSniWatcherService), 15000);
    hostile_.start("/usr/bin/python3", {suiteFile("hostile_tray_items.py"), theme_.path()});
    QTRY_VERIFY_WITH_TIMEOUT(hostile_.canReadLine() || hostile_.waitForReadyRead(100), 30000);
    const QList<QByteArray> ready = hostile_.readLine().trimmed().split(' ');
    QCOMPARE(ready.value(0), QByteArray("ready"));
    service_ = QString::fromUtf8(ready.value(1));
  }

  void a_huge_menu_is_read_within_its_bounds() {
    const std::vector<SniMenuEntry> entries = readSniMenu(QDBusConnection::sessionBus(), service_, "/MenuHuge");
    QVERIFY(!entries.empty());
    QCOMPARE(entries.front().label, QString("Entry 1"));
    int deepest = 0;
    QVERIFY(countEntries(entries, 1, deepest) <= kSniMenuMostEntries);
    QVERIFY(deepest <= kSniMenuDeepestLevel);
  }

  void children_of_the_wrong_type_are_skipped_not_read() {
    const std::vector<SniMenuEntry> entries = readSniMenu(QDBusConnection::sessionBus(), service_, "/MenuWrong");
    QStringList labels;
    for (const SniMenuEntry& entry : entries) labels << entry.label;
    QCOMPARE(labels, (QStringList{"First good", "Second good"}));
    QCOMPARE(entries.back().children.size(), std::size_t(1));  // its integer child left out
  }

  void a_layout_of_another_shape_or_no_answer_is_no_menu() {
    QVERIFY(readSniMenu(QDBusConnection::sessionBus(), service_, "/MenuShape").empty());
    QVERIFY(readSniMenu(QDBusConnection::sessionBus(), service_, "/MenuSilent").empty());
    // The peer is still there to answer the next reader.
    QVERIFY(!readSniMenu(QDBusConnection::sessionBus(), service_, "/MenuWrong").empty());
  }

  void the_icon_is_drawn_without_outside_references() {
    const SniScan scan = readStatusNotifierItems(QDBusConnection::sessionBus());
    const SniItem* icon = nullptr;
    for (const SniItem& item : scan.items)
      if (item.id == "hostile-icon") icon = &item;
    QVERIFY(icon != nullptr);
    QVERIFY(!icon->image.isNull());
    QVERIFY(hasColour(icon->image, qRgb(0, 0, 255)));
    QVERIFY(!hasColour(icon->image, qRgb(255, 0, 0)));
    QTest::qWait(300);
    QVERIFY2(!outside_.hasPendingConnections() && !outside_.waitForNewConnection(200),
             "drawing the icon reached an outside address");
    // What was left of the document.
    QFile svg(theme_.filePath("hostile-glyph.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray kept = svgWithoutOutsideReferences(svg.readAll()).value_or("");
    QVERIFY(kept.contains("#0000ff"));
    QVERIFY(!kept.contains("127.0.0.1"));
    QVERIFY(!kept.contains("local.png"));
    QCOMPARE(svgWithoutOutsideReferences(R"(<!DOCTYPE svg [<!ENTITY a "aaaa">]><svg>&a;</svg>)"), std::nullopt);
  }

  void the_manager_opens_the_huge_menu() {
    IslandMenuBar bar(QDBusConnection::sessionBus(), std::make_unique<UnavailableWindowServer>());
    bar.english = [] { return true; };
    bar.start();
    std::optional<std::uint32_t> huge;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (const IslandMenuBarItem& item : bar.items())
            if (item.title == "Hostile Huge") huge = item.id;
          return huge.has_value();
        }(),
        15000);
    QVERIFY(bar.openMenu(*huge));
    QTRY_VERIFY_WITH_TIMEOUT(bar.menuShown() != nullptr, 15000);
    QVERIFY(bar.menuShown()->actions().size() <= kSniMenuMostEntries);
    QCOMPARE(bar.menuShown()->actions().first()->text(), QString("Entry 1"));
    bar.menuShown()->close();
    bar.release();
  }

  void cleanupTestCase() {
    for (QProcess* p : {&hostile_, &watcher_}) {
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
    HostileTrayTest test;
    rc = QTest::qExec(&test, argc, argv);
  }
  stop_own_session_bus_and_exit(daemon, rc);
}

#include "hostile_tray_test.moc"
