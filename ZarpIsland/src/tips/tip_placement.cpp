/*
 * Works out how long a hover label waits and where it stands, from plain numbers and rectangles.
 */
#include "tips/tip_placement.h"

#include <algorithm>

namespace zarp::native_island {

std::int64_t tip_delay_ms(bool label_visible, std::int64_t ms_since_hidden) {
  if (label_visible) return 0;
  return ms_since_hidden < kTipSlideWindowMs ? 0 : kTipRestMs;
}

QRectF tip_frame(const QRectF& anchor, const QSizeF& size, const QRectF& screen, const QRectF& available) {
  double x = anchor.center().x() - size.width() / 2;
  x = std::max(x, screen.left() + kTipScreenMargin);
  // The right edge is applied last, so a label too wide for the screen overruns on the left.
  x = std::min(x, screen.right() - size.width() - kTipScreenMargin);
  double y = anchor.bottom() + kTipGap;
  if (y + size.height() > available.bottom()) y = anchor.top() - kTipGap - size.height();
  return {x, y, size.width(), size.height()};
}

}  // namespace zarp::native_island
