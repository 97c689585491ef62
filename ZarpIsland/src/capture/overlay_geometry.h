// The result cards' stack, apart from its windows: where the card of each
// slot goes on its screen (bottom-left, newest lowest), the panel around a
// card, how far the stack tucks below the screen's bottom edge, where a new
// card rises from and a leaving card goes, and what one scroll event means.
// Global logical coordinates, top-left origin.
#pragma once

#include <QRectF>

namespace zarp::capture {

inline constexpr double kCardWidth = 168, kCardHeight = 120, kCardPitch = 130, kPanelMargin = 44;
inline constexpr double kCardRadius = 15;

// The card of slot `slot` (0 the newest): 40 from the screen's left edge,
// its bottom 100 above the screen's bottom edge plus 130 a slot.
QRectF card_rect(const QRectF& screen, int slot);
QRectF panel_rect(const QRectF& card);
// (n − 1) × 130 + 190 for n cards: 30 of the topmost stays on screen.
double tuck_offset(int cards);
// A new card's panel starts with its top on the screen's bottom edge.
QRectF rising_start(const QRectF& panel, const QRectF& screen);
// A leaving card's panel ends with its right edge on the screen's left edge.
QRectF leaving_end(const QRectF& panel, const QRectF& screen);

enum class ScrollMeaning { swipe, down, up };
// A scroll's phase as Qt reports it: none for a plain wheel, momentum after
// the fingers left. `inverted` is natural scrolling.
enum class ScrollPhase { none, begin, update, end, momentum };
ScrollMeaning scroll_meaning(ScrollPhase phase, double dx, double dy, bool inverted);

// A horizontal swipe on one card: the distance gathered, reset when a
// gesture begins and when it ends; past −60 the card leaves.
struct SwipeTracker {
  double swipe = 0;
  // True when the card must leave now.
  bool add(ScrollPhase phase, double dx);
};

}  // namespace zarp::capture
