// The island body's outline, the travelling pieces, the shell's look and the
// spring that moves it.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include <cmath>

#include "shared/operations.h"
#include "shared/shell_motion.h"
#include "shared/spring_animation.h"
#include "shared/window_shape.h"

using namespace zarp::native_island;

class ShellMotionTest : public QObject {
  Q_OBJECT
 private slots:
  void outline_radii_data() {
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("expansion");
    QTest::addColumn<double>("ear");
    QTest::addColumn<double>("bottom");
    QTest::newRow("compact bar") << 200.0 << 32.0 << 0.0 << 4.0 << 15.0;
    QTest::newRow("expanded panel") << 500.0 << 240.0 << 1.0 << 12.0 << 24.0;
    QTest::newRow("halfway") << 500.0 << 240.0 << 0.5 << 8.0 << 19.5;
    // A short body limits the bottom corners to h − r.
    QTest::newRow("16 high") << 200.0 << 16.0 << 0.0 << 4.0 << 12.0;
    // Out-of-range expansions are clamped.
    QTest::newRow("below 0") << 200.0 << 32.0 << -3.0 << 4.0 << 15.0;
    QTest::newRow("above 1") << 500.0 << 240.0 << 7.0 << 12.0 << 24.0;
    // A narrow body limits the ears to an eighth of its width.
    QTest::newRow("narrow") << 40.0 << 240.0 << 1.0 << 5.0 << 15.0;
  }
  void outline_radii() {
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(double, expansion);
    QFETCH(double, ear);
    QFETCH(double, bottom);
    const auto r = island_shape_radii(w, h, expansion);
    QCOMPARE(r.ear, ear);
    QCOMPARE(r.bottom, bottom);
  }

  // The path flares at the top (it covers the whole top edge but not the
  // sides just below it) and rounds the bottom corners; an empty rectangle
  // draws nothing.
  void outline_path_covers_the_body() {
    const QPainterPath compact = island_shape_path(QRectF(0, 0, 200, 32), 0);
    QVERIFY(compact.contains(QPointF(1.5, 0.1)));  // the ear meets the top edge
    QVERIFY(compact.contains(QPointF(198.5, 0.1)));
    QCOMPARE(compact.boundingRect(), QRectF(0, 0, 200, 32));
    QVERIFY(!compact.contains(QPointF(1, 3.5)));     // beside the left ear
    QVERIFY(compact.contains(QPointF(5, 16)));       // the side, below the ear
    QVERIFY(!compact.contains(QPointF(5.5, 31.5)));  // outside the bottom corner
    QVERIFY(compact.contains(QPointF(100, 31.5)));
    const QPainterPath expanded = island_shape_path(QRectF(0, 0, 500, 240), 1);
    QVERIFY(!expanded.contains(QPointF(5, 16)));  // the wider ear leaves this out
    QVERIFY(expanded.contains(QPointF(14, 16)));
    QCOMPARE(expanded.boundingRect(), QRectF(0, 0, 500, 240));
    QVERIFY(island_shape_path(QRectF(0, 0, 0, 30), 1).isEmpty());
    QVERIFY(island_shape_path(QRectF(0, 0, 200, -1), 1).isEmpty());
  }

  // The views' body draws the SVG path data of the outline: read back by
  // Qt SVG it covers the same pixels as the outline itself, compact and
  // expanded (only pixels whose centre sits on the edge may differ).
  void outline_svg_draws_the_outline() {
    for (const auto& [size, expansion] : {std::pair{QSizeF(200, 32), 0.0}, std::pair{QSizeF(500, 240), 1.0}}) {
      const QRectF rect(QPointF(0, 0), size);
      const QString data = island_shape_svg(rect, expansion);
      QVERIFY(data.startsWith("M "));
      QSvgRenderer svg(
          QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2' viewBox='0 0 %1 %2'>"
                         "<path fill='black' d='%3'/></svg>")
              .arg(size.width())
              .arg(size.height())
              .arg(data)
              .toUtf8());
      QVERIFY(svg.isValid());
      QImage image(size.toSize(), QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      svg.render(&painter, rect);
      painter.end();
      const QPainterPath outline = island_shape_path(rect, expansion);
      int painted = 0, differ = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const bool inked = qAlpha(image.pixel(x, y)) > 127;
          painted += inked ? 1 : 0;
          differ += inked != outline.contains(QPointF(x + 0.5, y + 0.5)) ? 1 : 0;
        }
      QVERIFY(painted > image.width() * image.height() * 9 / 10);
      QVERIFY2(differ < 8, qPrintable(QString::number(differ)));
    }
    QVERIFY(island_shape_svg(QRectF(0, 0, 0, 30), 1).isEmpty());
  }

  void riders_and_slides_data() {
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("h");
    QTest::addColumn<QPointF>("rider");
    QTest::addColumn<double>("header");
    QTest::addColumn<QPointF>("compactRowTab");
    QTest::addColumn<QPointF>("expandedRowTab");
    // compact point (−110, 7), expanded point (−230, 8).
    QTest::newRow("compact") << 0.0 << 1.0 << QPointF(-110, 7) << 120.0 << QPointF(0, 0) << QPointF(120, -1);
    QTest::newRow("expanded") << 1.0 << 1.0 << QPointF(-230, 8) << 0.0 << QPointF(-120, 1) << QPointF(0, 0);
    QTest::newRow("halfway") << 0.5 << 1.0 << QPointF(-170, 7.5) << 60.0 << QPointF(-60, 0.5) << QPointF(60, -0.5);
    // Hovering the compact body scales the rider's place with the body.
    QTest::newRow("compact hovered") << 0.0 << 1.1 << QPointF(-121, 7.7) << 109.0 << QPointF(0, 0)
                                     << QPointF(109, -0.3);
  }
  void riders_and_slides() {
    QFETCH(double, p);
    QFETCH(double, h);
    QFETCH(QPointF, rider);
    QFETCH(double, header);
    QFETCH(QPointF, compactRowTab);
    QFETCH(QPointF, expandedRowTab);
    const QPointF c(-110, 7), x(-230, 8);
    const auto near = [](QPointF a, QPointF b) {
      return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
    };
    QVERIFY(near(shell_rider_offset(c, x, p, h), rider));
    QVERIFY(std::abs(header_slide_offset(c.x(), x.x(), p, h) - header) < 1e-9);
    QVERIFY(near(tab_slide_offset(TabSlot{c, x}, true, p, h), compactRowTab));
    QVERIFY(near(tab_slide_offset(TabSlot{c, x}, false, p, h), expandedRowTab));
    QCOMPARE(tab_slide_offset(std::nullopt, false, p, h), QPointF(0, 0));
  }

  void riding_cat_places_data() {
    QTest::addColumn<double>("panel");
    QTest::addColumn<double>("notch");
    QTest::addColumn<double>("compact");
    QTest::addColumn<QPointF>("compactAt");
    QTest::addColumn<QPointF>("expandedAt");
    // A wide side: padding 12, inset 8; the cat 12.5 inside the compact bar.
    QTest::newRow("wide sides") << 600.0 << 150.0 << 300.0 << QPointF(-137.5, 7) << QPointF(-268, 8);
    // Side (460 − 40) / 2 = 210 < 220: narrow, padding 8, inset 6.
    QTest::newRow("narrow sides") << 460.0 << 40.0 << 246.0 << QPointF(-110.5, 7) << QPointF(-204, 8);
    // Exactly 220 is not narrow; a negative notch counts as none.
    QTest::newRow("side of 220") << 440.0 << -5.0 << 246.0 << QPointF(-110.5, 7) << QPointF(-188, 8);
  }
  void riding_cat_places() {
    QFETCH(double, panel);
    QFETCH(double, notch);
    QFETCH(double, compact);
    QFETCH(QPointF, compactAt);
    QFETCH(QPointF, expandedAt);
    const RiderAnchors at = riding_cat_anchors(panel, notch, compact, 30);
    QCOMPARE(at.compact, compactAt);
    QCOMPARE(at.expanded, expandedAt);
    // Closed, the rider stands at the bar's place; open, at the header's;
    // half open, halfway between.
    QCOMPARE(shell_rider_offset(at.compact, at.expanded, 0, 1), compactAt);
    QCOMPARE(shell_rider_offset(at.compact, at.expanded, 1, 1), expandedAt);
    QCOMPARE(shell_rider_offset(at.compact, at.expanded, 0.5, 1), (compactAt + expandedAt) / 2);
  }

  void riding_cat_shows_where_its_form_has_it_data() {
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("headerHasAgents");
    QTest::addColumn<bool>("glyphIsCat");
    QTest::addColumn<bool>("shown");
    QTest::newRow("open with the agents tab") << true << true << false << true;
    QTest::newRow("open without it (fewer than two tabs)") << true << false << true << false;
    QTest::newRow("compact with the cat glyph") << false << false << true << true;
    QTest::newRow("compact with a phase glyph") << false << true << false << false;
  }
  void riding_cat_shows_where_its_form_has_it() {
    QFETCH(bool, expanded);
    QFETCH(bool, headerHasAgents);
    QFETCH(bool, glyphIsCat);
    QFETCH(bool, shown);
    QCOMPARE(riding_cat_shown(expanded, headerHasAgents, glyphIsCat), shown);
  }

  // The window's shapes: a window 664 × 130 holding a 300 × 30 compact body
  // at x 182 (or the 600-wide open body at x 32) and a 600-point panel. Under
  // the pointer the compact body is drawn 1.1 times larger from its top
  // centre (330 × 33 at x 167, its sides 4.4 in from there).
  void window_shape_choice_data() {
    QTest::addColumn<bool>("compositing");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<double>("hoverScale");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("input");
    QTest::newRow("no compositor: the body") << false << false << 1.0 << QPoint(332, 15) << true << true;
    QTest::newRow("no compositor: nothing below") << false << false << 1.0 << QPoint(332, 45) << false << false;
    QTest::newRow("no compositor: nothing beside") << false << false << 1.0 << QPoint(100, 15) << false << false;
    QTest::newRow("compositor: the body takes clicks") << true << false << 1.0 << QPoint(332, 15) << true << true;
    QTest::newRow("compositor: shadow below, no clicks") << true << false << 1.0 << QPoint(332, 45) << true << false;
    QTest::newRow("compositor: shadow 32 below at most") << true << false << 1.0 << QPoint(332, 62) << false << false;
    QTest::newRow("compositor: shadow beside within the panel")
        << true << false << 1.0 << QPoint(40, 15) << true << false;
    QTest::newRow("compositor: never wider than the panel") << true << false << 1.0 << QPoint(20, 15) << false << false;
    QTest::newRow("compositor: a rounded corner stays click-through")
        << true << false << 1.0 << QPoint(183, 29) << true << false;
    QTest::newRow("compositor, open: shadow below") << true << true << 1.0 << QPoint(332, 120) << true << false;
    QTest::newRow("compositor, open: body") << true << true << 1.0 << QPoint(332, 50) << true << true;
    QTest::newRow("no compositor, open: nothing below") << false << true << 1.0 << QPoint(332, 120) << false << false;
    // The enlarged body: its wider sides and lower edge are drawn, with or
    // without a compositor, but only the body at its own size takes the
    // pointer.
    QTest::newRow("no compositor, hovered: the wider side")
        << false << false << 1.1 << QPoint(174, 15) << true << false;
    QTest::newRow("no compositor, at rest: no wider side")
        << false << false << 1.0 << QPoint(174, 15) << false << false;
    QTest::newRow("no compositor, hovered: the lower edge")
        << false << false << 1.1 << QPoint(332, 31) << true << false;
    QTest::newRow("no compositor, at rest: no lower edge")
        << false << false << 1.0 << QPoint(332, 31) << false << false;
    QTest::newRow("no compositor, hovered: nothing past the side")
        << false << false << 1.1 << QPoint(169, 15) << false << false;
    QTest::newRow("no compositor, hovered: the far side") << false << false << 1.1 << QPoint(490, 15) << true << false;
    QTest::newRow("compositor, hovered: the wider side") << true << false << 1.1 << QPoint(174, 15) << true << false;
    QTest::newRow("compositor, hovered: the lower edge") << true << false << 1.1 << QPoint(332, 31) << true << false;
    QTest::newRow("compositor, hovered: shadow 32 below the larger body")
        << true << false << 1.1 << QPoint(332, 64) << true << false;
    QTest::newRow("compositor, hovered: still no further") << true << false << 1.1 << QPoint(332, 65) << false << false;
  }
  void window_shape_choice() {
    QFETCH(bool, compositing);
    QFETCH(bool, expanded);
    QFETCH(double, hoverScale);
    QFETCH(QPoint, point);
    QFETCH(bool, drawn);
    QFETCH(bool, input);
    const QRect window(0, 0, 664, 130);
    const QRect body = expanded ? QRect(32, 0, 600, 96) : QRect(182, 0, 300, 30);
    const IslandWindowShape shape = island_window_shape(body, expanded, hoverScale, compositing, 600, window);
    QCOMPARE(shape.drawn.contains(point), drawn);
    QCOMPARE(shape.input.contains(point), input);
    // Clicks pass everywhere but the body at its own size, and nothing is
    // drawn outside the window; without a compositor or an enlarged body the
    // two shapes are one.
    QVERIFY(window.contains(shape.drawn.boundingRect()));
    QCOMPARE(shape.drawn.united(shape.input), shape.drawn);
    QCOMPARE(shape.input, island_window_shape(body, expanded, 1.0, false, 600, window).input);
    if (!compositing && hoverScale == 1.0) QCOMPARE(shape.drawn, shape.input);
  }

  void window_shape_of_a_body_wider_than_the_panel() {
    const QRect window(0, 0, 400, 100);
    const IslandWindowShape shape = island_window_shape(QRect(50, 0, 300, 30), false, 1, true, 200, window);
    // The band is as wide as the body, not the (narrower) panel; as wide as
    // the enlarged body under the pointer.
    QCOMPARE(shape.drawn.boundingRect(), QRect(50, 0, 300, 62));
    QCOMPARE(island_window_shape(QRect(50, 0, 300, 30), false, 1.1, true, 200, window).drawn.boundingRect(),
             QRect(35, 0, 330, 65));
    QVERIFY(island_window_shape(QRect(), false, 1, true, 200, window).drawn.isEmpty());
  }

  void scaled_from_top_centre_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("scaled");
    QTest::newRow("unscaled") << QRectF(182, 0, 300, 30) << 1.0 << QRectF(182, 0, 300, 30);
    QTest::newRow("grown, top centre kept") << QRectF(182, 0, 300, 30) << 1.1 << QRectF(167, 0, 330, 33);
    QTest::newRow("below the top") << QRectF(10, 20, 100, 50) << 1.02 << QRectF(9, 20, 102, 51);
  }
  void scaled_from_top_centre() {
    QFETCH(QRectF, rect);
    QFETCH(double, scale);
    QFETCH(QRectF, scaled);
    const QRectF got = zarp::native_island::scaled_from_top_centre(rect, scale);
    QVERIFY2(qAbs(got.x() - scaled.x()) < 1e-9 && qAbs(got.y() - scaled.y()) < 1e-9 &&
                 qAbs(got.width() - scaled.width()) < 1e-9 && qAbs(got.height() - scaled.height()) < 1e-9,
             qPrintable(QString("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
  }

  void shell_look_data() {
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("hovering");
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("reduce");
    QTest::addColumn<double>("hoverScale");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("y");
    QTest::newRow("rest") << false << false << false << false << 1.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("hover") << false << true << false << false << 1.06 << 0.62 << 12.0 << 4.0;
    // Reduce motion keeps the body's size; the hover shadow still shows.
    QTest::newRow("hover, reduced") << false << true << false << true << 1.0 << 0.62 << 12.0 << 4.0;
    // Hovering the expanded island changes nothing.
    QTest::newRow("expanded hovered") << true << true << false << false << 1.0 << 0.7 << 6.0 << 0.0;
    QTest::newRow("light hover") << false << true << true << false << 1.06 << 0.62 * 0.46 << 12.0 << 4.0;
    QTest::newRow("light expanded") << true << false << true << false << 1.0 << 0.7 * 0.46 << 6.0 << 0.0;
  }
  void shell_look() {
    QFETCH(bool, expanded);
    QFETCH(bool, hovering);
    QFETCH(bool, light);
    QFETCH(bool, reduce);
    QFETCH(double, hoverScale);
    QFETCH(double, opacity);
    QFETCH(double, radius);
    QFETCH(double, y);
    QCOMPARE(shell_hover_scale(1.06, hovering, expanded, reduce), hoverScale);
    const IslandShadowStyle want{opacity, radius, y};
    QCOMPARE(shell_shadow(expanded, hovering, light), want);
  }

  // The effect's kernel gives the blur radius's softness (deviation radius
  // / 2), within the largest kernel the effect takes.
  void shadow_kernel_data() {
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("kernel");
    QTest::addColumn<double>("deviation");
    QTest::newRow("none") << 0.0 << 0.0 << 0.0;
    QTest::newRow("expanded") << 6.0 << 9.0 << 3.0;
    QTest::newRow("hover, at the largest kernel") << 12.0 << 16.0 << 5.1;
  }
  void shadow_kernel() {
    QFETCH(double, radius);
    QFETCH(double, kernel);
    QFETCH(double, deviation);
    QCOMPARE(shadow_blur_kernel(radius), kernel);
    if (kernel > 0) QVERIFY(std::abs((kernel + 1) / 3.3333 - deviation) < 0.05);
  }

  // Closing blurs and shrinks the leaving content; opening after a close
  // starts unblurred; reduced motion neither scales nor blurs.
  void reveal_look_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<bool>("reduce");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("blur");
    QTest::newRow("shown") << true << true << false << 1.0 << 1.0 << 0.0;
    QTest::newRow("closing") << false << true << false << 0.0 << 0.94 << 6.0;
    QTest::newRow("opening") << false << false << false << 0.0 << 0.94 << 0.0;
    QTest::newRow("closing, reduced motion") << false << true << true << 0.0 << 1.0 << 0.0;
    QTest::newRow("shown, reduced motion") << true << false << true << 1.0 << 1.0 << 0.0;
  }
  void reveal_look() {
    QFETCH(bool, shown);
    QFETCH(bool, closing);
    QFETCH(bool, reduce);
    QFETCH(double, opacity);
    QFETCH(double, scale);
    QFETCH(double, blur);
    QCOMPARE(shell_reveal(shown, closing, 0.94, 6, reduce), (IslandRevealVisual{opacity, scale, blur}));
  }

  // The spring starts at rest at 0, overshoots by the damping's ratio and
  // rests at 1 after its settle time.
  void spring_positions() {
    QCOMPARE(spring_position(0.42, 0.8, 0), 0.0);
    const double settle = spring_settle_time(0.42, 0.8);
    QVERIFY(std::abs(spring_position(0.42, 0.8, settle) - 1) < 1.5e-3);
    double peak = 0;
    for (int i = 1; i <= 2000; ++i) peak = std::max(peak, spring_position(0.42, 0.8, settle * i / 2000));
    QVERIFY(std::abs(peak - 1 - spring_overshoot(0.8)) < 1e-4);
    // A critically damped spring never passes its target.
    for (int i = 1; i <= 200; ++i) QVERIFY(spring_position(0.45, 1.0, 0.01 * i) < 1);
  }

  // The shell's animation follows the spring: it lasts the settle time,
  // passes the target by the overshoot ratio and ends exactly on it.
  void spring_animation() {
    SpringAnimation animation;
    animation.setSpring(0.42, 0.8);
    QCOMPARE(animation.duration(), static_cast<int>(std::lround(1000 * spring_settle_time(0.42, 0.8))));
    double peak = 0;
    for (int ms = 0; ms <= animation.duration(); ++ms) {
      animation.setCurrentTime(ms);
      peak = std::max(peak, animation.currentValue().toDouble());
    }
    QVERIFY(std::abs(peak - 1 - spring_overshoot(0.8)) < 1e-3);
    QCOMPARE(animation.currentValue().toDouble(), 1.0);
    animation.setSpring(0.45, 1.0);
    animation.setCurrentTime(animation.duration() / 2);
    const double half = animation.currentValue().toDouble();
    QVERIFY(half > 0.9 && half < 1);
  }
};

QTEST_GUILESS_MAIN(ShellMotionTest)
#include "shell_motion_test.moc"
