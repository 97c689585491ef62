// The map page's real views, offscreen: the IslandMap item lays a tap
// square over every task, entering a task shows its step rows, and the
// map paints into an image (grabbed from the window).
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "map/map_item.h"
#include "model/island_model.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

}  // namespace

class MapViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { qmlRegisterType<IslandMapItem>("ZarpIsland", 1, 0, "IslandMap"); }

  void places_steps_and_picture() {
    IslandModel model(&support::record_sent, nullptr);
    Json snapshot = support::base_snapshot();
    snapshot["locale"] = "en";
    snapshot["tasks"].push_back(support::task("t2", "Plan the trip"));
    model.applySnapshotText(dump_json(snapshot));
    model.selectTask("t1", false);
    QQmlPropertyMap controller;
    controller.insert("reduceMotion", true);
    controller.insert("fixedFontFamily", "DejaVu Sans Mono");
    QQuickView view;
    view.engine()->rootContext()->setContextProperty("island", &model);
    view.engine()->rootContext()->setContextProperty("controller", &controller);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(606, 400);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARP_ISLAND_QML_DIR "/MapPage.qml")));
    QVERIFY2(view.status() == QQuickView::Ready,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem* root = view.rootObject();
    QTRY_VERIFY(findItem(root, "map-place-t1") && findItem(root, "map-place-t2"));
    QCOMPARE(root->implicitHeight(), 236 + 12 + 40.0);
    QCOMPARE(findItem(root, "map-suggestion-title")->property("text").toString(), QString("Write the report"));
    QVERIFY(!findItem(root, "step-overlay")->isVisible());

    // The picture: the map's own pixels, not the window's clear colour.
    const QImage frame = view.grabWindow();
    QVERIFY(frame.pixelColor(300, 120) != frame.pixelColor(300, 280));

    model.selectTask("t1", true);
    QTRY_VERIFY(findItem(root, "step-overlay")->isVisible());
    QVERIFY(findItem(root, "step-row-0") && findItem(root, "step-row-1"));
    QCOMPARE(findItem(root, "step-counter")->property("text").toString(), QString("Step 1 of 2"));
    QCOMPARE(findItem(root, "map-main")->property("text").toString(), QString("Start from this step"));
    QVERIFY(!findItem(root, "map-show-another")->isVisible());
  }
};

QTEST_MAIN(MapViewTest)
#include "map_view_test.moc"
