// The annotation model, its drawing and the canvas's rules without a
// display: undo and redo, counter numbers, the sizes each width gives, the
// rendered picture (untouched without marks, crops, pixelation, highlight's
// multiply), Shift's constraints, small drags, typed text and the layout.
#include <QtTest>

#include <QPainter>

#include "capture/annotation_canvas.h"
#include "capture/annotation_model.h"

using namespace zarp::capture;

namespace {

// Red follows x and green follows y, so below 256 pixels a side no two pixels are alike and a
// picture shifted by even one pixel fails a comparison.
QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
  return image;
}

// A new QImage holds undefined pixels, so it must be filled before a test paints on part of it.
QImage filled(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(c);
  return image;
}

// The fields are set by position: the empty one is the text and the last is the counter number,
// neither of which a plain shape uses.
Annotation mark(AnnotationTool tool, QPointF from, QPointF to, QColor color = Qt::red, double width = 7) {
  return {tool, from, to, color, width, {}, 0};
}

}  // namespace

class AnnotationTest : public QObject {
  Q_OBJECT
 private slots:
  void noMarksRenderTheBaseUnchanged() {
    const QImage base = gradient(123, 77);
    const auto out = renderImage({}, base, std::nullopt);
    QVERIFY(out);
    QCOMPARE(out->size(), base.size());
    // Both sides are brought to one format, so that the comparison is about colours and not about
    // how each image stores them.
    QCOMPARE(out->convertToFormat(QImage::Format_RGB32), base.convertToFormat(QImage::Format_RGB32));
  }

  void countersUndoAndRedo() {
    AnnotationModel model(gradient(200, 200));
    AnnotationInput input(model);
    model.undoStep();  // nothing to undo: nothing changes
    model.redoStep();
    QVERIFY(model.marks().empty());
    model.tool = AnnotationTool::counter;
    // A counter is placed by the press alone; no drag or release follows.
    input.press(QPointF(10, 10));
    input.press(QPointF(50, 10));
    QCOMPARE(model.marks().size(), size_t(2));
    QCOMPARE(model.marks()[1].number, 2);
    model.undoStep();
    // The next number comes from the marks present, not from a running total: with 2 undone it is
    // 2 again, and with 1, 2 and 5 it is 6 rather than 4.
    QCOMPARE(model.nextNumber(), 2);
    input.press(QPointF(90, 10));
    QCOMPARE(model.marks().back().number, 2);
    QVERIFY(!model.canRedo());  // a new mark empties redo
    // With 1, 2 and 5 the next is 6; undoing 6 gives 6 again.
    model.addMark({AnnotationTool::counter, {}, {}, Qt::red, 7, {}, 5});
    QCOMPARE(model.nextNumber(), 6);
    input.press(QPointF(130, 10));
    QCOMPARE(model.marks().back().number, 6);
    // Comparing the whole list shows that redo restores the same mark, number included.
    const auto before = model.marks();
    model.undoStep();
    QCOMPARE(model.nextNumber(), 6);
    model.redoStep();
    QCOMPARE(model.marks(), before);
  }

  void sizesFromTheWidth() {
    // The head is 4.5 times the width, but at least 14: width 4 gives 18 and 11 gives 49.5, while
    // 2 would give only 9.
    QCOMPARE(arrow_head_length(4), 18.0);
    QCOMPARE(arrow_head_length(11), 49.5);
    QCOMPARE(arrow_head_length(2), 14.0);
    QCOMPARE(text_font_size(4), 17);
    QCOMPARE(text_font_size(7), 30);
    QCOMPARE(text_font_size(11), 47);
    QCOMPARE(counter_radius(4), 14.0);
    // The radius is 3.2 times the width with the same least value of 14, which width 4 (12.8)
    // falls under.
    QCOMPARE(counter_radius(7), 22.4);
    QCOMPARE(counter_radius(11), 35.2);
    QCOMPARE(pixel_cell(1000), 12.0);
    // The pixelation test below builds its picture on this cell of 24.
    QCOMPARE(pixel_cell(2160), 24.0);
    QCOMPARE(annotationPalette()[1], QColor(QRgb(0xFFF93442)));
    QCOMPARE(tool_named("pixelate"), std::optional<AnnotationTool>(AnnotationTool::pixelate));
    // An unknown name gives an empty optional, not a default tool.
    QVERIFY(!tool_named("blur"));
  }

  void crops_data() {
    QTest::addColumn<QRectF>("crop");
    QTest::addColumn<QRect>("cut");  // null: nothing rendered
    // The edges move outward to whole pixels: 3.5 to 13.5 becomes 3 to 14, which is 11 wide, and
    // 4.5 to 24.5 becomes 4 to 25, which is 21 high.
    QTest::newRow("fractions enclose") << QRectF(3.5, 4.5, 10, 20) << QRect(3, 4, 11, 21);
    // A crop this thin counts as none, so the full 100 × 80 picture is expected.
    QTest::newRow("1 × 50 is ignored") << QRectF(5, 5, 1, 50) << QRect(0, 0, 100, 80);
    // Only the overlap is left: 90 to 120 stops at 100, and 70 to 100 stops at 80.
    QTest::newRow("kept inside the image") << QRectF(90, 70, 30, 30) << QRect(90, 70, 10, 10);
    QTest::newRow("outside the image") << QRectF(200, 200, 30, 30) << QRect();
  }
  void crops() {
    QFETCH(QRectF, crop);
    QFETCH(QRect, cut);
    const QImage base = gradient(100, 80);
    const auto out = renderImage({}, base, crop);
    // A crop that misses the picture gives no image at all, rather than an empty one.
    if (cut.isNull()) {
      QVERIFY(!out);
      return;
    }
    QVERIFY(out);
    QCOMPARE(out->convertToFormat(QImage::Format_RGB32), base.copy(cut).convertToFormat(QImage::Format_RGB32));
  }

  void pixelationAveragesCells() {
    // 2160 wide: cells of 24. Left half of the first cell black, right half white.
    QImage base = filled(2160, 48, Qt::white);
    // The temporary painter is gone when the statement ends, so the painting is finished before
    // the image is read.
    QPainter(&base).fillRect(0, 0, 12, 24, Qt::black);
    const auto cells = pixelateImage(base);
    QVERIFY(cells);
    const QColor first = cells->pixelColor(0, 0);
    // Half black and half white averages 127.5, so either way of rounding passes.
    QVERIFY(qAbs(first.red() - 127) <= 1);
    // (23, 23) is the last pixel of the first cell and (24, 0) the first of its right neighbour;
    // (5, 30) lies in the cell below. This pins the cell's edges on both axes.
    QCOMPARE(cells->pixelColor(23, 23), first);
    QCOMPARE(cells->pixelColor(24, 0), QColor(Qt::white));
    QCOMPARE(cells->pixelColor(5, 30), QColor(Qt::white));
    // A mark pixelates only inside its rectangle.
    const QImage picture = gradient(240, 120);
    const auto out = renderImage({mark(AnnotationTool::pixelate, QPointF(0, 0), QPointF(60, 60))}, picture, {});
    QVERIFY(out);
    QCOMPARE(out->pixel(2, 2), out->pixel(10, 10));           // one cell
    QVERIFY(out->pixel(2, 2) != picture.pixel(2, 2));         // changed inside
    QCOMPARE(out->pixel(100, 100), picture.pixel(100, 100));  // not outside
  }

  void highlightMultiplies() {
    QImage base = filled(100, 50, Qt::white);
    QPainter(&base).fillRect(50, 0, 50, 50, Qt::black);
    const QColor tint(0x007AFF);
    const auto out = renderImage({mark(AnnotationTool::highlight, QPointF(0, 0), QPointF(100, 50), tint)}, base, {});
    QVERIFY(out);
    const QColor over_white = out->pixelColor(20, 20);
    // The tint is multiplied in at 35 %, so a channel on white becomes 255 × (0.65 + 0.35 × tint):
    // about 166 for red, where the tint has 0, and 255 for blue, where it is full.
    QVERIFY(qAbs(over_white.red() - qRound(255 * 0.65)) <= 2);  // 0.65 + 0.35 × 0
    QVERIFY(qAbs(over_white.blue() - 255) <= 2);                // 0.65 + 0.35 × 1
    // Multiplying leaves black as it is, so dark text under a highlight stays dark.
    QCOMPARE(out->pixelColor(70, 20), QColor(Qt::black));
  }

  void arrowsAndText() {
    const QImage base = filled(300, 200, Qt::white);
    const auto out = renderImage({mark(AnnotationTool::arrow, QPointF(20, 100), QPointF(250, 100)),
                                  {AnnotationTool::text, QPointF(20, 20), QPointF(20, 20), Qt::blue, 7, "Hi", 0}},
                                 base, {});
    QVERIFY(out);
    QCOMPARE(out->pixelColor(100, 100), QColor(Qt::red));  // the shaft
    // Five pixels behind the tip at 250, well within a head of 4.5 × 7 = 31.5.
    QCOMPARE(out->pixelColor(245, 100), QColor(Qt::red));  // inside the head
    QCOMPARE(out->pixelColor(150, 150), QColor(Qt::white));
    // Glyph shapes and smoothing vary with the font, so any one strongly blue pixel near the
    // text's point is enough.
    bool blue = false;
    for (int y = 20; y < 55 && !blue; ++y)
      for (int x = 20; x < 60 && !blue; ++x)
        blue = out->pixelColor(x, y).blue() > 200 && out->pixelColor(x, y).red() < 60;
    QVERIFY(blue);
  }

  // The tool travels through the table as an int and is cast back in the test.
  void shiftConstraints_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QPointF>("constrained");
    // The longer side sets the square: 30 across and 10 down become 30 by 30.
    QTest::newRow("square") << int(AnnotationTool::rectangle) << QPointF(10, 10) << QPointF(40, 20) << QPointF(40, 40);
    // Each axis keeps its own direction: −30 and 5 become −30 and 30.
    QTest::newRow("square to the left") << int(AnnotationTool::rectangle) << QPointF(10, 10) << QPointF(-20, 15)
                                        << QPointF(-20, 40);
    QTest::newRow("crop square") << int(AnnotationTool::crop) << QPointF(0, 0) << QPointF(5, -9) << QPointF(9, -9);
    // The angle goes to the nearest of the level and 45° directions while the length stays: about
    // 17° becomes 0°, with the full length of 104.4 along x.
    QTest::newRow("arrow levelled") << int(AnnotationTool::arrow) << QPointF(0, 0) << QPointF(100, 30)
                                    << QPointF(std::hypot(100, 30), 0);
    QTest::newRow("line at 45") << int(AnnotationTool::line) << QPointF(0, 0) << QPointF(30, 28)
                                << QPointF(std::hypot(30, 28) * std::cos(M_PI / 4),
                                           std::hypot(30, 28) * std::sin(M_PI / 4));
    QTest::newRow("counter unchanged") << int(AnnotationTool::counter) << QPointF(0, 0) << QPointF(3, 7)
                                       << QPointF(3, 7);
  }
  void shiftConstraints() {
    QFETCH(int, tool);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QPointF, constrained);
    const QPointF got = constrainPoint(static_cast<AnnotationTool>(tool), from, to);
    // Sine and cosine leave small rounding errors, so the point is compared within a tolerance.
    QVERIFY2(qAbs(got.x() - constrained.x()) < 1e-9 && qAbs(got.y() - constrained.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
  }

  void dragsCropsAndText() {
    AnnotationModel model(gradient(200, 200));
    AnnotationInput input(model);
    model.tool = AnnotationTool::rectangle;
    input.press(QPointF(10, 10));
    input.drag(QPointF(12, 12), false);  // 2.8 pixels: dropped
    input.release();
    // A dropped drag must leave no undo step either.
    QVERIFY(model.marks().empty() && !model.canUndo());
    input.press(QPointF(10, 10));
    // With Shift held, the 30 by 10 drag ends at (40, 40).
    input.drag(QPointF(40, 20), true);
    input.release();
    QCOMPARE(model.marks().size(), size_t(1));
    QCOMPARE(model.marks()[0].to, QPointF(40, 40));
    model.tool = AnnotationTool::crop;
    input.press(QPointF(50, 60));
    // Dragged up and to the left; the crop still comes out with its top left corner at (20, 30)
    // and a positive size.
    input.drag(QPointF(20, 30), false);
    QCOMPARE(input.draft()->tool, AnnotationTool::crop);
    input.release();
    QCOMPARE(*model.crop(), QRectF(20, 30, 30, 30));
    QCOMPARE(model.marks().size(), size_t(1));  // a crop is no mark
    // Text: trimmed, at the field's point, in the colour chosen by now.
    model.tool = AnnotationTool::text;
    // With the text tool a press returns the point for the text field; the mark comes only with
    // commitText.
    const auto at = input.press(QPointF(33.25, 44.5));
    QCOMPARE(*at, QPointF(33.25, 44.5));
    model.color = annotationPalette()[6];
    // The point travels as a string and must come back exactly, quarter pixels included.
    input.commitText("  two words \n", point_identifier(*at));
    QCOMPARE(model.marks().back().text, QStringLiteral("two words"));
    QCOMPARE(model.marks().back().from, QPointF(33.25, 44.5));
    QCOMPARE(model.marks().back().color, annotationPalette()[6]);
    const size_t count = model.marks().size();
    // Blank text, three coordinates and a coordinate that is no number each add nothing.
    input.commitText("   ", point_identifier(*at));
    input.commitText("word", "1,2,3");
    input.commitText("word", "x,2");
    QCOMPARE(model.marks().size(), count);
    input.commitText("origin", "");  // no identifier counts as 0,0
    QCOMPARE(model.marks().back().from, QPointF(0, 0));
  }

  void layoutAndWindowSize() {
    // The tighter side sets the scale: 742 / 1800 = 0.4122 against 1296 / 2880 = 0.45. The picture
    // is then 1187.2 wide, which leaves 54.4 on either side and nothing above.
    const ImageLayout l = image_layout(QSizeF(1296, 742), QSize(2880, 1800));
    QCOMPARE(qRound(l.s * 10000), 4122);
    QCOMPARE(qRound(l.ox * 10), 544);
    QCOMPARE(l.oy, 0.0);
    QCOMPARE(l.toImage(l.toCanvas(QPointF(17, 23))), QPointF(17, 23));
    const ImageLayout small = image_layout(QSizeF(800, 600), QSize(200, 100));
    // A small picture is centred but not enlarged: (800 − 200) / 2 = 300 and (600 − 100) / 2 =
    // 250, so that canvas point is the picture's origin.
    QCOMPARE(small.s, 1.0);
    QCOMPARE(small.toImage(QPointF(300, 250)), QPointF(0, 0));
    // The large picture is held to nine tenths of 1440 × 875; the two smaller ones get the least
    // size, 720 × 420.
    QCOMPARE(editor_window_size(QSize(2880, 1800), 2, QSizeF(1440, 875)), QSizeF(1296, 787.5));
    QCOMPARE(editor_window_size(QSize(200, 100), 2, QSizeF(1440, 875)), QSizeF(720, 420));
    QCOMPARE(editor_window_size(QSize(400, 300), 2, QSizeF(1440, 875)), QSizeF(720, 420));
  }
};

// Drawing text needs fonts, and these need the GUI application that this main creates.
QTEST_MAIN(AnnotationTest)
#include "annotation_test.moc"
