// The map's camera: where it looks, how the driver eases or jumps, and the
// wheel, pinch and zoom-button rules.
#include <QtTest>

#include <cmath>

#include "map/map_camera.h"

using namespace zarp::native_island;

namespace {

IslandTask make(const std::string& id, bool today = true) {
  IslandTask t;
  t.id = id;
  t.priority = 2;
  t.today = today;
  return t;
}

}  // namespace

class MapCameraTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { PackingCache::shared().clear(); }

  // Without a selection the middle of zone 0 sits at the view's centre
  // (plus the pan), the reticle there with half size 20.
  void no_selection_centres_zone_zero() {
    const auto layout = build_world_layout({});
    const auto camera = target_camera(layout, {std::nullopt, false, 1, QPointF(10, -5)}, QSizeF(600, 236));
    const QPointF centre = layout.zones[0].center();
    QCOMPARE(camera.offset, QPointF(300 - centre.x() + 10, 118 - centre.y() - 5));
    QCOMPARE(camera.reticle->center, QPointF(310, 113));
    QCOMPARE(camera.reticle->halfSize, 20.0);
  }

  // At ordinary zoom the camera looks between the place and its zone's
  // middle, kept within the 40-point margin; entered, right at the place.
  void selection_focus_data() {
    QTest::addColumn<bool>("entry");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("onAnchor");
    QTest::newRow("ordinary zoom: midpoint") << false << 1.0 << false;
    QTest::newRow("zoom above 1.3: the place") << false << 1.4 << true;
    QTest::newRow("entered: the place") << true << 2.8 << true;
  }
  void selection_focus() {
    QFETCH(bool, entry);
    QFETCH(double, zoom);
    QFETCH(bool, onAnchor);
    std::vector<IslandTask> tasks{make("a"), make("b"), make("c"), make("d"), make("e")};
    const auto layout = build_world_layout(tasks);
    const auto& node = layout.nodes[4];
    const QSizeF view(1000, 1000);  // wide enough that the margin never clamps
    const auto camera = target_camera(layout, {node.task.id, entry, zoom, {}}, view);
    const QPointF focus = onAnchor ? node.point : (node.point + layout.zones[0].center()) / 2;
    const QPointF expected(500 - focus.x() * zoom, 500 - focus.y() * zoom);
    QVERIFY(std::abs(camera.offset.x() - expected.x()) < 1e-9 && std::abs(camera.offset.y() - expected.y()) < 1e-9);
    QCOMPARE(camera.reticle->halfSize, node.radius * zoom + 11);
    QCOMPARE(camera.reticle->center, camera.offset + node.point * zoom);
  }

  // A view under 80 points pins the focus to the place.
  void tiny_view_pins_the_anchor() {
    const auto layout = build_world_layout({make("a"), make("b")});
    const auto& node = layout.nodes[1];
    const auto camera = target_camera(layout, {node.task.id, false, 1, {}}, QSizeF(60, 60));
    QCOMPARE(camera.offset, QPointF(30 - node.point.x(), 30 - node.point.y()));
  }

  void wheel_and_pinch_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("expected");
    QTest::newRow("wheel up 10") << "wheel" << 1.0 << 10.0 << std::exp(0.12);
    QTest::newRow("wheel stops at 2.6") << "wheel" << 2.5 << 100.0 << 2.6;
    QTest::newRow("wheel stops at 0.5") << "wheel" << 0.6 << -100.0 << 0.5;
    QTest::newRow("pinch out 0.1") << "pinch" << 1.0 << 0.1 << 1.1;
    QTest::newRow("pinch -1 floors at 0.1 then 0.5") << "pinch" << 2.0 << -1.0 << 0.5;
    QTest::newRow("button in from 2.4") << "in" << 2.4 << 0.0 << 2.6;
    QTest::newRow("button out from 0.6") << "out" << 0.6 << 0.0 << 0.5;
    QTest::newRow("button in from 1") << "in" << 1.0 << 0.0 << 1.3;
  }
  void wheel_and_pinch() {
    QFETCH(QString, kind);
    QFETCH(double, zoom);
    QFETCH(double, input);
    QFETCH(double, expected);
    double got = 0;
    if (kind == "wheel") got = wheel_zoom(zoom, input);
    else if (kind == "pinch") got = pinch_zoom(zoom, input);
    else got = zoom_step(zoom, QPointF(12, -6), kind == "in").first;
    QVERIFY2(std::abs(got - expected) < 1e-12, qPrintable(QString::number(got)));
  }

  // The zoom buttons scale the pan by the actual ratio (1 at a limit).
  void zoom_buttons_scale_the_pan() {
    const auto [z, pan] = zoom_step(2.4, QPointF(24, -12), true);
    QCOMPARE(z, 2.6);
    QVERIFY(std::abs(pan.x() - 24 * 2.6 / 2.4) < 1e-12);
    const auto [z2, pan2] = zoom_step(2.6, QPointF(24, -12), true);
    QCOMPARE(z2, 2.6);
    QCOMPARE(pan2, QPointF(24, -12));
  }

  void pan_is_clamped_data() {
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("dx");
    QTest::addColumn<QPointF>("expected");
    QTest::newRow("700 is the least limit") << QRectF(30, 36, 646, 474) << 1.0 << 1000.0 << QPointF(700, 5);
    QTest::newRow("zoom scales it") << QRectF(30, 36, 646, 474) << 0.5 << -1000.0 << QPointF(-350, 5);
    QTest::newRow("a wide world widens it") << QRectF(0, 0, 900, 300) << 1.0 << 2000.0 << QPointF(900, 5);
    QTest::newRow("within the limit") << QRectF(0, 0, 900, 300) << 1.0 << 40.0 << QPointF(40, 5);
  }
  void pan_is_clamped() {
    QFETCH(QRectF, bounds);
    QFETCH(double, zoom);
    QFETCH(double, dx);
    QFETCH(QPointF, expected);
    QCOMPARE(clamp_map_pan({}, dx, 5, bounds, zoom), expected);
  }

  void zoom_modifier() {
    QVERIFY(zoom_modifier_held(Qt::ControlModifier));
    QVERIFY(zoom_modifier_held(Qt::MetaModifier | Qt::ShiftModifier));
    QVERIFY(!zoom_modifier_held(Qt::ShiftModifier | Qt::AltModifier));
  }

  void timing_curves() {
    QCOMPARE(timing_curve(0.2, 0.8, 0.2, 1, 0), 0.0);
    QCOMPARE(timing_curve(0.2, 0.8, 0.2, 1, 1.5), 1.0);
    QCOMPARE(timing_curve(0.2, 0.8, 0.2, 1, std::nan("")), 0.0);
    // Fast start: well past half way at a quarter of the time.
    QVERIFY(timing_curve(0.2, 0.8, 0.2, 1, 0.25) > 0.6);
    // The reticle's curve overshoots above 1 before settling.
    double peak = 0;
    for (double p = 0; p < 1; p += 0.01) peak = std::max(peak, timing_curve(0.3, 1.5, 0.5, 1, p));
    QVERIFY(peak > 1.05);
  }

  // First appearance jumps; a new selection glides over 0.65 s; a change of
  // the pan alone, a wheel (revision), a drag or reduce motion jump.
  void driver_eases_or_jumps_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("glides");
    QTest::newRow("new selection glides") << "select" << true;
    QTest::newRow("pan alone jumps") << "pan" << false;
    QTest::newRow("wheel revision jumps") << "revision" << false;
    QTest::newRow("while dragging jumps") << "drag" << false;
    QTest::newRow("reduce motion jumps") << "reduce" << false;
  }
  void driver_eases_or_jumps() {
    QFETCH(QString, change);
    QFETCH(bool, glides);
    MapCameraDriver driver;
    double now = 100;
    driver.clock = [&] { return now; };
    MapCamera a{QPointF(0, 0), 1, MapReticle{QPointF(10, 10), 20}};
    MapCamera b{QPointF(-200, 40), 1, MapReticle{QPointF(50, 10), 30}};
    MapCameraDriver::Observed seen{{}, std::string("a"), 0};
    driver.reset(a, seen);
    QCOMPARE(driver.camera(), a);
    if (change == "select") seen.selected.emplace(1, 'b');
    if (change == "pan") seen.pan = QPointF(30, 0);
    if (change == "revision") seen.revision = 1;
    driver.follow(b, change == "reduce", seen, change == "drag");
    if (!glides) {
      QCOMPARE(driver.camera(), b);
      QVERIFY(!driver.moving());
      return;
    }
    QVERIFY(driver.moving());
    QCOMPARE(driver.camera(), a);
    now += 0.2;
    driver.step();
    const double x = driver.camera().offset.x();
    QVERIFY(x < 0 && x > -200);
    now += 0.5;  // 0.7 s in: past the end
    driver.step();
    QCOMPARE(driver.camera(), b);
    QVERIFY(!driver.moving());
    QCOMPARE(*driver.target(), b);
  }

  // The same target again does nothing; stop() forgets it so the next
  // follow jumps.
  void driver_ignores_repeats_and_stop_forgets() {
    MapCameraDriver driver;
    double now = 0;
    driver.clock = [&] { return now; };
    MapCamera a{QPointF(0, 0), 1, MapReticle{QPointF(10, 10), 20}};
    MapCamera b{QPointF(80, 0), 1, MapReticle{QPointF(90, 10), 20}};
    MapCameraDriver::Observed seen{{}, std::string("a"), 0};
    driver.reset(a, seen);
    driver.follow(a, false, seen, false);
    QVERIFY(!driver.moving());
    driver.stop();
    QVERIFY(!driver.target());
    driver.follow(b, false, seen, false);
    QCOMPARE(driver.camera(), b);
  }
};

QTEST_MAIN(MapCameraTest)
#include "map_camera_test.moc"
