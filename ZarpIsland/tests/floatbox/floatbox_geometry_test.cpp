// The float box's placement geometry by examples: docks, cat and box frames,
// a thrown cat's flight, and the tether beside a sidebar.
#include <QTest>

#include "floatbox/floatbox_geometry.h"

using namespace zarp::native_island::floatbox;
using Dock = FloatBoxDock;
Q_DECLARE_METATYPE(std::optional<FloatBoxDock>)

namespace {
const QRectF kScreen(0, 0, 1440, 900);  // bottom-left origin
}

class FloatBoxGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void docks_data() {
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<std::optional<FloatBoxDock>>("dock");
    QTest::newRow("10 from the left, midway") << QPointF(10, 420) << std::optional(Dock::left);
    QTest::newRow("100 from the left, 10 above the bottom") << QPointF(100, 10) << std::optional(Dock::bottomLeft);
    QTest::newRow("100 from the left, 50 above the bottom") << QPointF(100, 50) << std::optional<Dock>();
    QTest::newRow("middle of the top edge") << QPointF(700, 900 - 56) << std::optional<Dock>();
    QTest::newRow("right edge midway") << QPointF(1440 - 60, 420) << std::optional(Dock::right);
    QTest::newRow("bottom middle") << QPointF(700, 5) << std::optional(Dock::bottom);
    QTest::newRow("top right corner") << QPointF(1440 - 56, 900 - 56) << std::optional(Dock::topRight);
    QTest::newRow("top left corner") << QPointF(0, 900 - 70) << std::optional(Dock::topLeft);
    QTest::newRow("bottom right corner") << QPointF(1440 - 70, 0) << std::optional(Dock::bottomRight);
    QTest::newRow("middle of the screen") << QPointF(700, 420) << std::optional<Dock>();
  }
  void docks() {
    QFETCH(QPointF, origin);
    QFETCH(std::optional<FloatBoxDock>, dock);
    QCOMPARE(dockFor(origin, kScreen, kDropMargin), dock);
  }

  void catFrames() {
    QCOMPARE(catFrame(Dock::left, {0, 20}, kScreen), QRectF(-28, 90, 56, 56));
    QCOMPARE(catFrame(Dock::left, {0, 880}, kScreen), QRectF(-28, 900 - 146, 56, 56));
    QCOMPARE(catFrame(Dock::right, {1400, 400}, kScreen), QRectF(1440 - 28, 400, 56, 56));
    QCOMPARE(catFrame(Dock::bottom, {0, 0}, kScreen), QRectF(720 - 90, 10, 180, 44));
    QCOMPARE(catFrame(Dock::free, {2000, -5}, kScreen), QRectF(1440 - 56, 0, 56, 56));
    QCOMPARE(catFrame(Dock::topRight, {0, 0}, kScreen), QRectF(1440 - 66, 900 - 66, 56, 56));
    QCOMPARE(catFrame(Dock::bottomLeft, {0, 0}, kScreen), QRectF(10, 10, 56, 56));
  }

  void boxFrames() {
    const QRectF cat(1400, 300, 56, 56);
    // Far right: the dialog's right edge stays 12 inside the screen.
    // Its top is the cat's top, but at least its height plus 12 above the bottom.
    QCOMPARE(boxFrame(FloatBoxForm::dialog(), 500, 400, cat, kScreen), QRectF(1440 - 512, 12, 500, 400));
    QCOMPARE(boxFrame(FloatBoxForm::dialog(), 500, 200, QRectF(300, 500, 56, 56), kScreen), QRectF(300, 356, 500, 200));
    QCOMPARE(boxFrame(FloatBoxForm::sidebar(true), 380, 50, cat, kScreen), QRectF(0, 0, 380, 900));
    QCOMPARE(boxFrame(FloatBoxForm::sidebar(false), 380, 50, cat, kScreen), QRectF(1060, 0, 380, 900));
    QCOMPARE(boxFrame(FloatBoxForm::island(), 540, 2000, cat, kScreen), QRectF(720 - 270, 10, 540, 900));
    QCOMPARE(boxFrame(FloatBoxForm::bubble(Dock::topLeft), 420, 300, cat, kScreen),
             QRectF(56, 900 - 56 - 300, 420, 300));
    QCOMPARE(boxFrame(FloatBoxForm::bubble(Dock::bottomRight), 420, 300, cat, kScreen),
             QRectF(1440 - 56 - 420, 56, 420, 300));
    QCOMPARE(formWidth(FloatBoxForm::island()), 540.0);
    QCOMPARE(formForDock(Dock::right), FloatBoxForm::sidebar(false));
    QCOMPARE(formForDock(Dock::topLeft), FloatBoxForm::bubble(Dock::topLeft));
  }

  void flights() {
    // Reaching the top edge midway bounces down at 60 % and keeps flying.
    FloatBoxFlight up{{700, 830}, {0, 2000}};
    auto step = up.step(0.016, kScreen);
    QCOMPARE(step.kind, FloatBoxFlight::Step::Kind::moving);
    QCOMPARE(up.origin.y(), 900.0 - 56);
    QVERIFY(qFuzzyCompare(up.velocity.y(), -0.6 * 2000 * 0.92));
    // Reaching a side edge docks there.
    FloatBoxFlight side{{1300, 420}, {8000, 0}};
    QCOMPARE(side.step(0.016, kScreen), (FloatBoxFlight::Step{FloatBoxFlight::Step::Kind::dock, Dock::right}));
    QCOMPARE(side.origin.x(), 1440.0 - 56);
    // Slowing down in the open rests; near an edge it docks with the wider margin.
    FloatBoxFlight slow{{700, 420}, {30, 0}};
    QCOMPARE(slow.step(0.016, kScreen).kind, FloatBoxFlight::Step::Kind::rest);
    FloatBoxFlight nearLeft{{15, 420}, {-20, 0}};
    QCOMPARE(nearLeft.step(0.016, kScreen), (FloatBoxFlight::Step{FloatBoxFlight::Step::Kind::dock, Dock::left}));
  }

  void tether() {
    // Top-left coordinates: a 380-point left sidebar on a 1440-point screen.
    const QRectF screen(0, 0, 1440, 900), box(0, 0, 380, 900);
    QCOMPARE(tetheredFrame(QRectF(0, 40, 1440, 800), true, box, screen), std::optional(QRectF(380, 40, 1060, 800)));
    QCOMPARE(tetheredFrame(QRectF(20, 40, 300, 500), true, box, screen), std::optional(QRectF(380, 40, 300, 500)));
    QCOMPARE(tetheredFrame(QRectF(500, 40, 300, 500), true, box, screen), std::optional<QRectF>());
    const QRectF right(1060, 0, 380, 900);
    QCOMPARE(tetheredFrame(QRectF(0, 0, 1440, 900), false, right, screen), std::optional(QRectF(0, 0, 1060, 900)));
    QVERIFY(stillWhereTethered(QRectF(381, 40, 1060, 800), QRectF(380, 40, 1060, 800)));
    QVERIFY(!stillWhereTethered(QRectF(385, 40, 1060, 800), QRectF(380, 40, 1060, 800)));
  }
};

QTEST_GUILESS_MAIN(FloatBoxGeometryTest)
#include "floatbox_geometry_test.moc"
