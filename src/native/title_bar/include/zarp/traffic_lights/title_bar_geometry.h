// Where the window buttons of `main` go: a band of 52 points at the top of the
// page, the buttons centred in it and 20 points in from the left. Pure
// functions of the frames read from the window; coordinates as in
// zarp/shell/window_chrome.h (top left origin, y downwards).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "zarp/shell/window_chrome.h"

namespace zarp::traffic_lights {

using shell::Rect;

inline constexpr double kBandHeight = 52;
inline constexpr double kCloseInset = 20;
inline constexpr double kTolerance = 0.5;      // smaller differences are not worth a move
inline constexpr double kMinButtonHeight = 1;  // below this the buttons are not laid out yet
inline constexpr double kSpacingFallback = 8;  // gap added to the close button's width

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct TitleBarPlacement {
  Rect container;                // relative to the page area
  std::array<Point, 3> buttons;  // close, minimise, zoom; relative to the container
};

// The close button's distance from the bottom of its container (the y origin
// of a bottom-up title bar), read from the frames before the first layout.
double traffic_light_y(const Rect& container, const Rect& close);

// The distance between neighbouring buttons: the minimise button's x minus the
// close button's when that is more than 1 point, else the close width plus 8.
double traffic_light_spacing(const Rect& close, const Rect& minimise);

// The container spans the top of the page with height
// H = h + max((52 - h) / 2 + y, 0); each button sits y above its bottom edge,
// which centres the buttons in the 52-point band. None when the close button
// is less than 1 point high (not laid out yet).
std::optional<TitleBarPlacement> title_bar_placement(const Rect& content, double close_height, double light_y,
                                                     double spacing);

// Whether a frame or origin is off its target by the tolerance or more.
bool differs(const Rect& current, const Rect& target);
bool differs(const Point& current, const Point& target);

// What a title-bar double click does, from the desktop's setting.
enum class DoubleClickAction { none, minimise, zoom };
DoubleClickAction double_click_action(std::string_view setting);

// The zoom animation: 0.3 s, ease-out cubic, one frame every 1/60 s.
inline constexpr double kZoomSeconds = 0.3;
inline constexpr unsigned kFrameIntervalMs = 16;
double ease_out_cubic(double t);
Rect interpolate(const Rect& start, const Rect& target, double e);

}  // namespace zarp::traffic_lights
