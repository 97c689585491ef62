// The symbol table and its Lucide icons drawn through Qt SVG: every icon the
// table names loads, draws inside its 24 × 24 box and takes the colour asked
// for; the license travels with the icons.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include "shared/svg_glyph.h"

using namespace zarp::native_island;

namespace {
// The icon drawn into a transparent 24 × 24 image, one pixel a unit.
QImage draw(QSvgRenderer& renderer) {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, 24, 24));
  return image;
}

int painted_pixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  return count;
}
}  // namespace

class SvgGlyphTest : public QObject {
  Q_OBJECT
 private slots:
  void symbol_table_text() {
    const auto table = parse_symbol_table("# comment\nmap.fill\tmap\n\nbroken line\n gearshape\tsettings \n");
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.value("map.fill"), QString("map"));
    QCOMPARE(table.value("gearshape"), QString("settings"));
  }

  // Every name of the shipped table resolves to an icon in the resources
  // that Qt SVG reads and that paints pixels inside Lucide's box; unknown
  // names have no renderer.
  void every_table_icon_draws() {
    const auto& table = symbol_table();
    QVERIFY(table.size() >= 9);
    for (const char* tabSymbol : {"map.fill", "hourglass", "hand.thumbsup.fill", "sparkles", "cup.and.saucer.fill",
                                  "menubar.rectangle", "calendar", "arrow.triangle.branch"})
      QVERIFY2(table.contains(tabSymbol), tabSymbol);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
      const auto renderer = symbol_renderer(it.key(), Qt::white);
      QVERIFY2(renderer && renderer->isValid(), qPrintable(it.key()));
      QCOMPARE(renderer->viewBoxF(), QRectF(0, 0, 24, 24));
      QVERIFY2(painted_pixels(draw(*renderer)) > 0, qPrintable(it.key()));
    }
    QVERIFY(symbol_renderer("no.such.symbol", Qt::white) == nullptr);
    QVERIFY(symbol_svg("no.such.symbol", Qt::white).isEmpty());
  }

  // Lucide strokes in "currentColor": the glyph's colour replaces it, and
  // each colour has a renderer of its own. The hourglass's top bar runs from
  // 5 to 19 at y 2; its middle above the waist is empty.
  void colour_is_substituted() {
    const QByteArray svg = symbol_svg("hourglass", QColor(255, 0, 0));
    QVERIFY(!svg.contains("currentColor"));
    QVERIFY(svg.contains("#ff0000"));
    const auto red = symbol_renderer("hourglass", QColor(255, 0, 0));
    const auto blue = symbol_renderer("hourglass", QColor(0, 0, 255));
    QVERIFY(red && blue && red != blue);
    QCOMPARE(symbol_renderer("hourglass", QColor(255, 0, 0)), red);
    const QImage redImage = draw(*red);
    const QRgb bar = redImage.pixel(12, 1);
    QCOMPARE(qAlpha(bar), 255);
    QCOMPARE(qRed(bar), 255);
    QCOMPARE(qBlue(bar), 0);
    QCOMPARE(qAlpha(redImage.pixel(12, 6)), 0);
    QCOMPARE(qBlue(draw(*blue).pixel(12, 1)), 255);
  }

  void license_is_in_the_resources() {
    QFile license(":/zarp/glyphs/lucide/LICENSE");
    QVERIFY(license.open(QIODevice::ReadOnly));
    QVERIFY(license.readAll().contains("ISC"));
  }
};

QTEST_MAIN(SvgGlyphTest)
#include "svg_glyph_test.moc"
