// A tray item's icon from the theme folder the item names (IconThemePath):
// a file another program chose, so it is read as a foreign file (no link,
// regular, bounded) and drawn from its bytes. An SVG is drawn without any
// outside reference: no DTD or entities, no <image> but embedded PNG or
// JPEG data, no link to anything but an element of the same document; such
// pieces are dropped before Qt SVG sees the document, so drawing an icon
// never opens another file or address. Any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace zarp::native_island {

// The largest icon file that is read.
inline constexpr qint64 kTrayIconFileLimit = 1 << 20;

// The SVG document with every outside reference removed; nothing when it
// is no well-formed XML or carries a DTD.
std::optional<QByteArray> svgWithoutOutsideReferences(const QByteArray& svg);

// `name` (a bare icon name, no folder) from `folder` as "<name>.png" or
// "<name>.svg", drawn at `size` pixels; null when neither can be drawn.
QImage trayThemeIcon(const QString& folder, const QString& name, int size);

}  // namespace zarp::native_island
