// The recording's drawing, offscreen: the outline leaves the area's pixels
// untouched and stays within its margin in both forms, the click rings grow
// and fade with their age and are dropped after it, the caption's pill sits
// 24 points above the bottom; the caption text of key presses.
#include <QtTest>

#include <X11/keysym.h>

#include "capture/recording_layer.h"

using namespace zarp::capture;
using namespace std::chrono_literals;

namespace {

// The pixels that differ between two pictures.
QRegion changed(const QImage& a, const QImage& b) {
  // The bounds come from the first picture alone, so both must have the same size, as a picture
  // and its painted copy do. Two equal pictures give an empty region, which the tests read as
  // nothing drawn.
  QRegion region;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) region += QRect(x, y, 1, 1);
  return region;
}

QImage grey(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  // Mid grey shows drawing in either direction: white lines and the accent's blue rise above 128,
  // the black pill and the accent's red fall below it.
  image.fill(QColor(128, 128, 128));
  return image;
}

const QColor kAccent(0, 122, 255);

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table, and the
// slot of the same name without that ending runs once per row, fetching its columns by name and
// exact type.
class RecordingLayerTest : public QObject {
  Q_OBJECT
 private slots:
  void outlineStaysInItsMargin_data() {
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<int>("reach");  // the farthest pixel drawn, outside the area
    QTest::newRow("white before the take") << false << 2;
    QTest::newRow("red from the take on") << true << 10;
  }
  void outlineStaysInItsMargin() {
    QFETCH(bool, dashed);
    QFETCH(int, reach);
    const QRect area(300, 200, 120, 80);
    const QRect frame = outline_frame(area);
    // The margin is 10 on each side: 300 - 10 = 290, 200 - 10 = 190, and the size grows by 20 both
    // ways.
    QCOMPARE(frame, QRect(290, 190, 140, 100));
    const QImage before = grey(frame.size());
    QImage after = before;
    {
      // The painter lives in its own block so that painting has ended before the picture is
      // compared.
      QPainter p(&after);
      paint_outline(p, frame.size(), dashed);
    }
    const QRegion drawn = changed(before, after);
    // The outline is painted in the frame's own coordinates, so the area starts at the margin here
    // and not at 300, 200.
    const QRect inside(QPoint(kOutlineMargin, kOutlineMargin), area.size());
    QVERIFY(!drawn.isEmpty());
    // Nothing inside the area, nor in the pixel next to it.
    QVERIFY(drawn.intersected(inside.adjusted(-1, -1, 1, 1)).isEmpty());
    // All of it within the window's shape where it can be see-through, which
    // reaches as far as the form draws; where it cannot, the red band is
    // left out and the line stays.
    QVERIFY(drawn.subtracted(outline_ring(area.size(), dashed, true)).isEmpty());
    // The box has to match exactly, so drawing too little fails as well as too much: the white
    // form spans 124 × 84 pixels, the red one 140 × 100, which is the whole frame.
    QCOMPARE(drawn.boundingRect(), inside.adjusted(-reach, -reach, reach, reach));
    const QRegion opaque = outline_ring(area.size(), dashed, false);
    // Both rows expect a reach of 2 here, whatever their own reach is.
    QCOMPARE(opaque.boundingRect(), inside.adjusted(-2, -2, 2, 2));
    QVERIFY(opaque.intersected(inside.adjusted(-1, -1, 1, 1)).isEmpty());
    // The line one point outside: white, or the red of the take.
    const QColor line = after.pixelColor(inside.left() - 2, inside.center().y());
    if (dashed) QVERIFY2(line.red() > 200 && line.green() < 110, qPrintable(line.name()));
    else QCOMPARE(line, QColor(Qt::white));
  }

  void ringsGrowAndFade_data() {
    QTest::addColumn<double>("age");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("stroke");
    QTest::addColumn<double>("fill");
    // The rows lie on straight lines over a life of 0.2 s: the radius grows from 15 to 25 while
    // both alphas fall to zero. At 0.1 s half is left, so 0.9 gives 0.45 and 0.25 gives 0.125.
    // Past the life the values stay at the end ones.
    QTest::newRow("new") << 0.0 << 15.0 << 0.9 << 0.25;
    QTest::newRow("0.1 s") << 0.1 << 20.0 << 0.45 << 0.125;
    QTest::newRow("0.2 s") << 0.2 << 25.0 << 0.0 << 0.0;
    QTest::newRow("past its life") << 0.5 << 25.0 << 0.0 << 0.0;
  }
  void ringsGrowAndFade() {
    QFETCH(double, age);
    QFETCH(double, radius);
    QFETCH(double, stroke);
    QFETCH(double, fill);
    const RingLook look = ring_look(age);
    QCOMPARE(look.radius, radius);
    // The alphas reach zero, where a relative comparison of doubles is of no use, so they are
    // compared within an absolute tolerance.
    QVERIFY(qAbs(look.strokeAlpha - stroke) < 1e-9);
    QVERIFY(qAbs(look.fillAlpha - fill) < 1e-9);
    // Drawn: the ring's line at its radius, its fill inside, nothing beyond.
    const auto now = LayerClock::now();
    ClickLayerState state;
    // The ring is dated back by its age from the same instant that is passed to the painting, so
    // the time the test itself takes cannot change the age drawn. The cast turns fractional
    // seconds into the clock's units.
    state.rings.push_back({QPointF(100, 100),
                           now - std::chrono::duration_cast<LayerClock::duration>(std::chrono::duration<double>(age))});
    const QImage before = grey(QSize(200, 200));
    QImage after = before;
    {
      QPainter p(&after);
      paint_click_layer(p, QSizeF(200, 200), state, now, kAccent, caption_font());
    }
    // The two rows at and past the end of the life must leave the picture as it was. They return
    // here because the colour checks below need a visible ring.
    if (stroke == 0) {
      QVERIFY(changed(before, after).isEmpty());
      return;
    }
    const QColor onLine = after.pixelColor(100 + qRound(radius), 100);
    const QColor inFill = after.pixelColor(100, 100);
    // At alpha 0.9 the accent over grey gives a blue of about 242 and a red of about 13, against
    // limits of 209 and 47. The factor 90, below the full difference of about 127, leaves room for
    // softened edges.
    QVERIFY2(onLine.blue() > 128 + 90 * stroke && onLine.red() < 128 - 90 * stroke, qPrintable(onLine.name()));
    // The fill is tinted the same way but more weakly than the line, since its alpha is lower at
    // the same age.
    QVERIFY2(inFill.blue() > 128 && inFill.red() < 128 && inFill.blue() < onLine.blue(), qPrintable(inFill.name()));
    QCOMPARE(after.pixelColor(100 + qRound(radius) + 4, 100), QColor(128, 128, 128));
  }

  void layerDropsOldRingsAndKeepsTheOthers() {
    ClickLayer layer(kAccent);
    const auto t0 = LayerClock::now();
    layer.addRing(QPointF(10, 10), t0);
    layer.addRing(QPointF(20, 20), t0 + 150ms);
    layer.addRing(QPointF(30, 30), t0 + 160ms);
    // The rings are now 250, 100 and 90 ms old, so only the first has outlived 200 ms. The other
    // two keep the order in which they were added.
    const auto later = layer.state(t0 + 250ms);
    QCOMPARE(later.rings.size(), size_t(2));
    QCOMPARE(later.rings[0].point, QPointF(20, 20));
    QCOMPARE(later.rings[1].point, QPointF(30, 30));
    // By now the younger two are 250 and 240 ms old.
    QVERIFY(layer.state(t0 + 400ms).rings.empty());
    // Nothing left to draw: the frame is untouched.
    const QImage before = grey(QSize(64, 48));
    QImage frame = before;
    layer.drawInto(frame, 1, t0 + 400ms);
    // This also proves that the frame is still plain grey before it is used again below.
    QCOMPARE(frame, before);
    // A ring in a frame of twice the points' pixels lands at twice the place.
    layer.addRing(QPointF(16, 12), t0 + 400ms);
    // At scale 2 the 64 × 48 pixels are 32 × 24 points, so the ring's centre lands at pixel 32, 24
    // and its radius of 15 points becomes 30 pixels. The line is then met at x = 62, just inside
    // the frame.
    layer.drawInto(frame, 2, t0 + 400ms);
    QVERIFY(frame.pixelColor(32 + 30, 24).blue() > 200);  // its line, 15 points out
    QCOMPARE(frame.pixelColor(2, 2), QColor(128, 128, 128));
  }

  void captionPill() {
    const QSize area(400, 300);
    // Without rings in the state, every changed pixel belongs to the caption.
    ClickLayerState state;
    state.keyText = QStringLiteral("⌃C");
    const QImage before = grey(area);
    QImage after = before;
    {
      QPainter p(&after);
      paint_click_layer(p, QSizeF(area), state, LayerClock::now(), kAccent, caption_font());
    }
    const QRect drawn = changed(before, after).boundingRect();
    // 45 points high, its bottom 24 points above the area's, centred.
    QCOMPARE(drawn.bottom(), area.height() - 24 - 1);
    // Rows 231 to 275 make the 45 points; the bottom of a QRect is its last row, hence the extra 1
    // in the check above.
    QCOMPARE(drawn.top(), area.height() - 24 - 45);
    QVERIFY(qAbs(drawn.center().x() - area.width() / 2) <= 1);
    // The text's width depends on the font, so only a range is asked for: 32 for the padding of 16
    // at each end, plus 20 to 120 for the letters.
    QVERIFY(drawn.width() > 32 + 20 && drawn.width() < 32 + 120);
    // Black at 0.7 over the grey, white letters inside.
    const QColor pill = after.pixelColor(drawn.left() + 8, drawn.center().y());
    // Black at 0.7 leaves 0.3 of the grey: 128 × 0.3 is about 38. The sample sits 8 points in,
    // within the padding, where no letter reaches.
    QVERIFY2(qAbs(pill.red() - 38) <= 1 && pill.red() == pill.green() && pill.green() == pill.blue(),
             qPrintable(pill.name()));
    bool letters = false;
    // One bright pixel on the middle row is enough, as the letters' shapes vary with the font.
    for (int x = drawn.left() + 16; x < drawn.right() - 16; ++x)
      letters |= after.pixelColor(x, drawn.center().y()).red() > 200;
    QVERIFY(letters);
  }

  void keyCaptions_data() {
    QTest::addColumn<unsigned>("modifiers");
    QTest::addColumn<unsigned long>("keysym");
    QTest::addColumn<bool>("captioned");
    QTest::addColumn<QString>("caption");
    using K = unsigned long;
    // The casts matter: a table cell must have exactly its column's type, and the keysym macros
    // are plain integers.
    QTest::newRow("Super+C") << unsigned(kModSuper) << K(XK_c) << true << QStringLiteral("⌘C");
    QTest::newRow("Control+C") << unsigned(kModControl) << K(XK_c) << true << QStringLiteral("⌃C");
    QTest::newRow("Shift+Super+Z") << unsigned(kModShift | kModSuper) << K(XK_z) << true << QStringLiteral("⇧⌘Z");
    QTest::newRow("Control+Alt+Space") << unsigned(kModAlt | kModControl) << K(XK_space) << true
                                       << QStringLiteral("⌃⌥Space");
    // The modifiers are combined in another order than the caption shows them: Control, Alt,
    // Shift, Super, then the key.
    QTest::newRow("all four, in order") << unsigned(kModSuper | kModShift | kModAlt | kModControl) << K(XK_Left) << true
                                        << QStringLiteral("⌃⌥⇧⌘←");
    QTest::newRow("Return alone") << 0u << K(XK_Return) << true << QStringLiteral("↩");
    QTest::newRow("Shift+Return") << unsigned(kModShift) << K(XK_Return) << true << QStringLiteral("⇧↩");
    QTest::newRow("Alt+e uppercased") << unsigned(kModAlt) << K(XK_e) << true << QStringLiteral("⌥E");
    QTest::newRow("Alt+é uppercased") << unsigned(kModAlt) << K(XK_eacute) << true << QStringLiteral("⌥É");
    QTest::newRow("Control+Cyrillic") << unsigned(kModControl) << K(XK_Cyrillic_ya) << true << QStringLiteral("⌃Я");
    QTest::newRow("Control+1") << unsigned(kModControl) << K(XK_1) << true << QStringLiteral("⌃1");
    QTest::newRow("Control+Tab") << unsigned(kModControl) << K(XK_Tab) << true << QStringLiteral("⌃⇥");
    QTest::newRow("Control+BackSpace") << unsigned(kModControl) << K(XK_BackSpace) << true << QStringLiteral("⌃⌫");
    QTest::newRow("Control+Escape") << unsigned(kModControl) << K(XK_Escape) << true << QStringLiteral("⌃Esc");
    QTest::newRow("Super+arrows") << unsigned(kModSuper) << K(XK_Up) << true << QStringLiteral("⌘↑");
    QTest::newRow("Super+Down") << unsigned(kModSuper) << K(XK_Down) << true << QStringLiteral("⌘↓");
    QTest::newRow("Super+Right") << unsigned(kModSuper) << K(XK_Right) << true << QStringLiteral("⌘→");
    // Such a key is still captioned, by its modifiers alone.
    QTest::newRow("a key without a character")
        << unsigned(kModControl | kModShift) << K(XK_F5) << true << QStringLiteral("⌃⇧");
    // The caption text is built even where the key is not to be captioned, so the two functions
    // are checked independently.
    QTest::newRow("Shift alone does not count") << unsigned(kModShift) << K(XK_a) << false << QStringLiteral("⇧A");
    QTest::newRow("a plain letter") << 0u << K(XK_a) << false << QStringLiteral("A");
    QTest::newRow("a plain Escape") << 0u << K(XK_Escape) << false << QStringLiteral("Esc");
    QTest::newRow("the modifier key itself") << unsigned(kModControl) << K(XK_Shift_L) << false << QString();
    QTest::newRow("Super key") << 0u << K(XK_Super_L) << false << QString();
    QTest::newRow("AltGr") << unsigned(kModControl) << K(XK_ISO_Level3_Shift) << false << QString();
  }
  void keyCaptions() {
    QFETCH(unsigned, modifiers);
    QFETCH(unsigned long, keysym);
    QFETCH(bool, captioned);
    QFETCH(QString, caption);
    QCOMPARE(key_is_captioned(modifiers, keysym), captioned);
    // A null string marks the rows for modifier keys, where only the decision is checked and no
    // text is expected.
    if (!caption.isNull()) QCOMPARE(key_caption(modifiers, keysym), caption);
  }
};

// The generated main creates the application object first, which painting text needs. The moc
// include below belongs to a Q_OBJECT class defined in a source file.
QTEST_MAIN(RecordingLayerTest)
#include "recording_layer_test.moc"
