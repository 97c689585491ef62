/*
 * Computes the island's outline and motion from plain numbers, without stored state. The radii
 * feed the path, and the SVG text is written from that same path, so both outlines agree. The
 * offset functions blend a compact and an expanded place by the progress p, then apply the hover
 * scale h. The rest choose shadow, hover and reveal values, and spring_position gives the curve
 * that a spring animation samples.
 */
#include "shared/shell_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarp::native_island {

IslandShapeRadii island_shape_radii(double w, double h, double expansion) {
  const double e = std::clamp(expansion, 0.0, 1.0);
  IslandShapeRadii r;
  // The size limits win over the expansion on a small body: 246 × 30 fully expanded gets an ear of
  // 30 × 0.25 = 7.5 instead of 12.
  r.ear = std::min({h * 0.25, w * 0.125, kCompactEarRadius + e * (kIslandBaseRadius - kCompactEarRadius)});
  // Uses the ear just computed, because the corner has only the height below it and half the width
  // between the sides. The same 246 × 30 body gets 22.5 instead of 24.
  r.bottom = std::min(
      {h - r.ear, (w - 2 * r.ear) * 0.5, kCompactBottomRadius + e * (kExpandedBottomRadius - kCompactBottomRadius)});
  return r;
}

QPainterPath island_shape_path(const QRectF& rect, double expansion) {
  QPainterPath path;
  if (rect.width() <= 0 || rect.height() <= 0) return path;
  constexpr double K = 0.55228475;  // a quarter circle as one cubic
  const auto [r, R] = island_shape_radii(rect.width(), rect.height(), expansion);
  const double minX = rect.left(), maxX = rect.right(), top = rect.top(), bottom = rect.bottom();
  // The sides stand one ear radius inside the rectangle; only the top edge spans its full width.
  const double left = minX + r, right = maxX - r;
  path.moveTo(minX, top);
  path.lineTo(maxX, top);
  path.cubicTo(maxX - r * K, top, right, top + r - r * K, right, top + r);
  path.lineTo(right, bottom - R);
  path.cubicTo(right, bottom - R + R * K, right - R + R * K, bottom, right - R, bottom);
  path.lineTo(left + R, bottom);
  path.cubicTo(left + R - R * K, bottom, left, bottom - R + R * K, left, bottom - R);
  path.lineTo(left, top + r);
  path.cubicTo(left, top + r - r * K, minX + r * K, top, minX, top);
  path.closeSubpath();
  return path;
}

QString island_shape_svg(const QRectF& rect, double expansion) {
  const QPainterPath path = island_shape_path(rect, expansion);
  QString data;
  const auto point = [&data](double x, double y) {
    data += QString::number(x, 'f', 3) + ' ' + QString::number(y, 'f', 3) + ' ';
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      if (i > 0) data += QLatin1String("Z ");
      data += QLatin1String("M ");
      point(e.x, e.y);
    } else if (e.isLineTo()) {
      data += QLatin1String("L ");
      point(e.x, e.y);
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      // A cubic curve is its CurveTo element and the two data elements after it.
      data += QLatin1String("C ");
      point(e.x, e.y);
      point(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
      point(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
      // Skips the two data elements already written, which would otherwise be visited as elements
      // of their own.
      i += 2;
    }
  }
  if (!data.isEmpty()) data += QLatin1String("Z");
  return data;
}

QPointF shell_rider_offset(QPointF compact, QPointF expanded, double p, double h) {
  return (expanded + (compact - expanded) * (1 - p)) * h;
}

RiderAnchors riding_cat_anchors(double panelWidth, double notchWidth, double compactWidth, double compactHeight) {
  constexpr double kCatInset = 12.5, kCatHeight = 16, kHeaderHeight = 32;
  // Each side of the notch needs 220 points for the wide paddings. A panel of 600 with a notch of
  // 200 leaves 200, so it is narrow and expandedX is -300 + 8 + 12 + 6 = -274.
  const bool narrow = (panelWidth - std::max(notchWidth, 0.0)) / 2 < 220;
  // The header's leading group starts at its padding plus the base inset;
  // the agents tab's fixed inset puts the cat inside its plate.
  const double expandedX = -panelWidth / 2 + (narrow ? 8 : 12) + 12 + (narrow ? 6 : 8);
  return {{kCatInset - compactWidth / 2, (compactHeight - kCatHeight) / 2},
          {expandedX, (kHeaderHeight - kCatHeight) / 2}};
}

bool riding_cat_shown(bool expanded, bool headerHasAgentsTab, bool compactGlyphIsCat) {
  return expanded ? headerHasAgentsTab : compactGlyphIsCat;
}

double header_slide_offset(double compactX, double expandedX, double p, double h) {
  // The piece is already laid out at expandedX, so that is subtracted again: without hover scale
  // the offset is 0 at p = 1 and compactX - expandedX at p = 0.
  return h * (expandedX + (1 - p) * (compactX - expandedX)) - expandedX;
}

QPointF tab_slide_offset(const std::optional<TabSlot>& slot, bool inCompactRow, double p, double h) {
  if (!slot) return {};
  const QPointF q = slot->expanded + (slot->compact - slot->expanded) * (1 - p);
  // Each row subtracts its own layout place, so both copies of an icon travel through the same
  // point q. Only the expanded row multiplies by h, as the compact row is scaled already.
  return inCompactRow ? q - slot->compact : q * h - slot->expanded;
}

IslandShadowStyle shell_shadow(bool expanded, bool hovering, bool light) {
  IslandShadowStyle style;
  // With neither state the style keeps opacity 0, so a resting compact island has no shadow.
  if (expanded) style = {0.7, 6, 0};
  else if (hovering) style = {0.62, 12, 4};
  if (light) style.opacity *= 0.46;
  return style;
}

double shadow_blur_kernel(double radius) {
  constexpr double kLargestKernel = 16;
  if (radius <= 0) return 0;
  // Radius 6 gives 3 × 3.3333 - 1, rounded to 9. Radius 12 would give 19 and is cut to 16; tiny
  // radii would go negative and become 0.
  return std::clamp(std::round(radius / 2 * 3.3333 - 1), 0.0, kLargestKernel);
}

double shell_hover_scale(double preferred, bool hovering, bool expanded, bool reduceMotion) {
  return hovering && !expanded && !reduceMotion ? preferred : 1;
}

QRectF scaled_from_top_centre(const QRectF& rect, double scale) {
  const double width = rect.width() * scale;
  return {rect.center().x() - width / 2, rect.top(), width, rect.height() * scale};
}

IslandRevealVisual shell_reveal(bool contentShown, bool closing, double contentScale, double exitBlur,
                                bool reduceMotion) {
  if (contentShown) return {1, 1, 0};
  if (reduceMotion) return {0, 1, 0};
  // Blur applies only on the way out; content waiting to open is just scaled and transparent.
  return {0, contentScale, closing ? exitBlur : 0};
}

double spring_position(double response, double damping, double t) {
  if (t <= 0) return 0;
  const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
  // Damping above 1 is treated as critical too. The formula below would take the root of a
  // negative number there, and at exactly 1 it would divide by a zero wd.
  if (damping >= 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
  const double z = std::max(damping, 0.05);
  const double wd = omega * std::sqrt(1 - z * z);
  return 1 - std::exp(-z * omega * t) * (std::cos(wd * t) + z * omega / wd * std::sin(wd * t));
}

}  // namespace zarp::native_island
