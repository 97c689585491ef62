/*
 * Computes the panel's rectangle from the anchor, the usable screen area and the height.
 * tray_hangs_below picks the side; a re-fit must be given that same side, or the wrong edge stays
 * put. TrayCloseRule is separate and holds only the time of the last close.
 */
#include "tray/tray_placement.h"

#include <algorithm>
#include <cmath>

namespace zarp::native_island {

int tray_fitted_height(double fittingHeight) {
  return std::max(static_cast<int>(std::ceil(fittingHeight)), kTrayMinHeight);
}

// Both heights are whole numbers, so a difference of 1 already counts.
bool tray_refit_needed(int currentHeight, int fittedHeight) { return std::abs(currentHeight - fittedHeight) > 0.5; }

bool tray_hangs_below(const QRect& anchor, const std::optional<QRect>& usable) {
  if (!usable) return true;
  const double anchorMid = anchor.y() + anchor.height() / 2.0;
  return anchorMid < usable->y() + usable->height() / 2.0;
}

QRect tray_panel_frame(const QRect& anchor, const std::optional<QRect>& usable, int height) {
  int x = static_cast<int>(std::floor(anchor.x() + anchor.width() / 2.0)) - kTrayPanelWidth / 2;
  if (usable) {
    const int lo = usable->x() + kTrayScreenMargin;
    // std::clamp needs lo <= hi, which the max ensures on a narrow screen.
    const int hi = std::max(lo, usable->x() + usable->width() - kTrayPanelWidth - kTrayScreenMargin);
    x = std::clamp(x, lo, hi);
  }
  const int y = tray_hangs_below(anchor, usable) ? anchor.y() + anchor.height() + kTrayAnchorGap
                                                 : anchor.y() - kTrayAnchorGap - height;
  return QRect(x, y, kTrayPanelWidth, height);
}

QRect tray_refit_frame(const QRect& current, int height, bool hangsBelow) {
  if (hangsBelow) return QRect(current.x(), current.y(), kTrayPanelWidth, height);
  // Keeps the bottom edge: y 500 with height 200 becomes y 440 for height 260.
  return QRect(current.x(), current.y() + current.height() - height, kTrayPanelWidth, height);
}

bool TrayCloseRule::swallowToggle(std::int64_t nowMs) {
  const bool recent = closedAt_ && nowMs - *closedAt_ < 2000;
  // Cleared on use, so one close swallows at most one toggle.
  if (recent) closedAt_.reset();
  return recent;
}

}  // namespace zarp::native_island
