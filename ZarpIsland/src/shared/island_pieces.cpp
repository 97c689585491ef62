/*
 * Turns a button's state into colours, padding and scale, and cuts a clock text in two; neither
 * function keeps state.
 */
#include "shared/island_pieces.h"

namespace zarp::native_island {

IslandButtonLook island_button_look(bool primary, bool light, bool pressed, bool reduceMotion, int fontPt) {
  const QColor ink = light ? QColor(0, 0, 0) : QColor(245, 245, 247);
  IslandButtonLook look;
  look.fontPt = fontPt + 1.5;
  look.semibold = primary;
  look.paddingH = primary ? 14 : 10;
  if (primary) {
    look.fill = ink;
    look.text = light ? QColor(255, 255, 255) : QColor(0, 0, 0);
  } else {
    look.fill = ink;
    look.fill.setAlphaF(pressed ? 0.17f : 0.1f);
    look.text = ink;
  }
  look.scale = pressed && !reduceMotion ? 0.97 : 1;
  return look;
}

ClockParts split_clock(const QString& clock) {
  const qsizetype colon = clock.indexOf(':');
  if (colon < 0) return {clock, {}};
  // The colon goes with the tail: "12:34:56" gives "12" and ":34:56". A text without a colon is
  // all head.
  return {clock.left(colon), clock.mid(colon)};
}

}  // namespace zarp::native_island
