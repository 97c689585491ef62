// The symbol table and the reader of Lucide's icons: path data, shapes, the
// stroke that makes them fillable, and every icon the table names.
#include <QtTest>

#include "shared/svg_glyph.h"

using namespace zarp::native_island;

namespace {
bool near(QRectF a, QRectF b, double tolerance = 1e-3) {
  return std::abs(a.left() - b.left()) < tolerance && std::abs(a.top() - b.top()) < tolerance &&
         std::abs(a.right() - b.right()) < tolerance && std::abs(a.bottom() - b.bottom()) < tolerance;
}
}  // namespace

class SvgGlyphTest : public QObject {
  Q_OBJECT
 private slots:
  void path_data_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QPointF>("end");
    QTest::newRow("absolute lines") << "M1 2L5 2L5 8" << QRectF(1, 2, 4, 6) << QPointF(5, 8);
    // Pairs after a move are lines; relative commands add to the current point.
    QTest::newRow("implicit lines") << "m1 1 4 0 0 4" << QRectF(1, 1, 4, 4) << QPointF(5, 5);
    QTest::newRow("horizontal, vertical") << "M2 2h6v-1H0V10" << QRectF(0, 1, 8, 9) << QPointF(0, 10);
    QTest::newRow("no separators") << "M1-2l.5.5-1.5,1.5" << QRectF(0, -2, 1.5, 2) << QPointF(0, 0);
    // Sweep 1 runs through growing angles: over the top with y down.
    QTest::newRow("arc over the top") << "M0 0A5 5 0 0 1 10 0" << QRectF(0, -5, 10, 5) << QPointF(10, 0);
    QTest::newRow("arc under") << "M0 0a5 5 0 0 0 10 0" << QRectF(0, 0, 10, 5) << QPointF(10, 0);
    // Flags written together, and a radius too small grown to fit.
    QTest::newRow("packed flags") << "M0 0a1 1 0 0110 0" << QRectF(0, -5, 10, 5) << QPointF(10, 0);
    QTest::newRow("closed") << "M1 1h4v4z" << QRectF(1, 1, 4, 4) << QPointF(1, 1);
    QTest::newRow("smooth cubic") << "M0 0C0 4 4 4 4 0S8 -4 8 0" << QRectF(0, -3, 8, 6) << QPointF(8, 0);
  }
  void path_data() {
    QFETCH(QString, data);
    QFETCH(QRectF, bounds);
    QFETCH(QPointF, end);
    const auto path = svg_path_data(data);
    QVERIFY2(path.ok(), qPrintable(data));
    QVERIFY2(near(path->boundingRect(), bounds), qPrintable(data));
    QVERIFY(std::abs(path->currentPosition().x() - end.x()) < 1e-6);
    QVERIFY(std::abs(path->currentPosition().y() - end.y()) < 1e-6);
  }

  void bad_path_data_fails() {
    for (const char* data : {"L1", "M1 2 3", "M1 2X4 4", "5 5", "M0 0a1 1 0 2 1 4 4"})
      QVERIFY2(!svg_path_data(data).ok(), data);
    QVERIFY(!lucide_outline("<html/>").ok());
    QVERIFY(!lucide_outline("not xml").ok());
    QVERIFY(!lucide_outline(R"(<svg><path d="M1 Q"/></svg>)").ok());
  }

  // The shapes are stroked 2 points wide with round ends: a line from (4, 12)
  // to (20, 12) covers 3 … 21 across and 11 … 13 down; a circle of radius 3
  // is a ring with a hole.
  void shapes_are_stroked() {
    const auto line = lucide_outline(R"(<svg viewBox="0 0 24 24"><line x1="4" y1="12" x2="20" y2="12"/></svg>)");
    QVERIFY(line.ok());
    QVERIFY(near(line->boundingRect(), QRectF(3, 11, 18, 2), 0.05));
    const auto ring = lucide_outline(R"(<svg><circle cx="12" cy="12" r="3"/></svg>)");
    QVERIFY(ring.ok());
    QVERIFY(ring->contains(QPointF(15, 12)));
    QVERIFY(!ring->contains(QPointF(12, 12)));
    const auto box = lucide_outline(R"(<svg><rect x="3" y="3" width="18" height="18" rx="2"/></svg>)");
    QVERIFY(box.ok());
    QVERIFY(near(box->boundingRect(), QRectF(2, 2, 20, 20), 0.05));
    const auto zigzag = lucide_outline(R"(<svg><polyline points="4 4, 12 20 20 4"/></svg>)");
    QVERIFY(zigzag.ok());
    QVERIFY(zigzag->contains(QPointF(12, 19.5)));
    QVERIFY(!zigzag->contains(QPointF(12, 10)));
  }

  void symbol_table_text() {
    const auto table = parse_symbol_table("# comment\nmap.fill\tmap\n\nbroken line\n gearshape\tsettings \n");
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.value("map.fill"), QString("map"));
    QCOMPARE(table.value("gearshape"), QString("settings"));
  }

  // Every name of the shipped table resolves to an icon in the resources
  // that reads into an outline inside Lucide's box; unknown names draw
  // nothing.
  void every_table_icon_reads() {
    const auto& table = symbol_table();
    QVERIFY(table.size() >= 9);
    for (const char* tabSymbol : {"map.fill", "hourglass", "hand.thumbsup.fill", "sparkles", "cup.and.saucer.fill",
                                  "menubar.rectangle", "calendar", "arrow.triangle.branch"})
      QVERIFY2(table.contains(tabSymbol), tabSymbol);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
      const QPainterPath outline = symbol_outline(it.key());
      QVERIFY2(!outline.isEmpty(), qPrintable(it.key()));
      QVERIFY2(QRectF(0, 0, 24, 24).contains(outline.boundingRect()), qPrintable(it.key()));
    }
    // The hourglass's top bar runs from 5 to 19 at y 2.
    QVERIFY(symbol_outline("hourglass").contains(QPointF(12, 2)));
    QVERIFY(!symbol_outline("hourglass").contains(QPointF(12, 6)));
    QVERIFY(symbol_outline("no.such.symbol").isEmpty());
    QFile license(":/zarp/glyphs/lucide/LICENSE");
    QVERIFY(license.open(QIODevice::ReadOnly));
    QVERIFY(license.readAll().contains("ISC"));
  }
};

QTEST_GUILESS_MAIN(SvgGlyphTest)
#include "svg_glyph_test.moc"
