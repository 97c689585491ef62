#include "shared/window_shape.h"

#include <algorithm>
#include <cmath>

#include <QTransform>

#include "shared/operations.h"
#include "shared/shell_motion.h"

namespace zarp::native_island {

IslandWindowShape island_window_shape(const QRect& body, bool expanded, double hoverScale, bool compositing,
                                      double panelWidth, const QRect& window) {
  // The top meets the screen's edge, so the outline needs no room above.
  const QRectF drawnBody = scaled_from_top_centre(QRectF(body), hoverScale);
  const QTransform scaling = QTransform::fromTranslate(drawnBody.center().x(), drawnBody.top())
                                 .scale(hoverScale, hoverScale)
                                 .translate(-QRectF(body).center().x(), -body.top());
  const QPainterPath path = island_shape_path(QRectF(body), expanded ? 1 : 0);
  const QRegion outline(scaling.map(path).toFillPolygon().toPolygon());
  // The pointer is taken by the body at its own size: the enlarged rim is
  // only drawn, so resting on it counts as having left.
  const QRegion input(path.toFillPolygon().toPolygon());
  if (!compositing || body.isEmpty()) return {outline, input};
  const int width = static_cast<int>(std::ceil(std::max(panelWidth, drawnBody.width())));
  const int bleed = static_cast<int>(kShadowBleed);
  const int height = static_cast<int>(std::ceil(drawnBody.height())) + bleed;
  const QRect band(body.left() + (body.width() - width) / 2, body.top(), width, height);
  return {outline.united(QRegion(band.intersected(window))), input};
}

}  // namespace zarp::native_island
