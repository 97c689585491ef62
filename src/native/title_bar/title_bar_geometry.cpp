/*
 * Computes the button placement, the move tolerance, the double-click action and the zoom curve
 * from plain numbers, with no state kept between calls. The y and spacing taken from the first
 * frames are passed back in by the caller for each placement.
 */
#include "zarp/traffic_lights/title_bar_geometry.h"

#include <algorithm>
#include <cmath>

namespace zarp::traffic_lights {

double traffic_light_y(const Rect& container, const Rect& close) { return container.height - close.y - close.height; }

double traffic_light_spacing(const Rect& close, const Rect& minimise) {
  const double step = minimise.x - close.x;
  return step > 1 ? step : close.width + kSpacingFallback;
}

std::optional<TitleBarPlacement> title_bar_placement(const Rect& content, double close_height, double light_y,
                                                     double spacing) {
  if (close_height < kMinButtonHeight) return std::nullopt;
  // With h = 14 and y = -25 the margin would be 19 - 25 = -6; clamping it keeps the container at
  // 14, never lower than the button.
  const double height = close_height + std::max((kBandHeight - close_height) / 2 + light_y, 0.0);
  TitleBarPlacement placement;
  placement.container = Rect{0, 0, content.width, height};
  // The inverse of traffic_light_y: reading a placed button back gives the same y, as in 40 - 19 -
  // 14 = 7.
  const double top = height - light_y - close_height;
  for (int i = 0; i < 3; ++i) placement.buttons[i] = Point{kCloseInset + i * spacing, top};
  return placement;
}

bool differs(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) >= kTolerance || std::abs(a.y - b.y) >= kTolerance ||
         std::abs(a.width - b.width) >= kTolerance || std::abs(a.height - b.height) >= kTolerance;
}

bool differs(const Point& a, const Point& b) {
  return std::abs(a.x - b.x) >= kTolerance || std::abs(a.y - b.y) >= kTolerance;
}

DoubleClickAction double_click_action(std::string_view setting) {
  if (setting == "none") return DoubleClickAction::none;
  if (setting == "minimize") return DoubleClickAction::minimise;
  // Unknown, empty or differently cased settings end here too.
  return DoubleClickAction::zoom;
}

double ease_out_cubic(double t) {
  const double u = 1 - t;
  // Fast at first, then slowing: a third of the way in time gives 1 - 8/27, about 0.70 of the
  // distance.
  return 1 - u * u * u;
}

Rect interpolate(const Rect& s, const Rect& t, double e) {
  return Rect{s.x + e * (t.x - s.x), s.y + e * (t.y - s.y), s.width + e * (t.width - s.width),
              s.height + e * (t.height - s.height)};
}

}  // namespace zarp::traffic_lights
