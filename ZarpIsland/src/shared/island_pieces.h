// Small pieces that every island view shares: the look of the island's
// buttons and the split of the large clock into its two colours.
#pragma once

#include <QColor>
#include <QString>

namespace zarp::native_island {

// The island's base font size (points) where no preference applies.
inline constexpr int kDefaultIslandFontPt = 11;

struct IslandButtonLook {
  QColor fill, text;
  double fontPt = 0;
  bool semibold = false;
  double paddingH = 0, height = 28, radius = 8, scale = 1;
};
// A button in the light or dark scheme, plain or primary (filled), pressed
// or not; pressing shrinks it unless motion is reduced.
IslandButtonLook island_button_look(bool primary, bool light, bool pressed, bool reduceMotion, int fontPt);

// The clock text before its first colon, and the colon with the rest.
struct ClockParts {
  QString head, tail;
  friend bool operator==(const ClockParts&, const ClockParts&) = default;
};
ClockParts split_clock(const QString& clock);

}  // namespace zarp::native_island
