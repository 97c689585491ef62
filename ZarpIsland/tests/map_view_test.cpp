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

#include "controller/symbol_glyph_item.h"
#include "map/map_item.h"
#include "model/island_model.h"
#include "shared/header_fit.h"
#include "shared/shell_motion.h"
#include "test_support.h"
#include "tips/island_tip_window.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

// Depth-first search of the visual tree, testing the item itself before its children, so the first
// match in child order wins. Hidden items are found too, which is why callers check isVisible()
// separately. A null start gives null, so a missing root ends in a failed check instead of a crash
// here.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

// What the header reads of the controller: the motion and the slides.
class ControllerStandIn : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
  Q_PROPERTY(double shownExpansion READ shownExpansion CONSTANT)
  Q_PROPERTY(double hoverScale READ hoverScale CONSTANT)
 public:
  // These three are CONSTANT properties without a change signal, so bindings on them keep their
  // first value. The header is thus seen in one settled state, with motion reduced.
  bool reduceMotion() const { return true; }
  double shownExpansion() const { return 1; }
  double hoverScale() const { return 1; }
  // QML finds these methods by name and passes plain values, so names and argument order have to
  // match the calls in the views. The arithmetic is the real shared function's and is not copied
  // here.
  Q_INVOKABLE QPointF tabSlideOffset(QPointF compact, QPointF expanded, bool inCompactRow, double p, double h) const {
    return tab_slide_offset(TabSlot{compact, expanded}, inCompactRow, p, h);
  }
  Q_INVOKABLE QVariantMap ridingCat(double panelWidth, double notchWidth, double sideWidth, bool, bool, bool) const {
    // The third width is the notch plus both sides, but at least 246: a notch of 150 with sides of
    // 40 makes 230 and is raised to 246, with sides of 60 it is 270. The three flags are ignored,
    // so the cat counts as shown in any state.
    const RiderAnchors at = riding_cat_anchors(panelWidth, notchWidth, std::max(246.0, notchWidth + 2 * sideWidth), 30);
    return {{"compact", at.compact}, {"expanded", at.expanded}, {"shown", true}};
  }
  Q_INVOKABLE double headerSlideOffset(double compactX, double expandedX, double p, double h) const {
    return header_slide_offset(compactX, expandedX, p, h);
  }
};

}  // namespace

// Both tests follow one path: fill a model, hand it to a QQuickView as the context property
// "island" beside a replacement controller, load the real QML file, then look items up by object
// name and compare them with the model. Later model calls have to reach the loaded page through
// its bindings.
class MapViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Registration has to come before a page is loaded, because QML resolves type names while it
    // compiles the file.
    qmlRegisterType<IslandMapItem>("ZarpIsland", 1, 0, "IslandMap");
    qmlRegisterType<SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
    register_island_tips();
  }

  void places_steps_and_picture() {
    IslandModel model(&support::record_sent, nullptr);
    Json snapshot = support::base_snapshot();
    snapshot["locale"] = "en";
    snapshot["tasks"].push_back(support::task("t2", "Plan the trip"));
    model.applySnapshotText(dump_json(snapshot));
    model.selectTask("t1", false);
    // The page reads the controller by property name, so a property map with the needed keys will
    // do. It is declared before the view, as the model is: locals are destroyed in reverse order,
    // so both outlive the bindings that use them.
    QQmlPropertyMap controller;
    controller.insert("reduceMotion", true);
    controller.insert("fixedFontFamily", "DejaVu Sans Mono");
    QQuickView view;
    // Context properties are set before setSource(), since bindings are first evaluated during
    // loading and would not find the names otherwise.
    view.engine()->rootContext()->setContextProperty("island", &model);
    view.engine()->rootContext()->setContextProperty("controller", &controller);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(606, 400);
    view.setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path(ZARP_ISLAND_QML_DIR "/MapPage.qml").string())));
    QVERIFY2(view.status() == QQuickView::Ready,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    // Exposure comes first because an unexposed window need not render, and both the map's places
    // and the grabbed picture depend on the window being laid out and drawn.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem* root = view.rootObject();
    QTRY_VERIFY(findItem(root, "map-place-t1") && findItem(root, "map-place-t2"));
    // The view stretches the root to 400, but its implicit height stays the page's own wish: 236 +
    // 12 + 40 = 288.
    QCOMPARE(root->implicitHeight(), 236 + 12 + 40.0);
    QCOMPARE(findItem(root, "map-suggestion-title")->property("text").toString(), QString("Write the report"));
    QVERIFY(!findItem(root, "step-overlay")->isVisible());
    // Each place carries its task's title as hover label.
    const auto tip_of = [](QQuickItem* place) -> QString {
      // property() gives an invalid QVariant for a name the object lacks, so children without a
      // title are skipped. If none has one, the empty string fails the comparison.
      for (QQuickItem* child : place->childItems())
        if (child->property("title").isValid()) return child->property("title").toString();
      return {};
    };
    QCOMPARE(tip_of(findItem(root, "map-place-t2")), QString("Plan the trip"));
    QCOMPARE(tip_of(findItem(root, "map-place-t1")), QString("Write the report"));

    // The picture: the map's own pixels, not the window's clear colour.
    const QImage frame = view.grabWindow();
    // Only a difference between two points is asked for, so the test does not depend on exact
    // colours. The grabbed image counts device pixels, so these coordinates equal the page's at a
    // device pixel ratio of 1.
    QVERIFY(frame.pixelColor(300, 120) != frame.pixelColor(300, 280));

    // The page stays loaded here: entering the task in the model alone has to bring up the
    // overlay, its two rows and the new button text.
    model.selectTask("t1", true);
    QTRY_VERIFY(findItem(root, "step-overlay")->isVisible());
    QVERIFY(findItem(root, "step-row-0") && findItem(root, "step-row-1"));
    QCOMPARE(findItem(root, "step-counter")->property("text").toString(), QString("Step 1 of 2"));
    QCOMPARE(findItem(root, "map-main")->property("text").toString(), QString("Start from this step"));
    QVERIFY(!findItem(root, "map-show-another")->isVisible());
  }

  // The header row at the default width with a 150-point notch: every
  // visible tab has its button, the right group starts after the notch and
  // ends before the sound and settings buttons.
  void header_row_places_its_pieces() {
    IslandModel model(&support::record_sent, nullptr);
    // In a view of 670 the notch leaves (670 - 150) / 2 = 260 on either side. The left group
    // therefore has to end by 260, and the right group may start at 260 + 150 = 410.
    model.setNotchWidth(150);
    ControllerStandIn controller;
    QQuickView view;
    view.engine()->rootContext()->setContextProperty("island", &model);
    view.engine()->rootContext()->setContextProperty("controller", &controller);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(670, 32);
    view.setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path(ZARP_ISLAND_QML_DIR "/HeaderRow.qml").string())));
    QVERIFY2(view.status() == QQuickView::Ready,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem* root = view.rootObject();
    const auto fit = model.headerFit();
    double rightEnd = 0;
    for (int t : model.visibleTabs()) {
      QQuickItem* tab = findItem(root, "tab-" + model.tabName(t));
      QVERIFY2(tab, qPrintable(model.tabName(t)));
      // A tab's own position is relative to its parent, so it is mapped into the root's
      // coordinates before it is compared with the notch edges.
      const QRectF r(tab->mapToItem(root, QPointF(0, 0)), QSizeF(tab->width(), tab->height()));
      // The fit decides which side a tab belongs to. The test takes that as given and checks that
      // the drawn button agrees with it.
      const bool right = std::count(fit.right.begin(), fit.right.end(), t) > 0;
      if (right) QVERIFY2(r.left() >= 260 + 150 - 0.01, qPrintable(model.tabName(t)));
      else QVERIFY2(r.right() <= 260, qPrintable(model.tabName(t)));
      if (right) rightEnd = std::max(rightEnd, r.right());
    }
    QQuickItem* sound = findItem(root, "header-sound");
    QVERIFY(rightEnd <= sound->mapToItem(root, QPointF(0, 0)).x() + 0.01);
    // The button's width follows from the fit's spacing, so it is compared with the fit and not
    // with a fixed number.
    QCOMPARE(sound->width(), fit.spacing + 14);
    QVERIFY(!findItem(root, "header-talk")->isVisible());
    QVERIFY(!findItem(root, "badge-1")->isVisible());
    // The badge is checked right after the setter, without waiting, so the change has to reach the
    // view through a direct signal.
    model.setShowsTabShortcuts(true);
    QVERIFY(findItem(root, "badge-1")->isVisible());
  }
};

QTEST_MAIN(MapViewTest)
#include "map_view_test.moc"
