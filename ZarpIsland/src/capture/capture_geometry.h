// The selection's geometry and rules, apart from any window: cutting a
// rectangle out of a frozen screen, what a drag selects, where the loupe and
// the labels go, the window list's filter and hit test. All in global
// logical coordinates with a top-left origin (capture_types.h); the X
// server's orientation makes the flip of a bottom-left convention vanish.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include "capture/capture_types.h"

namespace zarp::capture {

// The pixels of a frozen screen of `frame` (logical) and `pixels` under the
// global rectangle `rect`: moved into the screen, scaled by the image's
// width over the frame's width (one factor for both axes), enlarged to the
// smallest enclosing integral rectangle and clipped to the image. None when
// nothing of it lies on the image.
std::optional<QRect> frozen_pixel_rect(const QRect& frame, const QSize& pixels, const QRectF& rect);
std::optional<QImage> cropFrozen(const CaptureFrozen& frozen, const QRectF& rect);

// The rectangle between two points of a drag, whichever way it went.
QRectF drag_rect(const QPointF& a, const QPointF& b);
// At least 4 × 4: smaller drags count as clicks.
bool is_area_drag(const QRectF& rect);

inline constexpr double kLoupeSide = 133;
inline constexpr double kLoupeGap = 20;
inline constexpr double kLoupeSource = 19;  // points magnified into the loupe
// The loupe beside the pointer (view coordinates, `bounds` the view): right
// of and below it, to the left when it would pass the right edge, above it
// when it would pass the bottom edge.
QRectF loupe_rect(const QPointF& pointer, const QRectF& bounds);
// The global square cut out of the frozen image for the loupe.
QRectF loupe_source(const QPointF& pointer, const QRect& screenFrame);
// "x, y": x global, y counted down from the top of the pointer's screen.
QString coordinate_text(const QPointF& pointer, const QRect& screenFrame);

// "W × H" of the selection's whole points.
QString size_text(const QRectF& selection);
// The size label's box (text of `text` size): centred under the selection,
// else above it, else inside at its bottom, else inside at its top; the
// first that fits the view with 4 to spare and keeps clear of the loupe.
QRectF size_label_rect(const QRectF& selection, const QSizeF& text, const QRectF& bounds,
                       const std::optional<QRectF>& loupe);
// The recording hint's capsule for a text of `text` size.
QRectF hint_rect(const QSizeF& text, const QRectF& bounds);

// One top-level window as the window manager lists it.
struct ListedWindow {
  std::uint32_t id = 0;
  qint64 pid = 0;      // _NET_WM_PID, 0 when it names none
  bool normal = true;  // not a dock, desktop, menu or other helper window
  bool viewable = true;
  QRect frame;  // global, logical pixels
};
// The windows window mode can pick, front to back: `stacking` is bottom to
// top (_NET_CLIENT_LIST_STACKING); normal, viewable, not this process's
// (`own`), more than 40 wide and high.
std::vector<CaptureWindow> pickable_windows(const std::vector<ListedWindow>& stacking, qint64 own);
// The frontmost window containing the global point.
std::optional<CaptureWindow> window_at(const std::vector<CaptureWindow>& windows, const QPointF& global);

// The recording bar of `size` for `area`: centred 14 below it; above it
// when the screen's visible frame has no room below; near the visible
// bottom, over the area, when it has none above either or the area leaves
// too little height; kept 8 inside the screen's full frame sideways.
QRectF recording_bar_frame(const QRectF& area, const QSizeF& size, const QRectF& full, const QRectF& visible);
// The controls panel (267 × 59) during a take: centred on the bar's frame
// with their top edges together; without a bar, on a bar-sized place 11
// below the area.
QRectF recording_controls_frame(const std::optional<QRectF>& bar, const QRectF& area);

}  // namespace zarp::capture
