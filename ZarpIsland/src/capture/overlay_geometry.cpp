/*
 * Plain arithmetic on rectangles and scroll values; the only state is the distance a SwipeTracker
 * gathers between events.
 */
#include "capture/overlay_geometry.h"

#include <cmath>

namespace zarp::capture {

QRectF card_rect(const QRectF& screen, int slot) {
  // On a screen whose bottom is 1080, slot 1 has its bottom at 1080 − 100 − 130 = 850 and its top
  // at 730.
  const double bottom = screen.bottom() - 100 - kCardPitch * slot;
  return QRectF(screen.left() + 40, bottom - kCardHeight, kCardWidth, kCardHeight);
}

QRectF panel_rect(const QRectF& card) {
  return card.adjusted(-kPanelMargin, -kPanelMargin, kPanelMargin, kPanelMargin);
}

double tuck_offset(int cards) { return (cards - 1) * kCardPitch + 190; }

QRectF rising_start(const QRectF& panel, const QRectF& screen) {
  return panel.translated(0, screen.bottom() - panel.top());
}

QRectF leaving_end(const QRectF& panel, const QRectF& screen) {
  return panel.translated(screen.left() - panel.right(), 0);
}

ScrollMeaning scroll_meaning(ScrollPhase phase, double dx, double dy, bool inverted) {
  if (phase == ScrollPhase::none || phase == ScrollPhase::momentum) return ScrollMeaning::swipe;
  // Only a clearly vertical step can be up or down; a diagonal one counts as a swipe.
  if (!(std::abs(dx) < 0.5 && std::abs(dy) > 0.5)) return ScrollMeaning::swipe;
  const bool down = inverted ? dy > 0 : dy < 0;
  return down ? ScrollMeaning::down : ScrollMeaning::up;
}

bool SwipeTracker::add(ScrollPhase phase, double dx) {
  if (phase == ScrollPhase::begin) swipe = 0;
  swipe += dx;
  // Judged before the reset, so the event that ends the gesture can still send the card away.
  const bool leave = swipe < -60;
  if (phase == ScrollPhase::end) swipe = 0;
  return leave;
}

}  // namespace zarp::capture
