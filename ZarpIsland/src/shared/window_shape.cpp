#include "shared/window_shape.h"

#include <algorithm>
#include <cmath>

#include "shared/operations.h"
#include "shared/shell_motion.h"

namespace zarp::native_island {

IslandWindowShape island_window_shape(const QRect& body, bool expanded, bool compositing, double panelWidth,
                                      const QRect& window) {
  // The top meets the screen's edge, so the outline needs no room above.
  const QRegion outline(island_shape_path(QRectF(body), expanded ? 1 : 0).toFillPolygon().toPolygon());
  if (!compositing || body.isEmpty()) return {outline, outline};
  const int width = static_cast<int>(std::ceil(std::max(panelWidth, double(body.width()))));
  const int bleed = static_cast<int>(kShadowBleed);
  const QRect band(body.left() + (body.width() - width) / 2, body.top(), width, body.height() + bleed);
  return {outline.united(QRegion(band.intersected(window))), outline};
}

}  // namespace zarp::native_island
