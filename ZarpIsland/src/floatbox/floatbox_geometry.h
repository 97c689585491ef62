// Where the float box's cat and box go, as pure geometry: which dock a cat
// position falls into, the cat's frame in each dock, the box's frame in each
// form, one step of a thrown cat's flight, and the frame the front window
// takes beside a sidebar. Frames are in points with the origin at the
// bottom left and y growing upward (the controller flips X11's coordinates);
// the screen is the visible area of the screen under the cat.
#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

#include "floatbox/floatbox_records.h"

namespace zarp::native_island::floatbox {

inline constexpr double kCatSize = 56;
inline constexpr double kBubbleCorner = 28;  // shared with the bubble's layout in the views
inline constexpr double kDropMargin = 24;

double formWidth(const FloatBoxForm& form);
FloatBoxForm formForDock(FloatBoxDock dock);

// In these rectangles left() is minX and top() is minY (the bottom edge).
std::optional<FloatBoxDock> dockFor(QPointF origin, const QRectF& screen, double margin);
QRectF catFrame(FloatBoxDock dock, QPointF origin, const QRectF& screen);
QRectF boxFrame(const FloatBoxForm& form, double width, double height, const QRectF& cat, const QRectF& screen);

struct FloatBoxFlight {
  QPointF origin;
  QPointF velocity;  // points per second
  struct Step {
    enum class Kind { dock, moving, rest };
    Kind kind = Kind::moving;
    FloatBoxDock dock = FloatBoxDock::free;
    bool operator==(const Step&) const = default;
  };
  Step step(double dt, const QRectF& screen);
};

// The frame a window takes beside a sidebar `box` on `screen` (top-left
// coordinates, as the window manager's), or none when it is left alone: it
// does not overlap the box, or no room is left.
std::optional<QRectF> tetheredFrame(const QRectF& window, bool left, const QRectF& box, const QRectF& screen);
// Whether a window still stands where the tether put it (each of x, y, width
// and height within 2 points), so that restoring does not undo the user's move.
bool stillWhereTethered(const QRectF& now, const QRectF& applied);

}  // namespace zarp::native_island::floatbox
