// The float box's placement geometry by examples: docks, cat and box frames,
// a thrown cat's flight, the tether beside a sidebar, and the card's outline
// (corner radii, the bubble's tail per dock) with its padding and margins.
#include <QTest>

#include <cmath>

#include "floatbox/floatbox_geometry.h"
#include "floatbox/floatbox_shape.h"

using namespace zarp::native_island::floatbox;
using Dock = FloatBoxDock;
// Qt Test carries column values as QVariant, so each type used in addColumn and QFETCH is declared
// here, outside any namespace as the macro demands.
Q_DECLARE_METATYPE(std::optional<FloatBoxDock>)
Q_DECLARE_METATYPE(FloatBoxShape)
Q_DECLARE_METATYPE(FloatBoxForm)
Q_DECLARE_METATYPE(FloatBoxInsets)

namespace {
// y grows upwards here, so a cat of height 56 touches the top edge when its origin is at 900 - 56
// = 844.
const QRectF kScreen(0, 0, 1440, 900);  // bottom-left origin
// The card the outline cases draw in: 300 × 200 at (10, 20).
const QRectF kCard(10, 20, 300, 200);

// Looks for a point where the outline starts or a straight line ends. The element that opens a
// curve holds its first control point, which need not lie on the outline, so it is passed over.
bool hasVertex(const QPainterPath& path, QPointF point) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    if (!e.isCurveTo() && std::abs(e.x - point.x()) < 1e-9 && std::abs(e.y - point.y()) < 1e-9) return true;
  }
  return false;
}
}  // namespace

class FloatBoxGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  // The origin is the cat's lower left corner, and the cat is 56 wide and high, so the gaps to the
  // right and top edges are measured from origin + 56.
  void docks_data() {
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<std::optional<FloatBoxDock>>("dock");
    QTest::newRow("10 from the left, midway") << QPointF(10, 420) << std::optional(Dock::left);
    // Close to the bottom and still fairly near the left side, the corner wins over the bottom
    // edge. The next row, 40 higher at the same x, docks nowhere.
    QTest::newRow("100 from the left, 10 above the bottom") << QPointF(100, 10) << std::optional(Dock::bottomLeft);
    QTest::newRow("100 from the left, 50 above the bottom") << QPointF(100, 50) << std::optional<Dock>();
    // The cat touches the top edge, yet there is no dock for its middle; only the two top corners
    // take a cat.
    QTest::newRow("middle of the top edge") << QPointF(700, 900 - 56) << std::optional<Dock>();
    // The cat's right side is at 1380 + 56 = 1436, 4 short of the edge.
    QTest::newRow("right edge midway") << QPointF(1440 - 60, 420) << std::optional(Dock::right);
    QTest::newRow("bottom middle") << QPointF(700, 5) << std::optional(Dock::bottom);
    QTest::newRow("top right corner") << QPointF(1440 - 56, 900 - 56) << std::optional(Dock::topRight);
    // The cat's top is at 830 + 56 = 886, 14 below the top edge.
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
    // Docked at a side, half the cat is off the screen (x = -28). The wanted y of 20 is raised to
    // 90, the lowest a side dock allows.
    QCOMPARE(catFrame(Dock::left, {0, 20}, kScreen), QRectF(-28, 90, 56, 56));
    // The highest y keeps 90 free above as well: 900 - 90 - 56 = 754.
    QCOMPARE(catFrame(Dock::left, {0, 880}, kScreen), QRectF(-28, 900 - 146, 56, 56));
    // A y within that range is kept, while the given x plays no part: the dock decides it.
    QCOMPARE(catFrame(Dock::right, {1400, 400}, kScreen), QRectF(1440 - 28, 400, 56, 56));
    // At the bottom the frame is a different shape, 180 × 44, centred and 10 above the edge.
    QCOMPARE(catFrame(Dock::bottom, {0, 0}, kScreen), QRectF(720 - 90, 10, 180, 44));
    // A free cat is held wholly on the screen: x 2000 becomes 1384 and y -5 becomes 0.
    QCOMPARE(catFrame(Dock::free, {2000, -5}, kScreen), QRectF(1440 - 56, 0, 56, 56));
    // The corners ignore the given point and keep 10 from both edges: 66 is 56 + 10.
    QCOMPARE(catFrame(Dock::topRight, {0, 0}, kScreen), QRectF(1440 - 66, 900 - 66, 56, 56));
    QCOMPARE(catFrame(Dock::bottomLeft, {0, 0}, kScreen), QRectF(10, 10, 56, 56));
  }

  void boxFrames() {
    const QRectF cat(1400, 300, 56, 56);
    // Far right: the dialog's right edge stays 12 inside the screen.
    // Its top is the cat's top, but at least its height plus 12 above the bottom.
    QCOMPARE(boxFrame(FloatBoxForm::dialog(), 500, 400, cat, kScreen), QRectF(1440 - 512, 12, 500, 400));
    // With room on the screen the dialog starts at the cat's left side, and its top is the cat's
    // top: 500 + 56 - 200 = 356.
    QCOMPARE(boxFrame(FloatBoxForm::dialog(), 500, 200, QRectF(300, 500, 56, 56), kScreen), QRectF(300, 356, 500, 200));
    // A sidebar fills the screen's height whatever height is asked for; here 50 becomes 900. The
    // flag true means the left side.
    QCOMPARE(boxFrame(FloatBoxForm::sidebar(true), 380, 50, cat, kScreen), QRectF(0, 0, 380, 900));
    QCOMPARE(boxFrame(FloatBoxForm::sidebar(false), 380, 50, cat, kScreen), QRectF(1060, 0, 380, 900));
    // The island is centred, 10 above the bottom, and its height of 2000 is cut to the screen's
    // 900.
    QCOMPARE(boxFrame(FloatBoxForm::island(), 540, 2000, cat, kScreen), QRectF(720 - 270, 10, 540, 900));
    // The bubble is placed from its screen corner, 56 in from both edges, not from the cat
    // rectangle passed in, which is at the right side.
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
    // The step would take the cat to 830 + 2000 × 0.016 = 862, past the highest origin of 844.
    auto step = up.step(0.016, kScreen);
    QCOMPARE(step.kind, FloatBoxFlight::Step::Kind::moving);
    QCOMPARE(up.origin.y(), 900.0 - 56);
    // The bounce reverses the speed at 0.6 and the step's slowing takes 0.92 of that: -1104. The
    // fuzzy comparison allows for another order of multiplying.
    QVERIFY(qFuzzyCompare(up.velocity.y(), -0.6 * 2000 * 0.92));
    // Reaching a side edge docks there.
    FloatBoxFlight side{{1300, 420}, {8000, 0}};
    // 1300 + 8000 × 0.016 = 1428 is past 1384, so the flight ends in a dock where the top edge
    // would have bounced it.
    QCOMPARE(side.step(0.016, kScreen), (FloatBoxFlight::Step{FloatBoxFlight::Step::Kind::dock, Dock::right}));
    // The origin is held at the edge even on the step that docks.
    QCOMPARE(side.origin.x(), 1440.0 - 56);
    // Slowing down in the open rests; near an edge it docks with the wider margin.
    FloatBoxFlight slow{{700, 420}, {30, 0}};
    QCOMPARE(slow.step(0.016, kScreen).kind, FloatBoxFlight::Step::Kind::rest);
    FloatBoxFlight nearLeft{{15, 420}, {-20, 0}};
    // The step ends at 15 - 20 × 0.016 = 14.68 from the left edge, near enough to dock instead of
    // resting.
    QCOMPARE(nearLeft.step(0.016, kScreen), (FloatBoxFlight::Step{FloatBoxFlight::Step::Kind::dock, Dock::left}));
  }

  // The outline in kCard: where the tail's tip is (none for plain corners),
  // points that lie inside, and points that the corners or the tail cut off.
  void outline_data() {
    // The outline cases have y growing downwards: the card's top is at 20 and its bottom at 220. A
    // shape lists its radii as top left, top right, bottom left, bottom right, then the tail's
    // corner and depth.
    QTest::addColumn<FloatBoxShape>("shape");
    QTest::addColumn<QPointF>("tip");  // (-1, -1): no tail
    QTest::addColumn<QList<QPointF>>("inside");
    QTest::addColumn<QList<QPointF>>("outside");
    // Lies outside kCard, so it cannot be mistaken for a real tip.
    const QPointF none(-1, -1);
    const std::optional<Dock> noTail;
    // The point (11, 21) is 17 from the arc's centre (28, 38) both ways, about 24 in all and more
    // than the radius 18, so the corner cuts it off. (28, 20.5) lies just under the straight top
    // edge.
    QTest::newRow("equal radii: a rounded rectangle")
        << FloatBoxShape{18, 18, 18, 18, noTail, 0} << none << QList<QPointF>{{160, 120}, {28, 20.5}, {10.5, 38}}
        << QList<QPointF>{{11, 21}, {309, 21}, {11, 219}, {309, 219}};
    QTest::newRow("radius 0 on the left: square corners there")
        << FloatBoxShape{0, 18, 0, 18, noTail, 0} << none << QList<QPointF>{{10.5, 20.5}, {10.5, 219.5}}
        << QList<QPointF>{{309, 21}, {309, 219}};
    // Each corner is tried with its own radius. At the top right the centre is (270, 60): (300,
    // 40) is 36 away and inside the 40, while (305, 25) is 49 away and outside.
    QTest::newRow("four different radii")
        << FloatBoxShape{0, 40, 4, 0, noTail, 0} << none << QList<QPointF>{{10.5, 20.5}, {309.5, 219.5}, {300, 40}}
        << QList<QPointF>{{305, 25}, {10.5, 219.5}};
    // The tail's body is 272 × 172; its tip 3 inside the docked corner.
    QTest::newRow("tail bottom right") << FloatBoxShape{18, 18, 18, 18, Dock::bottomRight, 28} << QPointF(307, 217)
                                       << QList<QPointF>{{296, 206}, {281, 191}, {160, 100}}
                                       << QList<QPointF>{{309, 21}, {11, 219}, {11, 21}, {300, 195}};
    // The body is pushed 28 right and down, to start at (38, 48). Its rounded corner alone would
    // leave out (39, 49), so that point shows that the tail joins the body without a gap; (20, 45)
    // lies beside the tail.
    QTest::newRow("tail top left") << FloatBoxShape{18, 18, 18, 18, Dock::topLeft, 28} << QPointF(13, 23)
                                   << QList<QPointF>{{24, 34}, {39, 49}, {160, 140}}
                                   << QList<QPointF>{{11, 219}, {309, 21}, {309, 219}, {20, 45}};
    // The body now starts at x 38 and ends at y 192; the tip is 3 in from the left and from the
    // bottom.
    QTest::newRow("tail bottom left") << FloatBoxShape{18, 18, 18, 18, Dock::bottomLeft, 28} << QPointF(13, 217)
                                      << QList<QPointF>{{24, 206}, {39, 191}}
                                      << QList<QPointF>{{11, 21}, {309, 219}, {309, 21}, {20, 195}};
    // The body ends at x 282 and starts at y 48, leaving the top right strip to the tail.
    QTest::newRow("tail top right") << FloatBoxShape{18, 18, 18, 18, Dock::topRight, 28} << QPointF(307, 23)
                                    << QList<QPointF>{{296, 34}, {281, 49}}
                                    << QList<QPointF>{{309, 219}, {11, 21}, {11, 219}, {300, 45}};
    // A dock that names no corner still has to give a tail, so the bottom right one serves.
    QTest::newRow("free keeps the tail bottom right")
        << FloatBoxShape{18, 18, 18, 18, Dock::free, 28} << QPointF(307, 217) << QList<QPointF>{{296, 206}}
        << QList<QPointF>{{309, 21}, {11, 219}};
    QTest::newRow("an edge dock keeps the tail bottom right")
        << FloatBoxShape{18, 18, 18, 18, Dock::left, 28} << QPointF(307, 217) << QList<QPointF>{{296, 206}}
        << QList<QPointF>{{309, 21}, {11, 219}};
    // The body ends at (282, 192). With the stated radius of 0 the points half a unit inside its
    // top right and bottom left corners would be in the outline; with 18 they are cut off.
    QTest::newRow("with a tail every corner takes the top-left radius")
        << FloatBoxShape{18, 0, 0, 0, Dock::bottomRight, 28} << QPointF(307, 217) << QList<QPointF>{{160, 100}}
        << QList<QPointF>{{11, 21}, {281.5, 20.5}, {10.5, 191.5}};
    // Without a tail the four radii count separately again and the body takes the whole card.
    QTest::newRow("tail 0 ignores the corner")
        << FloatBoxShape{0, 18, 0, 18, Dock::topLeft, 0} << none
        << QList<QPointF>{{10.5, 20.5}, {10.5, 219.5}, {160, 120}} << QList<QPointF>{{309, 21}, {309, 219}};
    // (300, 210) is about 11 from the arc's centre (292, 202), so it is inside the full card; a
    // tail's smaller body would end before it.
    QTest::newRow("a negative tail ignores the corner") << FloatBoxShape{18, 18, 18, 18, Dock::bottomRight, -4} << none
                                                        << QList<QPointF>{{300, 210}} << QList<QPointF>{{309, 219}};
  }
  void outline() {
    QFETCH(FloatBoxShape, shape);
    QFETCH(QPointF, tip);
    QFETCH(QList<QPointF>, inside);
    QFETCH(QList<QPointF>, outside);
    const auto path = floatBoxOutline(shape, kCard);
    // Without a tail the outline has to fill the card exactly. With one it may stay short of the
    // edges but never leave the card, so nothing is clipped.
    if (tip == QPointF(-1, -1)) {
      QCOMPARE(path.boundingRect(), kCard);
    } else {
      QVERIFY(hasVertex(path, tip));
      QVERIFY(kCard.contains(path.boundingRect()));
    }
    for (const auto& point : inside)
      QVERIFY2(path.contains(point), qPrintable(QString("%1, %2").arg(point.x()).arg(point.y())));
    for (const auto& point : outside)
      QVERIFY2(!path.contains(point), qPrintable(QString("%1, %2").arg(point.x()).arg(point.y())));
    // What the view draws is the same outline.
    const QString svg = svgPathData(path);
    QVERIFY(svg.startsWith("M ") && svg.endsWith("Z"));
    // The rows include radii of 0 and a negative tail, where a division by a zero length would
    // show up as nan in the text.
    QVERIFY(!svg.contains("nan"));
  }

  void svgOfARoundedRectangle() {
    const auto svg = svgPathData(floatBoxOutline(FloatBoxShape{18, 18, 18, 18, std::nullopt, 0}, kCard));
    // The path starts after the top left arc, at 10 + 18 = 28, and its top edge runs to 310 - 18 =
    // 292 before the first curve.
    QVERIFY2(svg.startsWith("M 28 20 L 292 20 C "), qPrintable(svg));
    // One M means one closed piece, with no separate part for a corner.
    QCOMPARE(svg.count('M'), 1);
  }

  // The card per form: its outline and its content padding (the bubble keeps
  // the tail's depth on the two sides by its dock).
  void cardPerForm_data() {
    QTest::addColumn<FloatBoxForm>("form");
    QTest::addColumn<FloatBoxShape>("shape");
    QTest::addColumn<FloatBoxInsets>("padding");
    // The insets are listed as top, left, bottom, right. The two corners on the screen's edge are
    // square, the two facing the desktop rounded.
    QTest::newRow("left sidebar") << FloatBoxForm::sidebar(true) << FloatBoxShape{0, 18, 0, 18, std::nullopt, 0}
                                  << FloatBoxInsets{14, 20, 18, 20};
    QTest::newRow("right sidebar") << FloatBoxForm::sidebar(false) << FloatBoxShape{18, 0, 18, 0, std::nullopt, 0}
                                   << FloatBoxInsets{14, 20, 18, 20};
    // The plain padding is 14, 20, 18, 20; the tail's 28 is added on its two sides: 14 + 28 = 42
    // at the top and 20 + 28 = 48 at the left.
    QTest::newRow("bubble top left") << FloatBoxForm::bubble(Dock::topLeft)
                                     << FloatBoxShape{18, 18, 18, 18, Dock::topLeft, 28}
                                     << FloatBoxInsets{42, 48, 18, 20};
    QTest::newRow("bubble top right") << FloatBoxForm::bubble(Dock::topRight)
                                      << FloatBoxShape{18, 18, 18, 18, Dock::topRight, 28}
                                      << FloatBoxInsets{42, 20, 18, 48};
    // At the bottom the tail's depth is added to 18, which gives 46.
    QTest::newRow("bubble bottom left") << FloatBoxForm::bubble(Dock::bottomLeft)
                                        << FloatBoxShape{18, 18, 18, 18, Dock::bottomLeft, 28}
                                        << FloatBoxInsets{14, 48, 46, 20};
    QTest::newRow("bubble bottom right") << FloatBoxForm::bubble(Dock::bottomRight)
                                         << FloatBoxShape{18, 18, 18, 18, Dock::bottomRight, 28}
                                         << FloatBoxInsets{14, 20, 46, 48};
    // Padding and outline have to agree on the default corner: a bubble at an edge dock has its
    // tail at the bottom right, so the extra room is there too.
    QTest::newRow("bubble at an edge dock")
        << FloatBoxForm::bubble(Dock::bottom) << FloatBoxShape{18, 18, 18, 18, Dock::bottom, 28}
        << FloatBoxInsets{14, 20, 46, 48};
    QTest::newRow("dialog") << FloatBoxForm::dialog() << FloatBoxShape{18, 18, 18, 18, std::nullopt, 0}
                            << FloatBoxInsets{14, 20, 18, 20};
    // The island differs from the dialog only in its larger radius of 28; the padding stays plain.
    QTest::newRow("island") << FloatBoxForm::island() << FloatBoxShape{28, 28, 28, 28, std::nullopt, 0}
                            << FloatBoxInsets{14, 20, 18, 20};
  }
  void cardPerForm() {
    QFETCH(FloatBoxForm, form);
    QFETCH(FloatBoxShape, shape);
    QFETCH(FloatBoxInsets, padding);
    QCOMPARE(cardShape(form), shape);
    QCOMPARE(cardPadding(form), padding);
    // No glass margin on this desktop, in any form.
    QCOMPARE(cardMargin(form), FloatBoxInsets{});
  }

  void cardAndPanelRectangles() {
    const FloatBoxInsets margin{20, 28, 44, 28};
    const QRectF panel(100, 50, 556, 300);
    // The origin is at the bottom, so the bottom margin moves y: 50 + 44 = 94. The width loses 28
    // + 28 and the height 20 + 44.
    QCOMPARE(cardRect(panel, margin), QRectF(128, 94, 500, 236));
    // panelRect undoes cardRect for the same margin; a difference would shift the panel each time
    // one is worked out from the other.
    QCOMPARE(panelRect(cardRect(panel, margin), margin), panel);
    QCOMPARE(cardRect(panel, FloatBoxInsets{}), panel);
  }

  void tether() {
    // Top-left coordinates: a 380-point left sidebar on a 1440-point screen.
    const QRectF screen(0, 0, 1440, 900), box(0, 0, 380, 900);
    // A window as wide as the screen moves beside the box and gives up the covered 380 of its
    // width.
    QCOMPARE(tetheredFrame(QRectF(0, 40, 1440, 800), true, box, screen), std::optional(QRectF(380, 40, 1060, 800)));
    // A window that fits beside the box is only moved; its size stays.
    QCOMPARE(tetheredFrame(QRectF(20, 40, 300, 500), true, box, screen), std::optional(QRectF(380, 40, 300, 500)));
    // A window that the box does not cover needs no new frame, which the empty result says.
    QCOMPARE(tetheredFrame(QRectF(500, 40, 300, 500), true, box, screen), std::optional<QRectF>());
    const QRectF right(1060, 0, 380, 900);
    // For a box on the right the window keeps its left side and loses width instead of moving.
    QCOMPARE(tetheredFrame(QRectF(0, 0, 1440, 900), false, right, screen), std::optional(QRectF(0, 0, 1060, 900)));
    // One point off still counts as in place, five do not, so a small deviation of the window is
    // not taken for a move by the user.
    QVERIFY(stillWhereTethered(QRectF(381, 40, 1060, 800), QRectF(380, 40, 1060, 800)));
    QVERIFY(!stillWhereTethered(QRectF(385, 40, 1060, 800), QRectF(380, 40, 1060, 800)));
  }
};

// Rectangles and painter paths need no display, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(FloatBoxGeometryTest)
#include "floatbox_geometry_test.moc"
