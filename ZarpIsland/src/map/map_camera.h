// Where the map's camera looks, how it moves there, and the pure rules of
// the wheel, the pinch and the zoom buttons. A world point p shows at the
// view point offset + p × zoom; the model's pan is an extra displacement in
// view points. Main thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "map/map_world.h"

namespace zarp::native_island {

inline constexpr double kMapMinZoom = 0.5;
inline constexpr double kMapMaxZoom = 2.6;
inline constexpr double kMapEnteredZoom = 2.8;

struct MapReticle {
  QPointF center;
  double halfSize = 0;
  friend bool operator==(const MapReticle&, const MapReticle&) = default;
};

struct MapCamera {
  QPointF offset;
  double zoom = 1;
  std::optional<MapReticle> reticle;
  friend bool operator==(const MapCamera&, const MapCamera&) = default;
};

struct CameraInputs {
  std::optional<std::string> selected;
  bool entry = false;
  double zoom = 1;
  QPointF pan;
};
// The camera that keeps the selected place in view (the middle of zone 0
// without one), with its reticle.
MapCamera target_camera(const IslandWorldLayout& layout, const CameraInputs& in, QSizeF view);

// Control (or Super, the Command of this desktop) turns the wheel into zoom.
bool zoom_modifier_held(Qt::KeyboardModifiers modifiers);
double wheel_zoom(double zoom, double deltaY);         // zoom × e^(0.012 dy), clamped
double pinch_zoom(double zoom, double magnification);  // zoom × max(1 + m, 0.1), clamped
QPointF clamp_map_pan(QPointF pan, double dx, double dy, const QRectF& bounds, double zoom);
// The zoom buttons: the new zoom, and the pan scaled by the actual ratio.
std::pair<double, QPointF> zoom_step(double zoom, QPointF pan, bool in);
// A cubic Bézier timing curve at a progress (clamped to 0…1), by bisection.
double timing_curve(double x1, double y1, double x2, double y2, double progress);

// Eases the camera to its target (0.65 s, the reticle's size springs in
// 0.45 s), or jumps when the user moved the map by hand.
class MapCameraDriver : public QObject {
  Q_OBJECT
 public:
  explicit MapCameraDriver(QObject* parent = nullptr);

  // Seconds of a monotonic clock; tests replace it.
  std::function<double()> clock;
  struct Observed {
    QPointF pan;
    std::optional<std::string> selected;
    std::int64_t revision = 0;
  };
  enum class Trigger { Target, ReduceMotion };

  const MapCamera& camera() const { return camera_; }
  const std::optional<MapCamera>& target() const { return target_; }
  bool moving() const { return timer_.isActive(); }

  void reset(const MapCamera& to, const Observed& seen);
  void follow(const MapCamera& to, bool reduceMotion, const Observed& seen, bool dragging,
              Trigger trigger = Trigger::Target);
  void step();
  void stop();

 signals:
  void cameraChanged();

 private:
  void publish(const MapCamera& camera);
  MapCamera camera_;
  std::optional<MapCamera> target_;
  Observed last_;
  MapCamera from_;
  double start_ = 0;
  QTimer timer_;
};

}  // namespace zarp::native_island
