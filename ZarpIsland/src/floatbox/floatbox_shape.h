// The card's outline and frame arithmetic: four corner radii, or a speech
// bubble whose tail points at the corner the cat is docked in; the outline
// per form; the content padding (the bubble keeps room for its tail); and the
// card's rectangle inside its window. Pure geometry, so the views draw what
// the tests check.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

#include "floatbox/floatbox_records.h"

namespace zarp::native_island::floatbox {

inline constexpr double kCardRadius = 18;
inline constexpr double kIslandRadius = 28;
inline constexpr double kTailSize = 28;

struct FloatBoxShape {
  double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
  std::optional<FloatBoxDock> tailCorner;  // none: no tail
  double tail = 0;                         // drawn only when > 0 and a corner is set
  bool operator==(const FloatBoxShape&) const = default;
};

struct FloatBoxInsets {
  double top = 0, leading = 0, bottom = 0, trailing = 0;
  bool operator==(const FloatBoxInsets&) const = default;
};

// The outline in `rect` (y grows downward). With a tail every rounded corner
// takes `topLeft`'s radius and the tail's tip sits 3 points inside the
// docked corner; a corner that is no corner (free, an edge) keeps it at the
// bottom right.
QPainterPath floatBoxOutline(const FloatBoxShape& shape, const QRectF& rect);
// The path as SVG path data (M, L, C, Z), for QtQuick.Shapes' PathSvg.
QString svgPathData(const QPainterPath& path);

// The card's shape in each form: a sidebar squares the edge it stands on, a
// bubble points at its dock, the island form is rounder.
FloatBoxShape cardShape(const FloatBoxForm& form);
// The card's content padding: 14 / 20 / 18 / 20, plus the tail's depth on the
// two sides next to a bubble's dock.
FloatBoxInsets cardPadding(const FloatBoxForm& form);
// The glass margin around the card inside its window. This desktop draws the
// earlier systems' look, which has none.
FloatBoxInsets cardMargin(const FloatBoxForm& form);
// The card inside a window rectangle (y grows upward) and back.
QRectF cardRect(const QRectF& panel, const FloatBoxInsets& margin);
QRectF panelRect(const QRectF& card, const FloatBoxInsets& margin);

}  // namespace zarp::native_island::floatbox
