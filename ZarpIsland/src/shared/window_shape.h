// The island window's X shapes: where the window is drawn and where it takes
// the pointer. Without a compositing manager both are the body's outline, so
// the rest of the window neither draws (no black box around the body) nor
// takes clicks. Under one, the window is translucent: the drawn shape also
// covers the band where the body's shadow falls (never wider than the panel,
// 32 points below the body), while the pointer still passes through
// everything but the body.
#pragma once

#include <QRect>
#include <QRegion>

namespace zarp::native_island {

struct IslandWindowShape {
  QRegion drawn, input;
};

// `body` and `window` in window coordinates; `panelWidth` the expanded
// panel's width (the preference), which bounds the shadow's sides. The body
// is drawn enlarged by `hoverScale` from its top centre under the pointer:
// the drawn shape follows the enlarged outline, so its edge is not cut off,
// while the pointer is taken by the outline at its own size.
IslandWindowShape island_window_shape(const QRect& body, bool expanded, double hoverScale, bool compositing,
                                      double panelWidth, const QRect& window);

}  // namespace zarp::native_island
