// The map's picture: zone plates, task sprites, paths, idea dots, the
// month-and-week title, the reticle and the clock caption, drawn with
// QPainter so the same code paints the Qt Quick item and a test's QImage.
// Every frame is a pure function of its input and the time.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map/map_camera.h"
#include "map/map_world.h"
#include "records/palette.h"

namespace zarp::native_island {

struct MapZoneStyle {
  QColor glow, base;
  std::array<double, 4> border;  // r, g, b on 0…255 and an opacity
  QColor label, halo;
};

struct MapPalette {
  QColor background, stripe, edge, grid, title, control, controlText, caption, shade, radialShade;
  std::optional<QColor> titleGlow;
  double shadeStart = 0, radialShadeStart = 0;
  std::array<MapZoneStyle, kMapZones> zones;
  QColor textShadow;
};
MapPalette make_map_palette(bool light);

// Each channel a + t × (b − a), rounded on the 0…255 scale; opaque.
QColor mix_color(const QColor& a, const QColor& b, double t);
// The due plate's lamps: (opacity, scale) in three steps per segment.
std::pair<double, double> map_pulse(double time, double period, double offset);
// The reticle grows by 8 % and back every 1.6 s.
double reticle_breath(double time);
// Up to 8 dots for the ideas, outside the zones, the same for the same count.
std::vector<QPointF> idea_dot_positions(int count, const std::array<QRectF, kMapZones>& zones, double width,
                                        double height);
// One square cell per palette character; other characters stay empty.
void draw_pixel_art(QPainter& painter, const QStringList& rows, const std::map<QChar, QColor>& palette, double x,
                    double y, double pixel);
// The task's colour: red when overdue, else one of four by its id's hash.
QColor task_accent_color(const IslandTask& task, const IslandColors& colors);
// The selected place's label: the title, or its first 9 characters and "…".
QString map_place_label(const QString& title);
// "14:05 · 3 places" / "14:05 · 3 个地点".
QString map_caption(const QDateTime& now, int places, bool english);
// "Dec · Week 51" / "十二月 · 第 51 周".
QString map_title(const QDateTime& now, bool english);
// The side of a place's tap square.
double map_tap_size(double zoom, double radius);

struct MapSceneInput {
  const IslandWorldLayout* layout = nullptr;
  MapCamera camera;
  std::optional<std::string> selected;
  std::set<std::string> rejected;
  int ideas = 0;
  bool light = false;
  bool pixelAnim = true;
  bool reduceMotion = false;
  bool entry = false;
  bool english = true;
  QColor foreground = QColor(245, 245, 247);
  IslandColors colors;
  double time = 0;  // seconds since 1970
  QDateTime now;
};
// The whole scene into a canvas of `size`: world, reticle and caption.
void render_map_scene(QPainter& painter, QSizeF size, const MapSceneInput& in);

}  // namespace zarp::native_island
