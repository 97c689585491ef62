// The pixel glyphs and the hourglass's sand.
#include <QtTest>
#include <cmath>

#include <QImage>
#include <QPainter>

#include "map/map_scene.h"
#include "shared/pixel_glyphs.h"

using namespace zarp::native_island;

namespace {

// Counts the "s" cells from row from to row to, both included. Nothing checks the range, so the
// caller must know that the rows exist.
int sand(const QStringList& rows, int from, int to) {
  int n = 0;
  for (int r = from; r <= to; ++r) n += static_cast<int>(rows[r].count(u's'));
  return n;
}

}  // namespace

class PixelGlyphsTest : public QObject {
  Q_OBJECT
 private slots:
  void sand_follows_the_level_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("grain");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<bool>("neck");
    QTest::newRow("full") << 1.0 << false << 7 << 0 << false;
    QTest::newRow("empty, no grain to fall") << 0.0 << true << 0 << 7 << false;
    // The sand is seven cells, shared between top and bottom. 0.5 * 7 = 3.5 lies between 3 and 4
    // and the smaller wins above, which leaves 4 below; 0.55 * 7 = 3.85 gives 4, and 0.1 * 7 = 0.7
    // gives 1.
    QTest::newRow("half: a tie takes the smaller") << 0.5 << false << 3 << 4 << false;
    QTest::newRow("0.55 is nearest 4") << 0.55 << true << 4 << 3 << true;
    QTest::newRow("0.1 is nearest 1") << 0.1 << false << 1 << 6 << false;
    // A level above one is held at full, so the top does not go beyond its seven cells.
    QTest::newRow("above one") << 3.0 << false << 7 << 0 << false;
    QTest::newRow("not a number counts as full") << std::nan("") << true << 7 << 0 << true;
  }
  void sand_follows_the_level() {
    QFETCH(double, level);
    QFETCH(bool, grain);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(bool, neck);
    const QStringList rows = hourglass_rows(level, grain);
    // Comes before the counts, since a failed QCOMPARE leaves the slot before a missing row could
    // be indexed.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(sand(rows, 1, 3), top);
    QCOMPARE(sand(rows, 5, 7), bottom);
    // Row 4 is the neck, between the two halves counted above. A grain shows there when one is
    // asked for and sand is left above.
    QCOMPARE(rows[4][3] == u's', neck);
    // The first cell to fill above is the one by the neck.
    if (top > 0) QCOMPARE(rows[3][3], QChar(u's'));
  }

  void without_a_level_only_the_outline() {
    // A grain is asked for on purpose: without a level it must not be drawn either.
    const QStringList rows = hourglass_rows(std::nullopt, true);
    QCOMPARE(rows, glyph_rows("tab-focus"));
    QCOMPARE(sand(rows, 0, 8), 0);
  }

  void glyphs_by_name_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("pause") << "pause" << 5 << 7;
    QTest::newRow("cup") << "cup" << 7 << 8;
    QTest::newRow("clock") << "clock" << 9 << 9;
    QTest::newRow("check") << "check" << 9 << 8;
    // An unknown name falls back to a drawable glyph. Its 9 by 8 is also the size of "check", so
    // the size alone does not tell the two apart.
    QTest::newRow("unknown is the cat") << "nothing" << 9 << 8;
    QTest::newRow("coffee tab") << "tab-coffee" << 9 << 9;
    QTest::newRow("menu bar tab") << "tab-menubar" << 9 << 8;
    QTest::newRow("calendar tab") << "tab-calendar" << 9 << 9;
    QTest::newRow("git tab") << "tab-git" << 9 << 9;
  }
  void glyphs_by_name() {
    QFETCH(QString, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    const QStringList rows = glyph_rows(kind);
    QCOMPARE(rows.size(), height);
    // All rows must be equally long, as a short one would leave the glyph ragged.
    for (const QString& row : rows) QCOMPARE(int(row.size()), width);
  }

  // The panels' tab glyphs drawn as the views draw them: every "#" a lit
  // cell, every "." clear, and no two of them alike.
  void panel_tab_glyphs_draw_their_own_cells() {
    const QStringList kinds{"tab-coffee", "tab-menubar", "tab-calendar"};
    QSet<QString> seen;
    for (const QString& kind : kinds) {
      const QStringList rows = glyph_rows(kind);
      // A name missing from the table would come back as the fallback glyph, so being different
      // from it shows that the kind has a drawing of its own.
      QVERIFY2(rows != glyph_rows("nothing"), qPrintable(kind));
      seen.insert(rows.join('/'));
      // Three pixels a side give each cell a middle pixel, away from its neighbours' edges.
      constexpr int kCell = 3;
      QImage image(9 * kCell, int(rows.size()) * kCell, QImage::Format_ARGB32);
      // A new QImage holds undefined pixels, so it must be cleared before alpha is tested.
      image.fill(Qt::transparent);
      QPainter painter(&image);
      draw_pixel_art(painter, rows, {{u'#', QColor(Qt::white)}}, 0, 0, kCell);
      // Painting is finished before the pixels are read back.
      painter.end();
      for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
          // The centre of column c is c * 3 + 1: column 2 covers pixels 6 to 8 and is read at 7.
          const QRgb centre = image.pixel(c * kCell + 1, r * kCell + 1);
          QCOMPARE(qAlpha(centre) > 0, rows[r][c] == u'#');
        }
    }
    // The set drops duplicates, so two identical drawings would leave it smaller than the list.
    QCOMPARE(seen.size(), kinds.size());
    // The calendar page's two rings stand above its top edge.
    QCOMPARE(glyph_rows("tab-calendar")[0], QString(".#.....#."));
    // The menu bar is set off from the screen by an empty row.
    QCOMPARE(glyph_rows("tab-menubar")[3], QString("........."));
  }
};

QTEST_MAIN(PixelGlyphsTest)
#include "pixel_glyphs_test.moc"
