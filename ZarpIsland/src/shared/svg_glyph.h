// The island's symbols: Lucide icons (24 × 24, drawn with a 2-point round
// stroke in "currentColor") stand in for the symbol names the views use. The
// table that maps a symbol name to its icon file is shared with the tray
// panel; Qt SVG draws the icons.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <memory>

class QSvgRenderer;

namespace zarp::native_island {

// Symbol name → icon file name (without ".svg"), from the table text: one
// "name<TAB>file" a line, "#" starting a comment.
QHash<QString, QString> parse_symbol_table(const QByteArray& text);

// The shared table from the module's resources. Safe from any thread.
const QHash<QString, QString>& symbol_table();

// The icon's SVG text with Lucide's "currentColor" replaced by the colour's
// opaque RGB (SVG colours carry no alpha: the caller paints with the colour's
// opacity). Empty for a name without an icon.
QByteArray symbol_svg(const QString& symbolName, const QColor& color);

// A renderer of that text, shared per symbol name and colour; null for an
// unknown name or an icon Qt SVG cannot read. GUI thread only: the cache is
// not locked.
std::shared_ptr<QSvgRenderer> symbol_renderer(const QString& symbolName, const QColor& color);

}  // namespace zarp::native_island
