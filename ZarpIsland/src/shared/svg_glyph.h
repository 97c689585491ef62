// The island's symbols: Lucide icons (24 × 24 outlines drawn with a 2-point
// round stroke) stand in for the symbol names the views use. The table that
// maps a symbol name to its icon file is shared with the tray panel; the
// outline reader covers the subset of SVG that Lucide's icons use (paths,
// circles, ellipses, lines, polylines, rectangles).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPainterPath>
#include <QString>

#include "zarp/base/result.h"

namespace zarp::native_island {

// Symbol name → icon file name (without ".svg"), from the table text: one
// "name<TAB>file" a line, "#" starting a comment.
QHash<QString, QString> parse_symbol_table(const QByteArray& text);

// The outline of an icon in its 24 × 24 box: the stroked shapes, ready to
// fill. An error for text that is not such an icon.
Result<QPainterPath> lucide_outline(const QByteArray& svg);

// The same path data reader alone (SVG path syntax, absolute and relative).
Result<QPainterPath> svg_path_data(const QString& data);

// The shared table and icons from the module's resources; an empty path for
// an unknown name. Safe from any thread.
const QHash<QString, QString>& symbol_table();
QPainterPath symbol_outline(const QString& symbolName);

}  // namespace zarp::native_island
