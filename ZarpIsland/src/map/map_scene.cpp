/*
 * Paints one frame of the map from a MapSceneInput and keeps no state between frames: motion comes
 * from in.time, and per-task variety from hashes of task ids. render_map_scene() works in three
 * stages: the background in item coordinates, the world under the camera transform, then shading,
 * reticle and caption in item coordinates again. Within the world, drawing order is stacking
 * order, from grid and zone plates through connections and halos to node art and the selected
 * label. The small helpers either draw one element or compute a pure value such as a pulse, a
 * label or a tap size.
 */
#include "map/map_scene.h"

#include <QLinearGradient>
#include <QLocale>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

#include "shared/operations.h"

namespace zarp::native_island {

namespace {

// Channels run from 0 to 255 but alpha from 0 to 1, matching the way the palette is written.
QColor rgba(int r, int g, int b, double a) {
  return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, static_cast<float>(a));
}
// Takes 0xRRGGBB and gives an opaque colour.
QColor hex(std::uint32_t v) { return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff); }
QColor with_alpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}
QColor qcolor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// The platform's display serif; Noto Serif CJK carries Chinese too.
QFont title_font(double pt, double tracking) {
  QFont font(QStringLiteral("Noto Serif CJK SC"));
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(static_cast<int>(std::lround(pt)));
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  return font;
}

// The size is set in pixels despite the parameter name, so text scales with the painter's
// transform and not with the screen's point size.
QFont system_font(double pt, bool semibold = false, bool mono = false) {
  QFont font;
  if (mono) font.setStyleHint(QFont::Monospace), font.setFamily(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(static_cast<int>(std::lround(pt)));
  if (semibold) font.setWeight(QFont::DemiBold);
  return font;
}

// Parallel lines at angle θ every `step`, 1 or 2 points thick, filling `rect`.
void hatch(QPainter& p, const QRectF& rect, double degrees, double step, double thickness, const QColor& color) {
  p.save();
  p.setClipRect(rect, Qt::IntersectClip);
  const double t = degrees * std::numbers::pi / 180;
  // Local x runs along the lines and local y across them. Combining with the current transform,
  // rather than replacing it, keeps the camera's pan and zoom in effect for the zone plates.
  p.setTransform(QTransform(std::cos(t), std::sin(t), std::sin(t), -std::cos(t), rect.center().x(), rect.center().y()),
                 true);
  // The rectangle's extent across the lines: a 100 by 50 rectangle needs 50 at 0 degrees and 100
  // at 90 degrees. Lines are laid from -e/2 to e/2 around the centre, and the clip trims their
  // ends.
  const double e = std::abs(rect.width() * std::sin(t)) + std::abs(rect.height() * std::cos(t));
  // Long enough to cross the rectangle from its centre at any angle.
  const double span = std::hypot(rect.width(), rect.height()) / 2 + thickness;
  // Straight lines, not one filled path: the raster engine fills a path of
  // long rotated rectangles far more slowly than it strokes lines.
  p.setPen(QPen(color, thickness, Qt::SolidLine, Qt::FlatCap));
  // step must be positive or the loop does not end. The half thickness makes each line cover v to
  // v + thickness.
  for (double v = -e / 2; v < e / 2; v += step)
    p.drawLine(QPointF(-span, v + thickness / 2), QPointF(span, v + thickness / 2));
  p.restore();
}

// Each letter is a key into the palette passed to draw_pixel_art(), and a dot has no entry and
// stays transparent. The grid is 9 cells wide and 10 high, which the offsets in draw_done_flag()
// rely on.
const QStringList kDoneFlag{"....pff..", "....pfff.", "....pff..", "....p....", "....h....",
                            "...hcc...", "..hhccd..", "..hccdd..", "...cdd...", "....d...."};
// The two monster frames share an 11 by 12 grid, so swapping them does not shift the body; only
// the eyes and the lowest two rows differ. Changing the grid means changing the centring in
// draw_overdue_monster().
const QStringList kMonster0{"h.........h", "hh.......hh", ".hh.....hh.", "..hbbbbbh..", ".bbbbbbbbb.", ".bbeebbeeb.",
                            ".bbEebbEeb.", ".bbbbbbbbb.", "..btbtbtb..", ".cbbbbbbbc.", "cc.bbbbb.cc", "c..b...b..c"};
const QStringList kMonster1{"h.........h", "hh.......hh", ".hh.....hh.", "..hbbbbbh..", ".bbbbbbbbb.", ".bbeebbeeb.",
                            ".bbeEbbeEb.", ".bbbbbbbbb.", "..btbtbtb..", ".cbbbbbbbc.", ".cc.bbbbbcc", "..c.b..b..c"};
const QStringList kCoral{".#####.", "#######", "#.#.#.#", "#######", ".##.##.", ".#.#.#."};

// A soft ring of `color` around `shape`, outside it: the stand-in for a
// shadow-only glow (QPainter has no blur).
void outer_glow(QPainter& p, const QPainterPath& shape, const QColor& color, double radius) {
  p.save();
  QPainterPath outside;
  // The margin must exceed the widest stroke, which reaches one radius beyond the shape.
  // Subtracting the shape keeps the inner half of each stroke off the plate.
  outside.addRect(shape.boundingRect().adjusted(-radius * 3, -radius * 3, radius * 3, radius * 3));
  outside = outside.subtracted(shape);
  p.setClipPath(outside, Qt::IntersectClip);
  // Three strokes of a third of the alpha pile up near the edge and thin out away from it: at
  // radius 12 they are 24, 16 and 8 wide and reach 12, 8 and 4 points outward.
  for (int i = 3; i >= 1; --i) {
    p.setPen(QPen(with_alpha(color, color.alphaF() / 3), radius * i / 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shape);
  }
  p.restore();
}

void draw_done_flag(QPainter& p, const QColor& accent, bool light, double x, double y) {
  const std::map<QChar, QColor> pal{
      {'p', light ? hex(0x6E6E73) : hex(0xB0B0BA)},
      {'f', accent},
      {'h', light ? mix_color(accent, hex(0x8E8E93), 0.5) : mix_color(accent, hex(0xE2E2EA), 0.55)},
      {'c', light ? hex(0x8E8E93) : hex(0x9A9AA8)},
      {'d', light ? hex(0x636366) : hex(0x62626E)}};
  // Nine cells of 3 points are 27 wide, so 13.5 centres the flag on x.
  draw_pixel_art(p, kDoneFlag, pal, x - 13.5, y - 19, 3);
}

void draw_overdue_monster(QPainter& p, const QColor& accent, bool light, int frame, double x, double y, double size) {
  // Whole-number cells keep the art even, with 2 as the smallest: size 40 gives 46 / 11 = 4.18, so
  // cells of 4 and a monster 44 wide.
  const double px = std::max(2.0, std::round(size * 1.15 / 11));
  const std::map<QChar, QColor> pal{
      {'h', hex(0xE8D6B0)}, {'b', light ? mix_color(accent, Qt::black, 0.45) : mix_color(accent, hex(0x1A0A0A), 0.55)},
      {'e', hex(0xFF3B2F)}, {'E', hex(0xFFF1A8)},
      {'t', hex(0xF5F5F7)}, {'c', light ? mix_color(accent, Qt::black, 0.25) : accent}};
  draw_pixel_art(p, frame == 1 ? kMonster1 : kMonster0, pal, x - 5.5 * px, y - 6 * px, px);
}

// Draws a round island of 2-point cells, solid in the middle and ever sparser towards the rim. The
// seed alone decides which rim cells appear, so one seed gives the same island on every frame.
void draw_task_islet(QPainter& p, const QColor& accent, bool light, double seed, double x, double y, double size) {
  // Setting the lowest bit makes the count odd, so one cell sits exactly in the centre. Size 20
  // gives 15.5, rounded to 16, then 17 cells; the least is 9.
  const int n = std::max(9, static_cast<int>(std::round(size * 1.55 * 0.5)) | 1);
  const double c = (n - 1) / 2.0;
  std::array<QPainterPath, 5> layers;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Distance from the centre as a fraction of the radius; cells beyond 1 are the corners of
      // the grid.
      const double d = std::hypot(j - c, i - c) / (n / 2.0);
      if (d > 1) continue;
      int layer;
      if (d < 0.22) layer = 0;
      else if (d < 0.38) layer = 1;
      else if (d < 0.56) layer = 2;
      else {
        // A hash of seed, row and column, done in double arithmetic wrapped at 2^32.
        double u = std::fmod(seed * 2147483647.0 + i * 668265263.0 + j * 374761393.0, 4294967296.0);
        if (u < 0) u += 4294967296.0;
        auto v = static_cast<std::uint32_t>(u);
        v ^= v >> 13;
        // This product can pass 2^53 and be rounded, so moving to integer arithmetic could change
        // the islands' shapes. Reading v as signed makes the product negative for half its range,
        // and the next line brings it back before the unsigned cast, which is undefined for
        // negative values.
        double u2 = std::fmod(static_cast<double>(static_cast<std::int32_t>(v)) * 1274126177.0, 4294967296.0);
        if (u2 < 0) u2 += 4294967296.0;
        const double q = (static_cast<std::uint32_t>(u2) & 1023u) / 1023.0;
        // q, from the low ten bits, lies between 0 and 1 and is held against a falling chance:
        // certain or nearly so at d = 0.56, about 0.33 at d = 0.78 and zero at the rim.
        if (!(q < std::pow(1 - (d - 0.56) / 0.44, 1.6))) continue;
        layer = d < 0.75 ? 3 : 4;
      }
      layers[static_cast<std::size_t>(layer)].addRect(x - n + 2 * j, y - n + 2 * i, 2, 2);
    }
  }
  const QColor o = light ? mix_color(accent, Qt::black, 0.3) : mix_color(accent, Qt::white, 0.55);
  const QColor pp = light ? accent : mix_color(accent, Qt::white, 0.12);
  const QColor qq = light ? mix_color(accent, Qt::white, 0.25) : accent;
  // Ordered from core to rim, matching the layer indices above; the two speckled layers are
  // translucent.
  const std::array<QColor, 5> fills{light ? o : QColor(Qt::white), o, pp, with_alpha(pp, 0.85), with_alpha(qq, 0.5)};
  for (std::size_t k = 0; k < layers.size(); ++k) p.fillPath(layers[k], fills[k]);
}

// kind is the zone index: 0 for today, 1 for this week, 2 for due. The due zone keeps its glow
// even when inactive, and is the one kind with lamps, rings and coral art.
void draw_zone_plate(QPainter& p, int kind, const MapZoneStyle& style, bool active, const QRectF& rect, double t,
                     bool reduceMotion, bool english) {
  QPainterPath plate;
  plate.addRoundedRect(rect, 4, 4);
  const QColor border = rgba(static_cast<int>(style.border[0]), static_cast<int>(style.border[1]),
                             static_cast<int>(style.border[2]), active ? 0.85 : style.border[3]);
  // Drawn before the clip below, because the glow lies wholly outside the plate.
  if (active || kind == 2) outer_glow(p, plate, style.halo, 12);
  p.save();
  p.setClipPath(plate, Qt::IntersectClip);
  p.fillPath(plate, style.base);
  // Where the radial glow is centred, as fractions of the plate's width and height.
  QPointF factors(0.42, 0.42);
  if (kind == 0) {
    hatch(p, rect, 0, 12, 1, rgba(255, 215, 180, 0.06));
    hatch(p, rect, 90, 24, 1, rgba(255, 215, 180, 0.06));
  } else if (kind == 1) {
    hatch(p, rect, 45, 9, 1, rgba(150, 230, 255, 0.06));
    factors = QPointF(0.55, 0.35);
  } else {
    QPainterPath lines, checks;
    for (double yy = rect.top(); yy < rect.bottom(); yy += 28) lines.addRect(rect.left(), yy, rect.width(), 1);
    for (double xx = rect.left(); xx < rect.right(); xx += 28) lines.addRect(xx, rect.top(), 1, rect.height());
    p.fillPath(lines, rgba(255, 80, 50, 0.07));
    for (double yy = rect.top(); yy < rect.bottom(); yy += 14)
      for (double xx = rect.left(); xx < rect.right(); xx += 14) {
        // Two 7-point squares on the diagonal of each 14-point tile make the checkerboard; tiles
        // running past the plate are cut by the clip.
        checks.addRect(xx + 7, yy, 7, 7);
        checks.addRect(xx, yy + 7, 7, 7);
      }
    p.fillPath(checks, rgba(0, 0, 0, 0.22));
  }
  const QPointF centre(rect.left() + factors.x() * rect.width(), rect.top() + factors.y() * rect.height());
  // The distance to the farthest corner, so the gradient spans the whole plate wherever its centre
  // lies.
  double radius = 0;
  for (const QPointF& corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
    radius = std::max(radius, std::hypot(corner.x() - centre.x(), corner.y() - centre.y()));
  QRadialGradient glow(centre, radius);
  glow.setColorAt(0, style.glow);
  // Fading to the same colour at zero alpha, rather than to transparent black, keeps the glow from
  // darkening on its way out.
  glow.setColorAt(0.62, with_alpha(style.glow, 0));
  glow.setColorAt(1, with_alpha(style.glow, 0));
  p.fillPath(plate, glow);
  QPainterPath inner;
  // Inset by half the pen width, so the 2-point border lies inside the plate and the clip does not
  // halve it.
  inner.addRoundedRect(rect.adjusted(1, 1, -1, -1), 3, 3);
  p.strokePath(inner, QPen(border, 2));
  if (kind == 2) {
    p.strokePath(
        [&] {
          QPainterPath f;
          f.addRect(rect.adjusted(5.5, 5.5, -5.5, -5.5));
          return f;
        }(),
        QPen(border, 1));
    const QRectF box(rect.center().x() - 0.31 * rect.width(), rect.center().y() - 0.39 * rect.height(),
                     0.62 * rect.width(), 0.78 * rect.height());
    QPen dashed(rgba(255, 90, 60, 0.32), 2);
    dashed.setDashPattern({3, 2});  // 6, 4 points at width 2
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.setPen(QPen(rgba(255, 120, 80, 0.22), 1));
    p.drawEllipse(QRectF(rect.center().x() - 0.2 * rect.width(), rect.center().y() - 0.25 * rect.height(),
                         0.4 * rect.width(), 0.5 * rect.height())
                      .adjusted(0.5, 0.5, -0.5, -0.5));
  }
  // Lifts the plate clip before the lamps: each sits 10 points from two edges while its outer
  // square reaches 12 or more, so a little spills over the border.
  p.restore();
  if (kind == 2) {
    const std::array<QPointF, 4> lamps{
        QPointF(rect.left() + 10, rect.top() + 10), QPointF(rect.right() - 10, rect.top() + 10),
        QPointF(rect.left() + 10, rect.bottom() - 10), QPointF(rect.right() - 10, rect.bottom() - 10)};
    for (int i = 0; i < 4; ++i) {
      // Each lamp has its own period, from 0.9 to 1.41 seconds, and its own offset, so the four do
      // not blink together. Reduced motion holds them at full opacity and size.
      const auto [opacity, g] = reduceMotion ? std::pair{1.0, 1.0} : map_pulse(t, 0.9 + 0.17 * i, 0.3 * i);
      const QPointF c = lamps[static_cast<std::size_t>(i)];
      p.save();
      p.setOpacity(opacity);
      const auto square = [&](double side) { return QRectF(c.x() - side / 2, c.y() - side / 2, side, side); };
      p.fillRect(square(24 * g), rgba(255, 60, 20, 0.12));
      p.fillRect(square(12 * g), rgba(255, 110, 40, 0.35));
      p.fillRect(square(8 * g), hex(0xFF6A2A));
      p.fillRect(square(4 * g), hex(0xFFD27A));
      p.restore();
    }
    draw_pixel_art(p, kCoral, {{'#', hex(0xFF8A6A)}}, rect.center().x() - 7, rect.top() + 6, 2);
  }
  const QString label = kind == 2   ? QStringLiteral("DUE")
                        : kind == 0 ? (english ? QStringLiteral("TODAY") : QStringLiteral("今日任务"))
                                    : (english ? QStringLiteral("THIS WEEK") : QStringLiteral("本周计划"));
  QFont font = kind == 2 ? title_font(18, 8) : title_font(15, 3);
  if (kind == 2) font.setFamily(QStringLiteral("DejaVu Serif"));
  p.setFont(font);
  // drawText() places the baseline, so the descent is taken off to keep the lowest strokes 8
  // points above the plate's bottom.
  const QPointF at(rect.left() + 12, rect.bottom() - 8 - QFontMetricsF(font).descent());
  if (active || kind == 2) {
    p.setPen(with_alpha(style.halo, style.halo.alphaF() * 0.8));
    p.drawText(at + QPointF(0, 1), label);
  }
  p.setPen(style.label);
  p.drawText(at, label);
}

}  // namespace

// The zones are listed in the order of the kind numbers in draw_zone_plate(). A border holds three
// channels from 0 to 255 followed by an alpha from 0 to 1. Only the dark branch sets titleGlow,
// and the title is drawn without a glow when it is unset.
MapPalette make_map_palette(bool light) {
  MapPalette p;
  if (light) {
    p.background = hex(0xE3ECEC);
    p.stripe = rgba(40, 110, 110, 0.05);
    p.edge = rgba(0, 0, 0, 0.08);
    p.grid = rgba(0, 0, 0, 0.05);
    p.title = rgba(40, 90, 70, 0.55);
    p.control = rgba(254, 254, 254, 0.8);
    p.controlText = hex(0x3A3A3C);
    p.caption = hex(0x636366);
    p.shade = rgba(232, 237, 240, 0.92);
    p.radialShade = rgba(232, 237, 240, 0.85);
    p.shadeStart = 0.62;
    p.radialShadeStart = 0.45;
    p.textShadow = rgba(254, 254, 254, 0.9);
    p.zones = {
        {{rgba(255, 170, 100, 0.28),
          rgba(236, 206, 186, 0.75),
          {160, 90, 50, 0.35},
          hex(0x7A4526),
          rgba(255, 170, 100, 0.25)},
         {rgba(90, 200, 230, 0.26),
          rgba(186, 222, 230, 0.75),
          {40, 120, 140, 0.35},
          hex(0x1F5A68),
          rgba(90, 200, 230, 0.22)},
         {rgba(255, 80, 50, 0.3), rgba(90, 40, 36, 0.85), {200, 60, 40, 0.6}, hex(0xFFD9CF), rgba(255, 80, 50, 0.3)}}};
  } else {
    p.background = hex(0x0B1517);
    p.stripe = rgba(120, 200, 190, 0.04);
    p.edge = rgba(255, 255, 255, 0.06);
    p.grid = rgba(140, 190, 220, 0.05);
    p.title = rgba(140, 210, 170, 0.42);
    p.control = rgba(0, 0, 0, 0.45);
    p.controlText = hex(0xD1D1D6);
    p.caption = hex(0xA1A1A6);
    p.shade = rgba(0, 0, 0, 0.85);
    p.radialShade = rgba(0, 0, 0, 0.78);
    p.titleGlow = rgba(90, 200, 140, 0.35);
    p.shadeStart = 0.6;
    p.radialShadeStart = 0.4;
    p.textShadow = rgba(0, 0, 0, 0.8);
    p.zones = {
        {{rgba(255, 170, 100, 0.22),
          rgba(84, 46, 36, 0.62),
          {255, 190, 140, 0.3},
          hex(0xF3D6BF),
          rgba(255, 160, 90, 0.28)},
         {rgba(110, 220, 255, 0.2),
          rgba(22, 68, 82, 0.62),
          {140, 220, 240, 0.26},
          hex(0xCDEEF7),
          rgba(90, 200, 240, 0.25)},
         {rgba(255, 60, 30, 0.34), rgba(40, 14, 14, 0.9), {255, 90, 60, 0.55}, hex(0xFFCDBF), rgba(255, 70, 40, 0.4)}}};
  }
  return p;
}

// Blends from a at t = 0 to b at t = 1, so black and white at 0.5 give 128 per channel. An invalid
// colour counts as white and the result is opaque, since alpha is not carried over. t is not
// clamped and should stay between 0 and 1.
QColor mix_color(const QColor& a, const QColor& b, double t) {
  const QColor ca = a.isValid() ? a.toRgb() : QColor(Qt::white);
  const QColor cb = b.isValid() ? b.toRgb() : QColor(Qt::white);
  const auto ch = [t](double x, double y) { return static_cast<int>(std::round(x * 255 + t * (y - x) * 255)); };
  return QColor(ch(ca.redF(), cb.redF()), ch(ca.greenF(), cb.greenF()), ch(ca.blueF(), cb.blueF()));
}

// Returns opacity and scale for a repeating pulse. period must be positive and time + offset
// non-negative, or the phase leaves the range 0 to 1 that the key lookup expects.
std::pair<double, double> map_pulse(double time, double period, double offset) {
  struct Key {
    double at, opacity, scale;
  };
  static constexpr std::array<Key, 4> keys{{{0, 1, 1}, {0.3, 0.75, 0.88}, {0.6, 0.92, 1.06}, {1, 1, 1}}};
  const double phase = std::fmod(time + offset, period) / period;
  const std::size_t k = phase >= 0.6 ? 2 : phase >= 0.3 ? 1 : 0;
  // Progress within a segment is floored to thirds, so the pulse moves in steps, not smoothly.
  // Phase 0.15 is halfway to the key at 0.3, which floors to 1/3 and gives opacity 0.917 and scale
  // 0.96.
  const double f = std::floor((phase - keys[k].at) / (keys[k + 1].at - keys[k].at) * 3) / 3;
  return {keys[k].opacity + (keys[k + 1].opacity - keys[k].opacity) * f,
          keys[k].scale + (keys[k + 1].scale - keys[k].scale) * f};
}

// Grows from 1 to 1.08 over 0.8 seconds and shrinks back over the next 0.8. Both halves use the
// same ease-in-out curve, and the second starts at 1.08 so the two meet without a jump.
double reticle_breath(double time) {
  const double a = std::fmod(time, 1.6) / 1.6;
  const double b = std::clamp(a < 0.5 ? 2 * a : 2 * (a - 0.5), 0.0, 1.0);
  const double y = timing_curve(0.42, 0, 0.58, 1, b);
  return a < 0.5 ? 1 + 0.08 * y : 1.08 - 0.08 * y;
}

// Scatters up to eight dots outside the zones. The generator starts from a fixed seed, so the dots
// stay put between frames, and a higher count adds dots without moving the earlier ones.
std::vector<QPointF> idea_dot_positions(int count, const std::array<QRectF, kMapZones>& zones, double width,
                                        double height) {
  const auto wi = static_cast<std::int64_t>(width), hi = static_cast<std::int64_t>(height);
  std::vector<QPointF> dots;
  // Also keeps the moduli below from being zero.
  if (wi <= 16 || hi <= 16) return dots;
  double seed = 17;
  constexpr double kMod = 4294967296.0;
  for (int idea = 0; idea < count && dots.size() < 8; ++idea) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      const double g = std::fmod(seed * 1103515245.0 + 12345, kMod);
      // A remainder below wi - 16, shifted by 8 further down, leaves an 8-point margin at the
      // world's edges.
      const double px = std::fmod(g, static_cast<double>(wi - 16));
      // The state advances twice per attempt, once for each coordinate, and carries on into the
      // next attempt.
      seed = std::fmod(g * 1103515245.0 + 12345, kMod);
      const double py = std::fmod(seed, static_cast<double>(hi - 16));
      const QPointF dot(px + 8, py + 8);
      bool free = true;
      for (const auto& z : zones)
        if (z.adjusted(-8, -8, 8, 8).contains(dot)) free = false;
      // An idea whose 40 attempts all land in or near a zone gets no dot, so crowded worlds may
      // show fewer dots than ideas.
      if (free) {
        dots.push_back(dot);
        break;
      }
    }
  }
  return dots;
}

// x and y are the top left corner of the art, not its centre; callers subtract half the size
// themselves.
void draw_pixel_art(QPainter& painter, const QStringList& rows, const std::map<QChar, QColor>& palette, double x,
                    double y, double pixel) {
  if (palette.empty()) return;
  for (int i = 0; i < rows.size(); ++i) {
    const QString& row = rows[i];
    for (int j = 0; j < row.size(); ++j) {
      const auto found = palette.find(row[j]);
      if (found != palette.end()) painter.fillRect(QRectF(x + j * pixel, y + i * pixel, pixel, pixel), found->second);
    }
  }
}

// Overdue tasks are red, and an unset overdue flag counts as not overdue. Others take one of four
// colours by id hash, so a task keeps its colour when its title changes or the list is reordered.
QColor task_accent_color(const IslandTask& task, const IslandColors& colors) {
  if (task.overdue.value_or(false)) return qcolor(colors.red);
  const Rgb* ring[] = {&colors.purple, &colors.blue, &colors.green, &colors.orange};
  return qcolor(*ring[stable_hash(task.id) % 4]);
}

// Nine characters pass unchanged; ten or more become nine plus the ellipsis, so a label is at most
// ten long.
QString map_place_label(const QString& title) {
  return title.size() >= 10 ? title.left(9) + QStringLiteral("…") : title;
}

// The time is zero-padded, as in "09:05 · 1 place"; only English needs a separate singular.
QString map_caption(const QDateTime& now, int places, bool english) {
  const QString time = QStringLiteral("%1:%2")
                           .arg(now.time().hour(), 2, 10, QLatin1Char('0'))
                           .arg(now.time().minute(), 2, 10, QLatin1Char('0'));
  if (!english) return time + QStringLiteral(" · ") + QString::number(places) + QStringLiteral(" 个地点");
  return time + QStringLiteral(" · ") + QString::number(places) +
         (places == 1 ? QStringLiteral(" place") : QStringLiteral(" places"));
}

// now must hold a valid date, because the month indexes the table below. Week numbers are ISO
// weeks, so the last days of December can show week 1.
QString map_title(const QDateTime& now, bool english) {
  const int month = now.date().month();
  const int week = now.date().weekNumber();
  if (english)
    return QLocale(QLocale::English).standaloneMonthName(month, QLocale::ShortFormat) + QStringLiteral(" · Week ") +
           QString::number(week);
  static const char* const kMonths[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
  return QString::fromUtf8(kMonths[month - 1]) + QStringLiteral("月 · 第 ") + QString::number(week) +
         QStringLiteral(" 周");
}

// The side of a place's square tap area in item coordinates, shared by drawing-side geometry and
// hit testing in IslandMapItem. Radius 10 at zoom 1 gives max(31, 40) + 12 = 52; at zoom 0.2 it
// would be 20, and the floor of 28 keeps it easy to hit.
double map_tap_size(double zoom, double radius) { return std::max(zoom * std::max(3.1 * radius, 40.0) + 12, 28.0); }

// in.layout must point to a layout that outlives the call.
void render_map_scene(QPainter& p, QSizeF size, const MapSceneInput& in) {
  const auto& layout = *in.layout;
  const double w = size.width(), h = size.height();
  const MapPalette pal = make_map_palette(in.light);
  // Governs the blinking of node art alone; the zone lamps and the reticle look at reduceMotion
  // without pixelAnim.
  const bool animate = in.pixelAnim && !in.reduceMotion;
  // Points into layout.nodes and is compared by address below, so the loops must take nodes by
  // reference. It stays null when the selected id has no node.
  const WorldNode* selected = nullptr;
  if (in.selected)
    for (const auto& n : layout.nodes)
      if (n.task.id == *in.selected) {
        selected = &n;
        break;
      }
  const QSizeF world = map_world_size(layout.zones);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(QRectF(0, 0, w, h), pal.background);
  hatch(p, QRectF(0, 0, w, h), 160, 9, 2, pal.stripe);
  {
    QPainterPath edge;
    // Half a point of inset puts the 1-point stroke fully inside the item, with an outer corner
    // radius of 12.
    edge.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 11.5, 11.5);
    p.strokePath(edge, QPen(pal.edge, 1));
  }

  // From here to the matching restore, coordinates are world units.
  p.save();
  p.translate(in.camera.offset);
  p.scale(in.camera.zoom, in.camera.zoom);
  {
    // One-point lines (see hatch() on why not one filled path).
    p.setPen(QPen(pal.grid, 1, Qt::SolidLine, Qt::FlatCap));
    // The grid runs 240 points, or 15 cells, past the world on each side, so panning does not show
    // its end at once and its lines stay aligned with the world's origin.
    for (double x = -240; x <= world.width() + 240; x += 16)
      p.drawLine(QPointF(x + 0.5, -240), QPointF(x + 0.5, world.height() + 240));
    for (double y = -240; y <= world.height() + 240; y += 16)
      p.drawLine(QPointF(-240, y + 0.5), QPointF(world.width() + 240, y + 0.5));
  }
  {
    const QFont font = title_font(22, 4);
    p.setFont(font);
    const QString title = map_title(in.now, in.english);
    const QFontMetricsF fm(font);
    const QPointF at(world.width() - 28 - fm.horizontalAdvance(title), 14 + fm.ascent());
    if (pal.titleGlow) {
      p.setPen(*pal.titleGlow);
      for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) p.drawText(at + d, title);
    }
    p.setPen(pal.title);
    p.drawText(at, title);
  }
  for (int i = 0; i < kMapZones; ++i)
    draw_zone_plate(p, i, pal.zones[static_cast<std::size_t>(i)], selected && selected->zone == i,
                    layout.zones[static_cast<std::size_t>(i)], in.time, in.reduceMotion, in.english);
  // Drawn before the nodes, so the node art covers the ends of the lines. A link with a done task
  // at either end is solid and brighter; others are dashed, and touching the selection brightens
  // both kinds.
  for (const auto& [ia, ib] : layout.connections) {
    const auto& a = layout.nodes[static_cast<std::size_t>(ia)];
    const auto& b = layout.nodes[static_cast<std::size_t>(ib)];
    const bool lit = in.selected && (a.task.id == *in.selected || b.task.id == *in.selected);
    const bool done = a.task.done || b.task.done;
    QPen pen(with_alpha(Qt::white, done ? (lit ? 0.5 : 0.26) : (lit ? 0.34 : 0.09)), 2, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    if (!done) pen.setDashPattern({3, 2});  // 6, 4 points at width 2
    p.setPen(pen);
    p.drawLine(a.point, b.point);
  }
  {
    QPainterPath dots;
    for (const QPointF& d : idea_dot_positions(in.ideas, layout.zones, world.width(), world.height()))
      dots.addRect(d.x(), d.y(), 3, 3);
    p.fillPath(dots, hex(0x5A5A5E));
  }
  // The first matching rule wins: selection, then done, then rejected, then whether the task is
  // for today. A doneOpacity of 0 turns the done rule off.
  const auto node_opacity = [&](const WorldNode& n, double doneOpacity) {
    if (selected == &n) return 1.0;
    if (doneOpacity > 0 && n.task.done) return doneOpacity;
    if (in.rejected.count(n.task.id)) return 0.18;
    return n.task.today ? 0.9 : 0.5;
  };
  // Halos get a pass of their own before the node art, so that one task's halo does not tint a
  // neighbour's picture.
  for (const auto& n : layout.nodes) {
    if (n.task.done) continue;
    const bool sel = selected == &n;
    const double r = n.radius;
    // The gradient is wider than the ellipse by the square root of 2, so the ellipse ends at 0.707
    // of it, just past the 0.7 stop where the colour has faded out. No hard rim shows.
    QRadialGradient halo(n.point, 3.2 * r * std::numbers::sqrt2);
    if (n.task.overdue.value_or(false)) {
      halo.setColorAt(0, rgba(255, 50, 30, sel ? 0.4 : 0.24));
      halo.setColorAt(0.4, rgba(255, 40, 20, 0.08));
      halo.setColorAt(0.7, rgba(255, 40, 20, 0));
    } else {
      const QColor accent = task_accent_color(n.task, in.colors);
      halo.setColorAt(0, with_alpha(accent, sel ? 0.42 : 0.26));
      halo.setColorAt(0.4, with_alpha(accent, 0.1));
      halo.setColorAt(0.7, with_alpha(accent, 0));
    }
    halo.setColorAt(1, Qt::transparent);
    p.setOpacity(node_opacity(n, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(n.point, 3.2 * r, 3.2 * r);
    p.setOpacity(1);
  }
  for (const auto& n : layout.nodes) {
    const std::uint32_t hash = stable_hash(n.task.id);
    // Twice the radius, rounded to a tenth: 12.34 becomes 24.7.
    const double s = std::round(20 * n.radius) / 10;
    const QColor accent = task_accent_color(n.task, in.colors);
    const double x = n.point.x(), y = n.point.y();
    p.setOpacity(node_opacity(n, 0.8));
    if (n.task.done) {
      p.save();
      // The shadow is a black copy of the flag 2 points lower at half the node's opacity: 0.8
      // drops to 0.4. The restore brings the opacity back for the flag itself.
      p.setOpacity(p.opacity() * 0.5);
      const std::map<QChar, QColor> black{
          {'p', Qt::black}, {'f', Qt::black}, {'h', Qt::black}, {'c', Qt::black}, {'d', Qt::black}};
      draw_pixel_art(p, kDoneFlag, black, x - 13.5, y - 17, 3);
      p.restore();
      draw_done_flag(p, accent, in.light, x, y);
    } else if (n.task.overdue.value_or(false)) {
      // The hash picks a period of 1.1, 1.3 or 1.5 seconds and a separate offset, so monsters do
      // not move in step. The second frame shows during the first half of the period.
      const double period = (hash % 3) * 0.2 + 1.1;
      const bool blink = animate && std::fmod(in.time + (hash % 5) * 0.2, period) < period / 2;
      draw_overdue_monster(p, accent, in.light, blink ? 1 : 0, x, y, s);
    } else {
      const double period = (hash % 5) * 0.3 + 1.2;
      const bool blink = animate && std::fmod(in.time + (hash % 7) * 0.2, period) < period / 2;
      // Adding 1 to the seed redraws the rim speckles in another pattern, which makes the island
      // shimmer while its solid middle stays the same.
      draw_task_islet(p, accent, in.light, (hash % 97) + (blink ? 1 : 0), x, y, s);
    }
    p.setOpacity(1);
  }
  // Comes after all nodes, so no neighbouring art covers the label.
  if (selected) {
    const QFont font = system_font(10, true);
    p.setFont(font);
    const QString label = map_place_label(QString::fromStdString(selected->task.title));
    const QFontMetricsF fm(font);
    const double cy = selected->point.y() + 1.25 * selected->radius + 3 + 5;
    // Centres the text on cy by its ascent and descent, as drawText() expects a baseline.
    const QPointF at(selected->point.x() - fm.horizontalAdvance(label) / 2, cy + (fm.ascent() - fm.descent()) / 2);
    p.setPen(pal.textShadow);
    p.drawText(at + QPointF(0, 1), label);
    p.setPen(in.light ? in.foreground : hex(0xF5F5F7));
    p.drawText(at, label);
  }
  // Ends the camera transform; what follows is in item coordinates and does not pan or zoom.
  p.restore();

  {
    p.save();
    p.translate(w / 2, h / 2);
    // Squashes the circular gradient into an ellipse with the item's proportions. The corner (w/2,
    // h/2) then lies at w/2 times the square root of 2, exactly the gradient's radius, so full
    // shade falls on the corners. The lower bound of 1 avoids dividing by a zero width.
    p.scale(1, h / std::max(w, 1.0));
    QRadialGradient vignette(QPointF(0, 0), (w / 2) * std::numbers::sqrt2);
    vignette.setColorAt(0, with_alpha(pal.radialShade, 0));
    vignette.setColorAt(pal.radialShadeStart, with_alpha(pal.radialShade, 0));
    vignette.setColorAt(1, pal.radialShade);
    p.fillRect(QRectF(-w, -w, 2 * w, 2 * w), vignette);
    p.restore();
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, with_alpha(pal.shade, 0));
    shade.setColorAt(pal.shadeStart, with_alpha(pal.shade, 0));
    shade.setColorAt(1, pal.shade);
    p.fillRect(QRectF(0, 0, w, h), shade);
  }

  // Centre and half size are used as they are, so the camera has to supply them in item
  // coordinates.
  if (in.camera.reticle && !in.entry) {
    const bool pulses = !in.reduceMotion && selected;
    const double f = pulses ? reticle_breath(in.time) : 1;
    // Arm length and thickness breathe along with the size: at 1.08 a half size of 30 becomes
    // 32.4, the arms 8.64 and the bars 2.16.
    const double half = in.camera.reticle->halfSize * f, l = 8 * f, t = 2 * f;
    const double cx = in.camera.reticle->center.x(), cy = in.camera.reticle->center.y();
    QPainterPath brackets;
    brackets.setFillRule(Qt::WindingFill);  // the two bars of a corner overlap
    // Two bars per corner, both drawn inward from it, so the outer edge of the reticle stays at
    // half.
    brackets.addRect(cx - half, cy - half, l, t);
    brackets.addRect(cx - half, cy - half, t, l);
    brackets.addRect(cx - half, cy + half - t, l, t);
    brackets.addRect(cx - half, cy + half - l, t, l);
    brackets.addRect(cx + half - l, cy - half, l, t);
    brackets.addRect(cx + half - t, cy - half, t, l);
    brackets.addRect(cx + half - l, cy + half - t, l, t);
    brackets.addRect(cx + half - t, cy + half - l, t, l);
    p.fillPath(brackets, in.foreground);
  }
  if (!in.entry) {
    const QFont font = system_font(10, false, true);
    p.setFont(font);
    p.setPen(pal.caption);
    p.drawText(QRectF(12, 10, w - 12, 14), Qt::AlignLeft | Qt::AlignVCenter,
               map_caption(in.now, static_cast<int>(layout.nodes.size()), in.english));
  }
  p.restore();
}

}  // namespace zarp::native_island
