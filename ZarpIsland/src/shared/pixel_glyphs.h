// The island's pixel-art icons: the small glyphs of its panels and the
// hourglass whose sand follows the focus timer. Rows top first; "#" full
// colour, "+" the colour at 0.42, "s" sand, "." empty.
#pragma once

#include <QStringList>
#include <optional>

namespace zarp::native_island {

inline constexpr const char* kHourglassSandColor = "#F2C14E";

// A glyph's rows by name; any unknown name is the cat.
QStringList glyph_rows(const QString& kind);

// The hourglass with the top chamber holding `level` (1 full, 0 empty) of
// its sand; the outline alone without a level. `grain` shows a grain in the
// neck while sand is left above.
QStringList hourglass_rows(std::optional<double> level, bool grain);

}  // namespace zarp::native_island
