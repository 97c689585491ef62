/*
 * Turns a symbol name and a colour into an SVG renderer. The name is looked up in a table parsed
 * from an embedded resource, and the icon's text is read, recoloured and handed to Qt SVG. A
 * failure at one stage comes out as an empty or null value that the next stage passes on.
 */
#include "shared/svg_glyph.h"

#include <QFile>
#include <QSvgRenderer>

namespace zarp::native_island {

QHash<QString, QString> parse_symbol_table(const QByteArray& text) {
  QHash<QString, QString> table;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> fields = line.split('\t');
    // The line is trimmed before the split, so "name<TAB>" has lost its tab, yields one field and
    // is skipped.
    if (fields.size() != 2 || fields[0].trimmed().isEmpty() || fields[1].trimmed().isEmpty()) continue;
    table.insert(QString::fromUtf8(fields[0].trimmed()), QString::fromUtf8(fields[1].trimmed()));
  }
  return table;
}

const QHash<QString, QString>& symbol_table() {
  static const QHash<QString, QString> table = [] {
    QFile file(":/zarp/glyphs/symbols.tsv");
    return file.open(QIODevice::ReadOnly) ? parse_symbol_table(file.readAll()) : QHash<QString, QString>();
  }();
  return table;
}

QByteArray symbol_svg(const QString& symbolName, const QColor& color) {
  const QString file = symbol_table().value(symbolName);
  if (file.isEmpty()) return {};
  QFile svg(":/zarp/glyphs/lucide/" + file + ".svg");
  if (!svg.open(QIODevice::ReadOnly)) return {};
  return svg.readAll().replace("currentColor", color.name(QColor::HexRgb).toLatin1());
}

std::shared_ptr<QSvgRenderer> symbol_renderer(const QString& symbolName, const QColor& color) {
  // A handful of symbols in a handful of colours: the cache stays small.
  static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
  // Alpha is left out of the key because the SVG text doesn't carry it either.
  const QString key = symbolName + QLatin1Char('\n') + color.name(QColor::HexRgb);
  if (auto hit = cache.constFind(key); hit != cache.cend()) return *hit;
  std::shared_ptr<QSvgRenderer> renderer;
  if (const QByteArray svg = symbol_svg(symbolName, color); !svg.isEmpty()) {
    renderer = std::make_shared<QSvgRenderer>(svg);
    if (!renderer->isValid()) renderer.reset();
  }
  // Failures are stored too, as null, so a missing icon isn't read again.
  cache.insert(key, renderer);
  return renderer;
}

}  // namespace zarp::native_island
