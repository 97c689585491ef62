// Where the tray panel goes and when a click on the status item must not
// reopen it. Plain functions over screen rectangles and a clock, so the rules
// are tested without a window.
#pragma once

#include <QRect>

#include <cstdint>
#include <optional>

namespace zarp::native_island {

inline constexpr int kTrayPanelWidth = 340;
inline constexpr int kTrayMinHeight = 120;
inline constexpr int kTrayAnchorGap = 5;
inline constexpr int kTrayScreenMargin = 8;

// The panel's height for the views' fitting height: rounded up, at least
// 120.
int tray_fitted_height(double fittingHeight);
// A re-fit moves the panel only for a change of more than half a point.
bool tray_refit_needed(int currentHeight, int fittedHeight);

// The panel under the anchor (5 below it) when the anchor is in the upper
// half of the screen, else above it (5 above); centred on the anchor, then
// kept 8 inside the screen's usable area left and right (the left margin
// wins on a screen too narrow for both). Without a screen the centred x
// stays and the panel hangs below.
QRect tray_panel_frame(const QRect& anchor, const std::optional<QRect>& usable, int height);

// The same panel after a re-fit to a new height: the edge that faces the
// anchor stays where it is.
QRect tray_refit_frame(const QRect& current, int height, bool hangsBelow);
bool tray_hangs_below(const QRect& anchor, const std::optional<QRect>& usable);

// A click on the status item while the panel shows first takes the focus
// from the panel, which closes it; the toggle that this same click sends
// next must not open it again. The focus loss records the time; a toggle
// within 2 seconds of it is swallowed and clears the record.
class TrayCloseRule {
 public:
  void closedByAnchor(std::int64_t nowMs) { closedAt_ = nowMs; }
  // True when this toggle is the tail of the click that just closed the panel.
  bool swallowToggle(std::int64_t nowMs);

 private:
  std::optional<std::int64_t> closedAt_;
};

}  // namespace zarp::native_island
