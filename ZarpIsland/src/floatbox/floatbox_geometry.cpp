/*
 * Turns a cat position into a dock and a dock into frames, by plain arithmetic on the rectangles
 * passed in. A dock from dockFor feeds catFrame for the cat and formForDock for the box, whose
 * form then goes to boxFrame. A thrown cat asks dockFor again on touching an edge and on slowing
 * down; its origin and velocity are the one state kept between calls. The tether functions at the
 * end work in top-left coordinates instead, so frames must not be mixed between the two groups.
 */
#include "floatbox/floatbox_geometry.h"

#include <algorithm>
#include <cmath>

namespace zarp::native_island::floatbox {

namespace {
// Qt's rectangles name the smaller y "top"; here it is the bottom edge.
double minX(const QRectF& r) { return r.left(); }
double maxX(const QRectF& r) { return r.left() + r.width(); }
double minY(const QRectF& r) { return r.top(); }
double maxY(const QRectF& r) { return r.top() + r.height(); }
}  // namespace

double formWidth(const FloatBoxForm& form) {
  switch (form.kind) {
    case FloatBoxForm::Kind::sidebar: return 380;
    case FloatBoxForm::Kind::bubble: return 420;
    case FloatBoxForm::Kind::dialog: return 500;
    case FloatBoxForm::Kind::island: return 540;
  }
  return 500;
}

FloatBoxForm formForDock(FloatBoxDock dock) {
  switch (dock) {
    case FloatBoxDock::free: return FloatBoxForm::dialog();
    case FloatBoxDock::left: return FloatBoxForm::sidebar(true);
    case FloatBoxDock::right: return FloatBoxForm::sidebar(false);
    case FloatBoxDock::bottom: return FloatBoxForm::island();
    default: return FloatBoxForm::bubble(dock);
  }
}

// Touching an edge band of width m is required first; the 120-point corner zones then win over the
// plain sides. On a 1440 × 900 screen at 0,0 with m = 24, a cat at (1370, 400) reaches 1426, past
// 1416, and docks right; at y = 800 it docks topRight.
std::optional<FloatBoxDock> dockFor(QPointF origin, const QRectF& s, double m) {
  const double x = origin.x(), y = origin.y();
  const bool side = x + kCatSize >= maxX(s) - m || x <= minX(s) + m;
  const bool top = y + kCatSize >= maxY(s) - m;
  const bool bottom = y <= minY(s) + m;
  if (!side && !top && !bottom) return std::nullopt;
  const bool leftZone = x < minX(s) + 120;
  const bool rightZone = x + kCatSize > maxX(s) - 120;
  if (leftZone || rightZone) {
    if (y + kCatSize > maxY(s) - 120) return leftZone ? FloatBoxDock::topLeft : FloatBoxDock::topRight;
    if (y < minY(s) + 120) return leftZone ? FloatBoxDock::bottomLeft : FloatBoxDock::bottomRight;
  }
  if (bottom || side) {
    if (x <= minX(s) + m) return FloatBoxDock::left;
    if (x + kCatSize >= maxX(s) - m) return FloatBoxDock::right;
    return FloatBoxDock::bottom;
  }
  // Reached by a cat at the top edge between the corner zones: there is no top dock.
  return std::nullopt;
}

QRectF catFrame(FloatBoxDock dock, QPointF origin, const QRectF& s) {
  const double x = origin.x(), y = origin.y();
  // Keeps a side cat 90 points clear of both ends; 146 is that gap plus the cat's 56.
  const double sideY = std::min(maxY(s) - 146, std::max(y, minY(s) + 90));
  switch (dock) {
    case FloatBoxDock::free:
      return {std::min(maxX(s) - kCatSize, std::max(x, minX(s))), std::min(maxY(s) - kCatSize, std::max(y, minY(s))),
              kCatSize, kCatSize};
    // Half of the 56-point cat hangs off the screen on either side.
    case FloatBoxDock::left: return {minX(s) - 28, sideY, kCatSize, kCatSize};
    case FloatBoxDock::right: return {maxX(s) - 28, sideY, kCatSize, kCatSize};
    case FloatBoxDock::bottom: return {s.center().x() - 90, minY(s) + 10, 180, 44};
    case FloatBoxDock::topLeft: return {minX(s) + 10, maxY(s) - 66, kCatSize, kCatSize};
    case FloatBoxDock::topRight: return {maxX(s) - 66, maxY(s) - 66, kCatSize, kCatSize};
    case FloatBoxDock::bottomLeft: return {minX(s) + 10, minY(s) + 10, kCatSize, kCatSize};
    case FloatBoxDock::bottomRight: return {maxX(s) - 66, minY(s) + 10, kCatSize, kCatSize};
  }
  return {x, y, kCatSize, kCatSize};
}

QRectF boxFrame(const FloatBoxForm& form, double w, double h, const QRectF& cat, const QRectF& s) {
  // A sidebar ignores h and fills the screen's height.
  if (form.kind == FloatBoxForm::Kind::sidebar) return {form.left ? minX(s) : maxX(s) - w, minY(s), w, s.height()};
  const double height = std::min(s.height(), h);
  switch (form.kind) {
    case FloatBoxForm::Kind::dialog: {
      const double x = std::min(maxX(s) - w - 12, std::max(minX(cat), minX(s) + 12));
      // The box hangs from the cat's top edge, raised when it would not fit below: with the
      // screen's bottom at 0, a cat top at 356 and height 400, top becomes 412 and the box starts
      // at 12.
      const double top = std::min(maxY(s) - 8, std::max(maxY(cat), minY(s) + height + 12));
      return {x, top - height, w, height};
    }
    case FloatBoxForm::Kind::island: return {s.center().x() - w / 2, minY(s) + 10, w, height};
    case FloatBoxForm::Kind::bubble:
      switch (form.corner) {
        case FloatBoxDock::bottomLeft: return {minX(s) + 56, minY(s) + 56, w, height};
        case FloatBoxDock::topLeft: return {minX(s) + 56, maxY(s) - 56 - height, w, height};
        case FloatBoxDock::topRight: return {maxX(s) - 56 - w, maxY(s) - 56 - height, w, height};
        default: return {maxX(s) - 56 - w, minY(s) + 56, w, height};
      }
    default: break;
  }
  return {minX(s), minY(s), w, height};
}

FloatBoxFlight::Step FloatBoxFlight::step(double dt, const QRectF& s) {
  origin += velocity * dt;
  // Scaling the exponent by dt makes the slowdown independent of the timer's rate: 16 ms keeps 92%
  // of the speed, 32 ms about 85%.
  velocity *= std::pow(0.92, dt / 0.016);
  const bool edge = origin.x() <= minX(s) || origin.x() + kCatSize >= maxX(s) || origin.y() <= minY(s) ||
                    origin.y() + kCatSize >= maxY(s);
  if (edge) {
    // std::clamp needs its bounds in order, so the screen must be at least kCatSize wide and high.
    origin.setX(std::clamp(origin.x(), minX(s), maxX(s) - kCatSize));
    origin.setY(std::clamp(origin.y(), minY(s), maxY(s) - kCatSize));
    if (const auto dock = dockFor(origin, s, 0.5)) return {Step::Kind::dock, *dock};
    // After clamping, the one edge without a dock is the middle of the top, so the bounce goes
    // downward and keeps the sideways speed.
    velocity.setY(-0.6 * std::abs(velocity.y()));
  }
  // Below 50 points per second the flight ends, docking within the wider kDropMargin or resting
  // where it is.
  if (std::hypot(velocity.x(), velocity.y()) < 50) {
    if (const auto dock = dockFor(origin, s, kDropMargin)) return {Step::Kind::dock, *dock};
    return {Step::Kind::rest, FloatBoxDock::free};
  }
  return {Step::Kind::moving, FloatBoxDock::free};
}

std::optional<QRectF> tetheredFrame(const QRectF& window, bool left, const QRectF& box, const QRectF& screen) {
  const QRectF area = left ? QRectF(box.right(), screen.top(), screen.right() - box.right(), screen.height())
                           : QRectF(screen.left(), screen.top(), box.left() - screen.left(), screen.height());
  if (!window.intersects(box) || area.width() <= 0) return std::nullopt;
  // The far edge stays put and the near edge is cut back to the box if 480 points remain: beside a
  // box ending at 380, a window from 100 to 1000 becomes 380 to 1000.
  if (left && window.right() - area.left() >= 480)
    return QRectF(area.left(), window.top(), window.right() - area.left(), window.height());
  if (!left && area.right() - window.left() >= 480)
    return QRectF(window.left(), window.top(), area.right() - window.left(), window.height());
  // Too little would remain, so the window slides against the box at its own width, narrowed if
  // the free area is smaller.
  const double width = std::min(area.width(), window.width());
  return QRectF(left ? area.left() : area.right() - width, window.top(), width, window.height());
}

bool stillWhereTethered(const QRectF& now, const QRectF& applied) {
  return std::abs(now.x() - applied.x()) < 2 && std::abs(now.y() - applied.y()) < 2 &&
         std::abs(now.width() - applied.width()) < 2 && std::abs(now.height() - applied.height()) < 2;
}

}  // namespace zarp::native_island::floatbox
