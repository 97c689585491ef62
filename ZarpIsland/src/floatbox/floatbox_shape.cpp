/*
 * Turns the box's form into the geometry that is drawn: cardShape picks corner radii and a tail,
 * floatBoxOutline traces them as a closed path, and svgPathData writes that path as text.
 * cardPadding must agree with the outline, since the tail takes a strip out of the same rectangle
 * that the content is laid out in; both use kTailSize and both treat a dock that is not a corner
 * as bottom right. cardRect and panelRect undo each other when given the same margin. Nothing is
 * stored between calls.
 */
#include "floatbox/floatbox_shape.h"

#include <QRegularExpression>
#include <QTransform>

namespace zarp::native_island::floatbox {

namespace {

// An arc of the circle around `centre` from angle `from` to `to`, in degrees
// measured from the x axis toward y (clockwise on screen). QPainterPath
// counts the other way round.
void arcAround(QPainterPath& path, QPointF centre, double radius, double from, double to) {
  // Both angles change sign: from -90 to 0 becomes start 90 and sweep -90, the quarter from the
  // top to the right. arcTo first draws a line from the current point to the arc's start, so the
  // callers end their straight sides exactly there.
  path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -from, -(to - from));
}

bool mirrorsLeftRight(FloatBoxDock corner) {
  return corner == FloatBoxDock::topLeft || corner == FloatBoxDock::bottomLeft;
}
bool mirrorsTopBottom(FloatBoxDock corner) {
  return corner == FloatBoxDock::topLeft || corner == FloatBoxDock::topRight;
}

// Three decimals are always written before the zeros are cut, so the match stops at the point:
// 100.000 becomes 100 and 12.500 becomes 12.5. Without the decimals, 100 would shrink to 1.
QString svgNumber(double value) { return QString::number(value, 'f', 3).remove(QRegularExpression("\\.?0+$")); }

}  // namespace

QPainterPath floatBoxOutline(const FloatBoxShape& shape, const QRectF& rect) {
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  QPainterPath path;
  if (!shape.tailCorner || shape.tail <= 0) {
    // Runs clockwise from the end of the top left corner. With radius 0 the two sides already meet
    // at the corner, so it stays square. Radii are not limited here; two neighbours must fit along
    // their side.
    path.moveTo(x + shape.topLeft, y);
    path.lineTo(x + w - shape.topRight, y);
    arcAround(path, {x + w - shape.topRight, y + shape.topRight}, shape.topRight, -90, 0);
    path.lineTo(x + w, y + h - shape.bottomRight);
    arcAround(path, {x + w - shape.bottomRight, y + h - shape.bottomRight}, shape.bottomRight, 0, 90);
    path.lineTo(x + shape.bottomLeft, y + h);
    arcAround(path, {x + shape.bottomLeft, y + h - shape.bottomLeft}, shape.bottomLeft, 90, 180);
    path.lineTo(x, y + shape.topLeft);
    arcAround(path, {x + shape.topLeft, y + shape.topLeft}, shape.topLeft, 180, 270);
    path.closeSubpath();
    return path;
  }
  // Built with the tail at the bottom right, then mirrored toward its corner.
  const double r = shape.topLeft, t = shape.tail, bw = w - t, bh = h - t;
  path.moveTo(r, 0);
  path.lineTo(bw - r, 0);
  arcAround(path, {bw - r, r}, r, -90, 0);
  // The sides stop 26 short of the body's corner and two curves meet at the tip. For 300 × 200 and
  // a tail of 28 the body is 272 × 172, and the tail leaves at (272, 146), peaks at (297, 197) and
  // returns at (246, 172).
  path.lineTo(bw, bh - 26);
  path.quadTo(bw + 1, bh - 4, w - 3, h - 3);
  path.quadTo(bw - 4, bh + 1, bw - 26, bh);
  path.lineTo(r, bh);
  arcAround(path, {r, bh - r}, r, 90, 180);
  path.lineTo(0, r);
  arcAround(path, {r, r}, r, 180, 270);
  path.closeSubpath();
  const FloatBoxDock corner = *shape.tailCorner;
  QTransform turn;
  // In a QTransform product the left factor applies first, so the mirrors work inside 0..w and
  // 0..h before the move to x, y. Mirroring over the full width, not the body's, takes a tip at
  // 297 of 300 to 3 and shifts the body to 28..300.
  turn.translate(x, y);
  if (mirrorsLeftRight(corner)) turn = QTransform(-1, 0, 0, 1, w, 0) * turn;
  if (mirrorsTopBottom(corner)) turn = QTransform(1, 0, 0, -1, 0, h) * turn;
  return turn.map(path);
}

QString svgPathData(const QPainterPath& path) {
  QString out;
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    if (e.isMoveTo()) {
      if (!out.isEmpty()) out += QStringLiteral("Z ");
      out += QStringLiteral("M %1 %2 ").arg(svgNumber(e.x), svgNumber(e.y));
    } else if (e.isLineTo()) {
      out += QStringLiteral("L %1 %2 ").arg(svgNumber(e.x), svgNumber(e.y));
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      // QPainterPath stores arcs and quadratic curves as cubics, three elements each: two control
      // points and the end. The loop must step over the last two.
      const auto c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      out += QStringLiteral("C %1 %2 %3 %4 %5 %6 ")
                 .arg(svgNumber(e.x), svgNumber(e.y), svgNumber(c2.x), svgNumber(c2.y), svgNumber(end.x),
                      svgNumber(end.y));
      i += 2;
    }
  }
  if (!out.isEmpty()) out += QStringLiteral("Z");
  return out;
}

FloatBoxShape cardShape(const FloatBoxForm& form) {
  switch (form.kind) {
    case FloatBoxForm::Kind::sidebar:
      // The edge the sidebar stands on is square.
      return form.left ? FloatBoxShape{0, kCardRadius, 0, kCardRadius, std::nullopt, 0}
                       : FloatBoxShape{kCardRadius, 0, kCardRadius, 0, std::nullopt, 0};
    case FloatBoxForm::Kind::bubble:
      return {kCardRadius, kCardRadius, kCardRadius, kCardRadius, form.corner, kTailSize};
    case FloatBoxForm::Kind::dialog: return {kCardRadius, kCardRadius, kCardRadius, kCardRadius, std::nullopt, 0};
    case FloatBoxForm::Kind::island:
      return {kIslandRadius, kIslandRadius, kIslandRadius, kIslandRadius, std::nullopt, 0};
  }
  return {};
}

FloatBoxInsets cardPadding(const FloatBoxForm& form) {
  FloatBoxInsets padding{14, 20, 18, 20};
  if (form.kind != FloatBoxForm::Kind::bubble) return padding;
  switch (form.corner) {
    case FloatBoxDock::topLeft:
      padding.top += kTailSize;
      padding.leading += kTailSize;
      break;
    case FloatBoxDock::topRight:
      padding.top += kTailSize;
      padding.trailing += kTailSize;
      break;
    case FloatBoxDock::bottomLeft:
      padding.bottom += kTailSize;
      padding.leading += kTailSize;
      break;
    // Also takes free and the edge docks, whose tail is drawn at the bottom right: bottom becomes
    // 46 and trailing 48.
    default:
      padding.bottom += kTailSize;
      padding.trailing += kTailSize;
      break;
  }
  return padding;
}

FloatBoxInsets cardMargin(const FloatBoxForm&) { return {}; }

// With y growing upward, y() is the lower edge, so the bottom inset moves the origin and the top
// inset only shortens the height.
QRectF cardRect(const QRectF& panel, const FloatBoxInsets& m) {
  return {panel.x() + m.leading, panel.y() + m.bottom, panel.width() - m.leading - m.trailing,
          panel.height() - m.top - m.bottom};
}

QRectF panelRect(const QRectF& card, const FloatBoxInsets& m) {
  return {card.x() - m.leading, card.y() - m.bottom, card.width() + m.leading + m.trailing,
          card.height() + m.top + m.bottom};
}

}  // namespace zarp::native_island::floatbox
