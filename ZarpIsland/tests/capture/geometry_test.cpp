// The selection's geometry and input rules without a display: what a
// rectangle cuts out of a frozen screen, where the loupe and the labels go,
// which windows can be picked, what drags, clicks, Space and Esc report,
// and what the drawing leaves on the frozen picture.
#include <QtTest>

#include <QPainter>

#include "capture/capture_geometry.h"
#include "capture/capture_pin.h"
#include "capture/overlay_geometry.h"
#include "capture/selection_view.h"

using namespace zarp::capture;

namespace {

// A frozen screen whose every pixel tells its own coordinates.
CaptureFrozen coded_screen(QRect frame, int scale) {
  // The frame is in points and the image in pixels, so an 640 × 480 frame at scale 2 gets a 1280 ×
  // 960 image.
  QImage image(frame.size() * scale, QImage::Format_RGB32);
  // Red and green hold the low bytes of x and y; blue packs x / 256 above y / 256, four bits each.
  // Colours therefore stay unique while both coordinates are below 4096. Pixel (300, 20) becomes
  // (44, 20, 16), where red alone would confuse it with x = 44.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
  return {nullptr, frame, image};
}

}  // namespace

class CaptureGeometryTest : public QObject {
  Q_OBJECT
 private slots:
  // Rectangles are global points. The expected pixels come from subtracting the frame's origin,
  // multiplying by the scale, rounding outwards and clipping to the image.
  void cropRectangles_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRect>("pixels");  // null: nothing
    QTest::newRow("primary, scale 1") << QRect(0, 0, 800, 600) << 1 << QRectF(10, 20, 30, 40) << QRect(10, 20, 30, 40);
    QTest::newRow("primary, scale 2") << QRect(0, 0, 800, 600) << 2 << QRectF(10, 20, 30, 40) << QRect(20, 40, 60, 80);
    // x runs from 3.5 to 13.5 and widens to 3..14, which is 11 pixels; y runs from 4.5 to 24.5 and
    // widens to 4..25, which is 21. A partly covered pixel is kept whole.
    QTest::newRow("fractions enclose") << QRect(0, 0, 800, 600) << 1 << QRectF(3.5, 4.5, 10, 20) << QRect(3, 4, 11, 21);
    QTest::newRow("secondary left of primary")
        << QRect(-1024, 0, 1024, 768) << 1 << QRectF(-1000, 100, 50, 60) << QRect(24, 100, 50, 60);
    // The origin goes first, then the scale: (-600 + 640) × 2 = 80. Scaling before subtracting
    // would give a negative x.
    QTest::newRow("secondary at scale 2, negative x")
        << QRect(-640, 0, 640, 480) << 2 << QRectF(-600, 10, 20, 30) << QRect(80, 20, 40, 60);
    QTest::newRow("secondary above primary")
        << QRect(0, -768, 1024, 768) << 1 << QRectF(100, -100, 10, 10) << QRect(100, 668, 10, 10);
    QTest::newRow("clipped to the image")
        << QRect(0, 0, 800, 600) << 1 << QRectF(790, 590, 40, 40) << QRect(790, 590, 10, 10);
    QTest::newRow("entirely off the screen") << QRect(0, 0, 800, 600) << 1 << QRectF(900, 10, 40, 40) << QRect();
    // The same numbers would fit this screen if read as local ones; as global ones they start at
    // 10 - 800 = -790 and end left of the image.
    QTest::newRow("on another screen") << QRect(800, 0, 800, 600) << 1 << QRectF(10, 10, 40, 40) << QRect();
  }
  void cropRectangles() {
    QFETCH(QRect, frame);
    QFETCH(int, scale);
    QFETCH(QRectF, rect);
    QFETCH(QRect, pixels);
    const auto got = frozen_pixel_rect(frame, frame.size() * scale, rect);
    // A null rectangle in the row stands for an empty result, which must be checked before the
    // dereference below.
    if (pixels.isNull()) {
      QVERIFY(!got);
      return;
    }
    QVERIFY(got);
    QCOMPARE(*got, pixels);
  }

  void cropCutsThosePixels() {
    const CaptureFrozen frozen = coded_screen(QRect(-640, 0, 640, 480), 2);
    const auto crop = cropFrozen(frozen, QRectF(-600, 10, 20, 30));
    QVERIFY(crop);
    QCOMPARE(crop->size(), QSize(40, 60));
    // The two opposite corners, together with the size, pin down both origin and scale: 80 + 39 =
    // 119 and 20 + 59 = 79.
    QCOMPARE(crop->pixel(0, 0), frozen.image.pixel(80, 20));
    QCOMPARE(crop->pixel(39, 59), frozen.image.pixel(119, 79));
    // The frame spans x from -640 to 0, so this rectangle only touches its right edge. Touching
    // without overlap must give no crop.
    QVERIFY(!cropFrozen(frozen, QRectF(0, 0, 10, 10)));
  }

  // The loupe is 133 square and sits 20 from the pointer. Each axis flips on its own when the far
  // side would pass the screen: at x = 700, 700 + 20 + 133 = 853 is over 800, so the left becomes
  // 700 - 20 - 133 = 547 while y stays below the pointer.
  void loupePlacement_data() {
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QRectF>("loupe");
    QTest::newRow("right of and below") << QPointF(100, 100) << QRectF(120, 120, 133, 133);
    QTest::newRow("bottom-right corner: left and above") << QPointF(790, 590) << QRectF(637, 437, 133, 133);
    QTest::newRow("right edge only") << QPointF(700, 100) << QRectF(547, 120, 133, 133);
    QTest::newRow("bottom edge only") << QPointF(100, 500) << QRectF(120, 347, 133, 133);
  }
  void loupePlacement() {
    QFETCH(QPointF, pointer);
    QFETCH(QRectF, loupe);
    QCOMPARE(loupe_rect(pointer, QRectF(0, 0, 800, 600)), loupe);
  }

  void coordinateLabel() {
    // x global; y from the top of the pointer's own screen.
    QCOMPARE(coordinate_text(QPointF(10.7, 20.9), QRect(0, 0, 800, 600)), QStringLiteral("10, 20"));
    // Only x takes the frame's origin, 300 + 10 = 310; adding it to y as well would show -748.
    QCOMPARE(coordinate_text(QPointF(10, 20), QRect(300, -768, 1024, 768)), QStringLiteral("310, 20"));
    QCOMPARE(coordinate_text(QPointF(10, 5), QRect(-1024, 0, 1024, 768)), QStringLiteral("-1014, 5"));
    // Unlike the label, the source square takes the frame's origin on both axes: the pointer is at
    // global (-90, 70), and a 19-wide square centred there starts 9.5 before it.
    QCOMPARE(loupe_source(QPointF(10, 20), QRect(-100, 50, 800, 600)), QRectF(-99.5, 60.5, 19, 19));
  }

  // The box adds 8 on the left and right of the text and 3 above and below. Spots are tried in
  // order: 14 below the selection, 14 above it, 8 inside the bottom, 8 inside the top. A spot that
  // leaves the screen or meets the loupe is passed over.
  void sizeLabelPlacement_data() {
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<std::optional<QRectF>>("loupe");
    QTest::addColumn<double>("top");
    // Texts of 60 × 14: boxes of 76 × 20.
    QTest::newRow("below") << QRectF(100, 100, 200, 100) << std::optional<QRectF>() << 214.0;
    // Below would start at 614, past the screen's 600, so the top is 400 - 14 - 20 = 366.
    QTest::newRow("touching the bottom: above") << QRectF(100, 400, 200, 200) << std::optional<QRectF>() << 366.0;
    QTest::newRow("filling the screen: inside bottom") << QRectF(0, 0, 800, 600) << std::optional<QRectF>() << 572.0;
    // The box inside the bottom would span x 362 to 438 and y 572 to 592, which meets the loupe
    // ending at (433, 583).
    QTest::newRow("filling the screen, loupe at the bottom: inside top")
        << QRectF(0, 0, 800, 600) << std::optional<QRectF>(QRectF(300, 450, 133, 133)) << 8.0;
    QTest::newRow("loupe covers below: above")
        << QRectF(100, 100, 200, 100) << std::optional<QRectF>(QRectF(150, 205, 133, 133)) << 66.0;
    // With no clear spot left the label still has to appear, so it falls back to the first choice
    // and overlaps the loupe.
    QTest::newRow("loupe covers every spot: the first")
        << QRectF(100, 100, 200, 100) << std::optional<QRectF>(QRectF(0, 0, 800, 600)) << 214.0;
  }
  void sizeLabelPlacement() {
    QFETCH(QRectF, selection);
    QFETCH(std::optional<QRectF>, loupe);
    QFETCH(double, top);
    const QRectF box = size_label_rect(selection, QSizeF(60, 14), QRectF(0, 0, 800, 600), loupe);
    QCOMPARE(box.size(), QSizeF(76, 20));
    QCOMPARE(box.top(), top);
  }

  void sizeLabelKeepsInside() {
    // Centred on the selection the box would start at 5 - 38 = -33, so it is held 4 inside the
    // screen. On the right the same margin gives 800 - 76 - 4 = 720.
    QCOMPARE(size_label_rect(QRectF(0, 100, 10, 10), QSizeF(60, 14), QRectF(0, 0, 800, 600), {}).left(), 4.0);
    QCOMPARE(size_label_rect(QRectF(790, 100, 10, 10), QSizeF(60, 14), QRectF(0, 0, 800, 600), {}).left(), 720.0);
    // Sizes are cut down to whole numbers, not rounded: 120.9 reads as 120.
    QCOMPARE(size_text(QRectF(0, 0, 120.9, 45.2)), QStringLiteral("120 × 45"));
    QCOMPARE(hint_rect(QSizeF(400, 16), QRectF(0, 0, 800, 600)), QRectF(186, 66, 428, 30));
  }

  void pickableWindows() {
    const qint64 own = 42;
    // The input runs from bottom to top. Windows 2 to 5 each break a rule, while window 6 shows
    // that 41 high is enough and that an unknown process is not taken for our own.
    const std::vector<ListedWindow> stacking = {
        {1, 7, true, true, QRect(0, 0, 500, 500)},      // bottom
        {2, own, true, true, QRect(10, 10, 300, 300)},  // ours
        {3, 7, false, true, QRect(0, 0, 800, 30)},      // a dock
        {4, 7, true, true, QRect(50, 50, 40, 200)},     // 40 wide
        {5, 7, true, false, QRect(50, 50, 200, 200)},   // not viewable
        {6, 0, true, true, QRect(100, 100, 100, 41)},   // top, no pid
    };
    const auto windows = pickable_windows(stacking, own);
    QCOMPARE(windows.size(), size_t(2));
    // The result is reversed, topmost first, so that a search from the front finds the window the
    // person sees.
    QCOMPARE(windows[0].id, 6u);
    QCOMPARE(windows[1].id, 1u);
    // This point lies in windows 6 and 1, and also in the dropped 2 and 5; a dropped window must
    // not block the ones beneath it.
    QCOMPARE(window_at(windows, QPointF(150, 120))->id, 6u);
    // Window 6 ends at y = 141, so the search goes on to the larger window behind it.
    QCOMPARE(window_at(windows, QPointF(150, 300))->id, 1u);
    QVERIFY(!window_at(windows, QPointF(600, 600)));
  }

  // Pointer positions are local to the screen and reported rectangles are global, so x gains the
  // frame's 100: a drag from 10 to 110 reports 110 with a width of 100.
  void dragsAndClicks_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("screenOnClick");
    QTest::addColumn<QRect>("reported");  // null: nothing reported
    const QRect screen(100, 0, 800, 600);
    QTest::newRow("area") << QPointF(10, 20) << QPointF(110, 70) << false << QRect(110, 20, 100, 50);
    QTest::newRow("reverse drag, same area") << QPointF(110, 70) << QPointF(10, 20) << false << QRect(110, 20, 100, 50);
    // One side under 4 is enough to make a click, however long the other is.
    QTest::newRow("3 × 50 is a click") << QPointF(10, 20) << QPointF(13, 70) << false << QRect();
    QTest::newRow("3 × 50 in a recording: the screen") << QPointF(10, 20) << QPointF(13, 70) << true << screen;
    // The click option is on here to show that it does not swallow a real, if tiny, area.
    QTest::newRow("4 × 4 is an area") << QPointF(10, 20) << QPointF(14, 24) << true << QRect(110, 20, 4, 4);
  }
  void dragsAndClicks() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, screenOnClick);
    QFETCH(QRect, reported);
    SelectionState state(coded_screen(QRect(100, 0, 800, 600), 1), nullptr);
    state.clickSelectsScreen = screenOnClick;
    std::vector<SelectionOutcome> outcomes;
    state.onDone = [&](SelectionOutcome o) { outcomes.push_back(o); };
    state.mouseDown(from);
    state.mouseDragged(to);
    state.mouseUp(to);
    // A plain click must report nothing at all, not even an empty outcome, because an outcome with
    // no rectangle is how a cancel looks.
    if (reported.isNull()) {
      QVERIFY(outcomes.empty());
      QVERIFY(!state.start && !state.current);  // starts over
      return;
    }
    QCOMPARE(outcomes.size(), size_t(1));
    QCOMPARE(*outcomes[0].rect, reported);
    QVERIFY(!outcomes[0].window);
  }

  void windowModeAndKeys() {
    int listed = 0;
    // The lister counts its calls, so the test can tell whether the windows are listed again on
    // later moves and clicks.
    SelectionState state(coded_screen(QRect(100, 0, 800, 600), 1), [&] {
      ++listed;
      return std::vector<CaptureWindow>{{9, QRect(150, 50, 200, 100)}};
    });
    std::vector<SelectionOutcome> outcomes;
    state.onDone = [&](SelectionOutcome o) { outcomes.push_back(o); };
    state.mouseMoved(QPointF(60, 60));  // global (160, 60): on the window
    // Outside window mode a pointer over a window marks nothing.
    QVERIFY(!state.hovered);
    QVERIFY(state.key(Qt::Key_Space));
    QVERIFY(state.windowMode);
    // Space alone finds the window, from the last pointer position, with no new move needed.
    QCOMPARE(state.hovered->id, 9u);
    // The highlight is local for drawing, 150 - 100 = 50, while the outcome below reports the
    // window's global rectangle.
    QCOMPARE(*state.selectionRect(), QRectF(50, 50, 200, 100));
    // In window mode the press itself picks; no release follows here.
    state.mouseDown(QPointF(60, 60));
    QCOMPARE(outcomes.size(), size_t(1));
    QCOMPARE(*outcomes[0].rect, QRect(150, 50, 200, 100));
    QCOMPARE(*outcomes[0].window, 9u);
    // A click with no window under the pointer cancels; the list is made once.
    state.mouseMoved(QPointF(700, 500));
    state.mouseDown(QPointF(700, 500));
    QCOMPARE(outcomes.size(), size_t(2));
    QVERIFY(!outcomes[1].rect && !outcomes[1].window);
    QCOMPARE(listed, 1);
    // Space back: the drag kept through the switches; Esc cancels.
    state.key(Qt::Key_Space);
    QVERIFY(!state.windowMode);
    QVERIFY(state.key(Qt::Key_Escape));
    QCOMPARE(outcomes.size(), size_t(3));
    QVERIFY(!outcomes[2].rect);
    // A key the selection has no use for returns false, so the caller can tell it was not handled.
    QVERIFY(!state.key(Qt::Key_A));
  }

  // Slot 0 leaves 40 on the left and 100 below the card, and each further slot is 130 higher. The
  // panel adds 44 on every side of the card.
  void cardSlotsAndTucks() {
    const QRectF screen(0, 0, 1280, 800);
    QCOMPARE(card_rect(screen, 0), QRectF(40, 580, 168, 120));
    QCOMPARE(card_rect(screen, 1), QRectF(40, 450, 168, 120));
    QCOMPARE(card_rect(QRectF(-1024, 100, 1024, 768), 0), QRectF(-984, 648, 168, 120));
    QCOMPARE(panel_rect(card_rect(screen, 0)), QRectF(-4, 536, 256, 208));
    // The offset is 60 + 130 for each card, so it grows with the stack: 190 for one, 450 for
    // three.
    QCOMPARE(tuck_offset(1), 190.0);
    QCOMPARE(tuck_offset(3), 450.0);
    // Three cards tucked: 30 of the topmost stays above the bottom edge.
    QCOMPARE(card_rect(screen, 2).translated(0, tuck_offset(3)).top(), 770.0);
    // A card rises from just under the bottom edge and leaves until its right side meets the left
    // edge, so the whole panel is out of sight at both ends.
    QCOMPARE(rising_start(panel_rect(card_rect(screen, 0)), screen).top(), 800.0);
    QCOMPARE(leaving_end(panel_rect(card_rect(screen, 0)), screen).right(), 0.0);
    // The picture's pixels are divided by the scale, so a pin covers the same space as what was
    // captured.
    QCOMPARE(pin_size(QSize(2880, 1800), 2), QSizeF(1440, 900));
    QCOMPARE(pin_size(QSize(2880, 1800), 1), QSizeF(2880, 1800));
  }

  void scrollsAndSwipes() {
    // A plain wheel (no phase) and momentum never tuck or reveal.
    QCOMPARE(scroll_meaning(ScrollPhase::none, 0, -10, false), ScrollMeaning::swipe);
    QCOMPARE(scroll_meaning(ScrollPhase::momentum, 0, -10, false), ScrollMeaning::swipe);
    QCOMPARE(scroll_meaning(ScrollPhase::update, 0, -10, false), ScrollMeaning::down);
    // The last argument flips the vertical sign: 10 with it means the same as -10 without it.
    QCOMPARE(scroll_meaning(ScrollPhase::update, 0, 10, true), ScrollMeaning::down);
    QCOMPARE(scroll_meaning(ScrollPhase::update, 0, 10, false), ScrollMeaning::up);
    // A sideways part of 0.6 makes the event a swipe even beside a much larger vertical part.
    QCOMPARE(scroll_meaning(ScrollPhase::update, 0.6, 10, false), ScrollMeaning::swipe);
    // Amounts add up over a gesture: -30 and -30 reach -60, which is not yet enough, and one more
    // makes -61, which is. If begin did not reset the sum, the next -10 would make -71 and fire
    // again.
    SwipeTracker t;
    QVERIFY(!t.add(ScrollPhase::begin, -30));
    QVERIFY(!t.add(ScrollPhase::update, -30));
    QVERIFY(t.add(ScrollPhase::momentum, -1));  // momentum still adds
    QVERIFY(!t.add(ScrollPhase::begin, -10));   // a new gesture starts over
    QVERIFY(!t.add(ScrollPhase::end, 100));
    // Adding 100 to -10 would leave 90, yet the sum reads 0 after the end, so nothing carries into
    // the next gesture.
    QCOMPARE(t.swipe, 0.0);
    QVERIFY(!t.add(ScrollPhase::update, 500));  // any positive amount does nothing
  }

  void drawingDimsAroundTheSelection() {
    const CaptureFrozen frozen{nullptr, QRect(0, 0, 400, 300), [] {
                                 QImage i(400, 300, QImage::Format_RGB32);
                                 i.fill(qRgb(200, 100, 50));
                                 return i;
                               }()};
    SelectionState state(frozen, nullptr);
    // The drag is set directly, without mouse events, so only the painting is tested.
    state.start = QPointF(100, 100);
    state.current = QPointF(200, 160);
    state.mouse = QPointF(200, 160);
    auto render = [&](bool crosshair) {
      // A new QImage holds undefined pixels, so whatever is compared must come from the painting
      // itself.
      QImage out(400, 300, QImage::Format_RGB32);
      QPainter painter(&out);
      paint_selection(painter, state, crosshair, Qt::blue);
      return out;
    };
    const QImage drawn = render(false);
    // Inside: the frozen colour as it was; outside: dimmed by 38 % black.
    QCOMPARE(drawn.pixel(150, 130), qRgb(200, 100, 50));
    const QColor dimmed = drawn.pixelColor(20, 20);
    // Black at 38 % leaves 62 %: 200 becomes 124 and 100 becomes 62. The margin of 2 allows for
    // rounding in the blend.
    QVERIFY(qAbs(dimmed.red() - 124) <= 2 && qAbs(dimmed.green() - 62) <= 2);
    // The white outline on the selection's edge.
    QCOMPARE(drawn.pixel(100, 130), qRgb(255, 255, 255));
    // The loupe (moved above the pointer near the bottom edge) shows the
    // frozen picture undimmed.
    QCOMPARE(drawn.pixel(240, 30), qRgb(200, 100, 50));
    // The loupe below the pointer would end at 160 + 153 = 313, past 300, so it spans y 7 to 140
    // instead. This point is just under it and right of the selection, hence dimmed.
    QCOMPARE(drawn.pixel(240, 150), dimmed.rgb());
    // A crosshair only when enabled and no drag is under way.
    state.start.reset();
    state.current.reset();
    // The tested pixel shares the pointer's row, where a horizontal line would cross it, and is
    // right of the loupe, which ends at x = 203.
    state.mouse = QPointF(50, 250);
    QCOMPARE(render(false).pixel(300, 250), dimmed.rgb());
    QVERIFY(render(true).pixel(300, 250) != dimmed.rgb());
  }

  // The recording bar (256 × 150) on a 1440 × 900 screen whose top 30 and
  // bottom 60 hold panels.
  void recordingBarPlacement_data() {
    // The bar is centred on the area, 550 - 128 = 422, and goes 14 below it, or else 14 above.
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QPointF>("bar");
    QTest::newRow("below the area") << QRectF(400, 100, 300, 200) << QPointF(422, 314);
    QTest::newRow("no room below: above") << QRectF(400, 600, 300, 200) << QPointF(422, 436);
    // Below would end at 924, past the visible 840, and above would start at 160 - 14 - 150 = -4.
    // Held at 30 + 8 = 38, the bar reaches 28 into the area, which is accepted.
    QTest::newRow("no room below, little above: 8 under the visible top")
        << QRectF(400, 160, 300, 600) << QPointF(422, 38);
    // Here a bar at 38 would reach 68 into the area, so it moves to 60 above the visible bottom
    // instead, at 630.
    QTest::newRow("an area too tall for the bar: near the visible bottom, over it")
        << QRectF(400, 120, 300, 640) << QPointF(422, 840 - 60 - 150);
    QTest::newRow("a full-screen area") << QRectF(0, 0, 1440, 900) << QPointF(592, 630);
    QTest::newRow("kept 8 inside on the left") << QRectF(0, 100, 100, 100) << QPointF(8, 214);
    // Centred, the bar would start at 1420 - 128 = 1292 and pass the right edge, so it is pulled
    // back to 1176.
    QTest::newRow("kept 8 inside on the right") << QRectF(1400, 100, 40, 100) << QPointF(1440 - 256 - 8, 214);
  }
  void recordingBarPlacement() {
    QFETCH(QRectF, area);
    QFETCH(QPointF, bar);
    // The whole screen and its visible part are passed separately; the visible part ends at 30 +
    // 810 = 840, and the vertical limits come from it.
    const QRectF frame = recording_bar_frame(area, QSizeF(256, 150), QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 810));
    QCOMPARE(frame.topLeft(), bar);
    QCOMPARE(frame.size(), QSizeF(256, 150));
  }

  // The controls are wider than the bar, 267 against 256, so sharing its centre at 550 puts their
  // left at 416.5, before the bar's 422.
  void recordingControlsTakeTheBarsPlace() {
    const QRectF area(400, 100, 300, 200);
    // Centred on the bar, top edges together.
    QCOMPARE(recording_controls_frame(QRectF(422, 314, 256, 150), area), QRectF(416.5, 314, 267, 59));
    // Without a bar: a bar-sized place 11 below the area, outside the outline's band.
    QCOMPARE(recording_controls_frame(std::nullopt, area), QRectF(417, 311, 267, 59));
  }
};

// The moc output is included after the class because a Q_OBJECT class declared in a .cpp file has
// its meta-object code compiled into that same file.
QTEST_MAIN(CaptureGeometryTest)
#include "geometry_test.moc"
