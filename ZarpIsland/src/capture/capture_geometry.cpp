/*
 * Stateless arithmetic for selecting, labelling and recording part of a screen: points, rectangles
 * or window lists go in and a new value comes out. cropFrozen() turns a selection into image
 * pixels through frozen_pixel_rect(), and window_at() searches the front-to-back list that
 * pickable_windows() builds. Several of the placing functions try a preferred spot first and move
 * to another when it would pass an edge.
 */
#include "capture/capture_geometry.h"

#include <algorithm>
#include <cmath>

namespace zarp::capture {

std::optional<QRect> frozen_pixel_rect(const QRect& frame, const QSize& pixels, const QRectF& rect) {
  if (frame.width() <= 0 || pixels.isEmpty()) return std::nullopt;
  // With a frame 1440 wide at x 1440 and an image 2880 wide, s is 2: a rect from x 1450.3 to
  // 1470.8 moves to 10.3 and 30.8, scales to 20.6 and 61.6, and widens to 20 and 62, so partly
  // covered pixels are kept.
  const double s = static_cast<double>(pixels.width()) / frame.width();
  const QRectF moved = rect.translated(-frame.x(), -frame.y());
  const double left = std::floor(moved.left() * s), top = std::floor(moved.top() * s);
  const double right = std::ceil(moved.right() * s), bottom = std::ceil(moved.bottom() * s);
  const QRect enclosing(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top));
  const QRect clipped = enclosing.intersected(QRect(QPoint(0, 0), pixels));
  if (clipped.isEmpty()) return std::nullopt;
  return clipped;
}

std::optional<QImage> cropFrozen(const CaptureFrozen& frozen, const QRectF& rect) {
  const auto pixels = frozen_pixel_rect(frozen.frame, frozen.image.size(), rect);
  if (!pixels) return std::nullopt;
  return frozen.image.copy(*pixels);
}

QRectF drag_rect(const QPointF& a, const QPointF& b) {
  return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

bool is_area_drag(const QRectF& rect) { return rect.width() >= 4 && rect.height() >= 4; }

QRectF loupe_rect(const QPointF& p, const QRectF& bounds) {
  double x = p.x() + kLoupeGap;
  // In a view 1920 wide, a pointer at x 1800 gives 1820 + 133 = 1953, past the edge, so the loupe
  // flips to 1800 - 133 - 20 = 1647.
  if (x + kLoupeSide > bounds.right()) x = p.x() - kLoupeSide - kLoupeGap;
  double y = p.y() + kLoupeGap;
  if (y + kLoupeSide > bounds.bottom()) y = p.y() - kLoupeSide - kLoupeGap;
  return QRectF(x, y, kLoupeSide, kLoupeSide);
}

QRectF loupe_source(const QPointF& p, const QRect& frame) {
  const double half = kLoupeSource / 2;
  return QRectF(p.x() + frame.x() - half, p.y() + frame.y() - half, kLoupeSource, kLoupeSource);
}

QString coordinate_text(const QPointF& p, const QRect& frame) {
  const auto x = static_cast<long long>(std::trunc(p.x() + frame.x()));
  const auto y = static_cast<long long>(std::trunc(p.y()));
  return QStringLiteral("%1, %2").arg(x).arg(y);
}

QString size_text(const QRectF& s) {
  return QStringLiteral("%1 × %2")
      .arg(static_cast<long long>(std::trunc(s.width())))
      .arg(static_cast<long long>(std::trunc(s.height())));
}

QRectF size_label_rect(const QRectF& sel, const QSizeF& text, const QRectF& bounds,
                       const std::optional<QRectF>& loupe) {
  const double w = text.width() + 16, h = text.height() + 6;
  double x = std::max(4.0, sel.center().x() - w / 2);
  // Applied after the left limit, so the right edge wins when the box is too wide for both.
  x = std::min(x, bounds.right() - w - 4);
  const double below = sel.bottom() + 14, above = sel.top() - 14 - h;
  const double insideBottom = sel.bottom() - 8 - h, insideTop = sel.top() + 8;
  std::vector<QRectF> fitting;
  // The order is the preference. For a selection from y 300 to 700 in a view 720 high, with h 20,
  // below would end at 734, past 716, so above at 266 comes first.
  for (double y : {below, above, insideBottom, insideTop}) {
    const QRectF box(x, y, w, h);
    if (box.top() >= bounds.top() + 4 && box.bottom() <= bounds.bottom() - 4) fitting.push_back(box);
  }
  if (fitting.empty()) return QRectF(x, insideBottom, w, h);
  if (!loupe) return fitting.front();
  for (const QRectF& box : fitting)
    if (!box.intersects(*loupe)) return box;
  return fitting.front();
}

QRectF hint_rect(const QSizeF& text, const QRectF& bounds) {
  const double w = text.width() + 28, h = text.height() + 14;
  return QRectF(bounds.center().x() - w / 2, bounds.top() + 66, w, h);
}

std::vector<CaptureWindow> pickable_windows(const std::vector<ListedWindow>& stacking, qint64 own) {
  std::vector<CaptureWindow> out;
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    if (!it->normal || !it->viewable || it->id == 0) continue;
    // An own of 0 switches this test off; otherwise it would drop the windows whose pid is 0
    // because they name none.
    if (own != 0 && it->pid == own) continue;
    if (it->frame.width() <= 40 || it->frame.height() <= 40) continue;
    out.push_back({it->id, it->frame});
  }
  return out;
}

std::optional<CaptureWindow> window_at(const std::vector<CaptureWindow>& windows, const QPointF& g) {
  // The first hit is the frontmost only because the list runs front to back.
  for (const auto& w : windows)
    if (QRectF(w.frame).contains(g)) return w;
  return std::nullopt;
}

QRectF recording_bar_frame(const QRectF& area, const QSizeF& size, const QRectF& full, const QRectF& visible) {
  const double w = size.width(), h = size.height();
  double y = area.bottom() + 14;
  if (y + h > visible.bottom() - 8) y = std::max(visible.top() + 8, area.top() - 14 - h);
  // With 1080 visible, a bar 60 high and an area 1010 high, 1010 exceeds 1080 - 60 - 40 = 980, so
  // y becomes 1080 - 60 - 60 = 960, over the area.
  if (y < visible.top() || area.height() > visible.height() - h - 40) y = visible.bottom() - 60 - h;
  double x = area.center().x() - w / 2;
  x = std::min(std::max(x, full.left() + 8), full.right() - w - 8);
  return {x, y, w, h};
}

QRectF recording_controls_frame(const std::optional<QRectF>& bar, const QRectF& area) {
  constexpr double kWidth = 267, kHeight = 59;
  // Without a bar, a place of the panel's size 11 below the area, centred
  // on it to the whole point.
  const QRectF place =
      bar ? *bar : QRectF(area.center().x() - std::floor(kWidth / 2), area.bottom() + 11, kWidth, kHeight);
  return {place.center().x() - kWidth / 2, place.top(), kWidth, kHeight};
}

}  // namespace zarp::capture
