// The island body's geometry and motion as plain functions: the outline for
// an expansion, where travelling pieces sit between the two forms, the shell's
// look (hover scale, shadow, reveal) and the spring that moves it. The views
// bind to these so that tests can check them without a display.
#pragma once

#include <optional>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace zarp::native_island {

// Shared radii of the outline (points): ears grow from 4 to 12, bottom
// corners from 15 to 24 as the island expands.
inline constexpr double kCompactEarRadius = 4;
inline constexpr double kIslandBaseRadius = 12;
inline constexpr double kCompactBottomRadius = 15;
inline constexpr double kExpandedBottomRadius = 24;
// Horizontal insets of tab pages.
inline constexpr double kWidePanelInset = kIslandBaseRadius + 20;
inline constexpr double kExpandedContentInset = kIslandBaseRadius + 12;

struct IslandShapeRadii {
  double ear = 0, bottom = 0;
};
// Radii used for a body of w × h at this expansion (clamped to 0 … 1).
IslandShapeRadii island_shape_radii(double w, double h, double expansion);
// The outline: a full-width top edge flaring into the sides, rounded bottom
// corners. Empty for an empty rectangle.
QPainterPath island_shape_path(const QRectF& rect, double expansion);
// The same outline as SVG path data, for the views' QtQuick.Shapes body.
QString island_shape_svg(const QRectF& rect, double expansion);

// Travelling pieces. p: expansion progress 0 … 1; h: hover scale.
// A rider scaled with the body, at `compact` when p is 0 and `expanded` at 1.
QPointF shell_rider_offset(QPointF compact, QPointF expanded, double p, double h);
// A header piece laid out at its expanded place, slid toward the compact x.
double header_slide_offset(double compactX, double expandedX, double p, double h);
struct TabSlot {
  QPointF compact, expanded;
};
// A tab icon laid out in the compact row (already hover-scaled) or in the
// expanded row; no slot, no offset.
QPointF tab_slide_offset(const std::optional<TabSlot>& slot, bool inCompactRow, double p, double h);

// The pixel cat that rides between the compact bar's leading end and the
// header row's agents tab: its two places as offsets of the cat's top-left
// corner from the body's top centre (the cat is 22 × 16 points).
struct RiderAnchors {
  QPointF compact, expanded;
  friend bool operator==(const RiderAnchors&, const RiderAnchors&) = default;
};
RiderAnchors riding_cat_anchors(double panelWidth, double notchWidth, double compactWidth, double compactHeight);
// Open, the cat shows where the header row has the agents tab; compact,
// where the bar's leading glyph is the cat.
bool riding_cat_shown(bool expanded, bool headerHasAgentsTab, bool compactGlyphIsCat);

// The shell's look.
struct IslandShadowStyle {
  double opacity = 0, radius = 0, y = 0;
  friend bool operator==(const IslandShadowStyle&, const IslandShadowStyle&) = default;
};
IslandShadowStyle shell_shadow(bool expanded, bool hovering, bool light);
// The shadow's radius is a blur radius, twice the Gaussian's standard
// deviation. Qt's drop shadow effect takes a kernel radius instead, from
// which it derives the deviation as (kernel + 1) / 3.3333, and refuses
// kernels beyond 16 pixels: the kernel that gives the wanted softness.
double shadow_blur_kernel(double radius);
// The compact body grows under the pointer by the preferred factor; never
// open, never with reduced motion.
double shell_hover_scale(double preferred, bool hovering, bool expanded, bool reduceMotion);
// A rectangle scaled by `scale` with its top centre kept in place, as the
// hover scale enlarges the body.
QRectF scaled_from_top_centre(const QRectF& rect, double scale);
struct IslandRevealVisual {
  double opacity = 1, scale = 1, blur = 0;
  friend bool operator==(const IslandRevealVisual&, const IslandRevealVisual&) = default;
};
// With reduced motion the content shows and hides in place: no scale, no blur.
IslandRevealVisual shell_reveal(bool contentShown, bool closing, double contentScale, double exitBlur,
                                bool reduceMotion);

// A spring of this response (seconds) and damping fraction released from 0
// toward 1: its position after t seconds.
double spring_position(double response, double damping, double t);

}  // namespace zarp::native_island
