/*
 * Works out where the map camera should look and moves it there over time. target_camera turns the
 * layout, the selection and the view size into an offset, a zoom and a reticle, and small pure
 * functions limit zoom and pan. MapCameraDriver takes such a camera through follow, which either
 * publishes it at once or starts a timer whose steps blend from the shown camera to the target.
 * Each published camera is stored before cameraChanged is emitted.
 */
#include "map/map_camera.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace zarp::native_island {

namespace {

constexpr double kMoveSeconds = 0.65;
constexpr double kReticleSeconds = 0.45;
constexpr double kViewMargin = 40;

double monotonic_seconds() {
  static QElapsedTimer since;
  if (!since.isValid()) since.start();
  return static_cast<double>(since.nsecsElapsed()) / 1e9;
}

}  // namespace

MapCamera target_camera(const IslandWorldLayout& layout, const CameraInputs& in, QSizeF view) {
  const WorldNode* node = nullptr;
  if (in.selected) {
    for (const auto& n : layout.nodes)
      if (n.task.id == *in.selected) {
        node = &n;
        break;
      }
  }
  // Without a matching node this falls back to zone 0, so the layout must have at least one zone.
  const QRectF zone = layout.zones[static_cast<std::size_t>(node ? node->zone : 0)];
  const QPointF anchor = node ? node->point : zone.center();
  const QPointF focus = in.entry || in.zoom > 1.3 ? anchor : (anchor + zone.center()) / 2;
  // Keeps the anchor at least 40 view points from the edges. In a view 400 wide at zoom 1, hx is
  // 160: an anchor at 100 with its zone centre at 700 wants focus 400, gets 260, and shows at 40.
  // A tiny view gives 0, which centres the anchor.
  const double hx = std::max(0.0, (view.width() / 2 - kViewMargin) / in.zoom);
  const double hy = std::max(0.0, (view.height() / 2 - kViewMargin) / in.zoom);
  const double cx = std::clamp(focus.x(), anchor.x() - hx, anchor.x() + hx);
  const double cy = std::clamp(focus.y(), anchor.y() - hy, anchor.y() + hy);
  MapCamera camera;
  camera.offset = QPointF(view.width() / 2 - cx * in.zoom + in.pan.x(), view.height() / 2 - cy * in.zoom + in.pan.y());
  camera.zoom = in.zoom;
  if (node) camera.reticle = MapReticle{camera.offset + anchor * in.zoom, node->radius * in.zoom + 11};
  else camera.reticle = MapReticle{QPointF(view.width() / 2, view.height() / 2) + in.pan, 20};
  return camera;
}

bool zoom_modifier_held(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

double wheel_zoom(double zoom, double deltaY) {
  return std::clamp(zoom * std::exp(0.012 * deltaY), kMapMinZoom, kMapMaxZoom);
}

double pinch_zoom(double zoom, double magnification) {
  return std::clamp(zoom * std::max(1 + magnification, 0.1), kMapMinZoom, kMapMaxZoom);
}

QPointF clamp_map_pan(QPointF pan, double dx, double dy, const QRectF& bounds, double zoom) {
  // The floor of 700 leaves room to pan on a small map: a right edge of 300 at zoom 2 allows 1400
  // either way.
  const double x = zoom * std::max(bounds.right(), 700.0), y = zoom * std::max(bounds.bottom(), 700.0);
  return QPointF(std::clamp(pan.x() + dx, -x, x), std::clamp(pan.y() + dy, -y, y));
}

std::pair<double, QPointF> zoom_step(double zoom, QPointF pan, bool in) {
  const double next = std::clamp(in ? zoom * 1.3 : zoom / 1.3, kMapMinZoom, kMapMaxZoom);
  // Uses the ratio after clamping: from 2.4 the step in stops at 2.6, so the pan grows by about
  // 1.083, not 1.3.
  return {next, pan * (next / zoom)};
}

double timing_curve(double x1, double y1, double x2, double y2, double progress) {
  // Written as a negation so that NaN also gives 0.
  if (!(progress > 0)) return 0;
  if (progress >= 1) return 1;
  const auto bez = [](double u, double a, double b) {
    return 3 * u * (1 - u) * (1 - u) * a + 3 * u * u * (1 - u) * b + u * u * u;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 24; ++i) {
    const double m = (lo + hi) / 2;
    // Halving finds the curve parameter only while x rises along the curve, so x1 and x2 must lie
    // in 0…1; y1 and y2 may go beyond.
    if (bez(m, x1, x2) < progress) lo = m;
    else hi = m;
  }
  return bez((lo + hi) / 2, y1, y2);
}

MapCameraDriver::MapCameraDriver(QObject* parent) : QObject(parent), clock(monotonic_seconds) {
  timer_.setInterval(1000 / 60);
  connect(&timer_, &QTimer::timeout, this, &MapCameraDriver::step);
}

void MapCameraDriver::publish(const MapCamera& camera) {
  camera_ = camera;
  emit cameraChanged();
}

void MapCameraDriver::reset(const MapCamera& to, const Observed& seen) {
  last_ = seen;
  timer_.stop();
  target_ = to;
  publish(to);
}

void MapCameraDriver::follow(const MapCamera& to, bool reduceMotion, const Observed& seen, bool dragging,
                             Trigger trigger) {
  // Compared with the previous observation, so this must come before last_ is overwritten.
  const bool panOnly = seen.pan != last_.pan && seen.selected == last_.selected;
  const bool revisionChanged = seen.revision != last_.revision;
  last_ = seen;
  // Stays true when there is no target, so the first follow, or one after stop, jumps.
  bool immediate = true;
  if (target_) {
    immediate = panOnly || dragging || reduceMotion || revisionChanged;
    if (trigger == Trigger::Target) {
      if (target_->offset == to.offset && target_->zoom == to.zoom) {
        if (target_->reticle && to.reticle) {
          if (*target_->reticle == *to.reticle && !immediate) return;
        } else if (!target_->reticle) {
          if (!to.reticle && !immediate) return;
          immediate = true;
        }
      }
    } else if (*target_ == to && !immediate) {
      return;
    }
  }
  timer_.stop();
  target_ = to;
  if (immediate) {
    publish(to);
    return;
  }
  // Starts from the camera now shown, so a new target in mid-move causes no jump.
  from_ = camera_;
  start_ = clock();
  timer_.start();
}

void MapCameraDriver::step() {
  if (!target_) {
    timer_.stop();
    return;
  }
  const double elapsed = clock() - start_;
  const double p = elapsed / kMoveSeconds, q = elapsed / kReticleSeconds;
  const double e = timing_curve(0.2, 0.8, 0.2, 1.0, p);
  // The 1.5 lets the reticle's size overshoot before it settles.
  const double s = timing_curve(0.3, 1.5, 0.5, 1.0, q);
  const MapCamera& to = *target_;
  MapCamera next;
  next.offset = from_.offset + (to.offset - from_.offset) * e;
  next.zoom = from_.zoom + (to.zoom - from_.zoom) * e;
  if (!from_.reticle || !to.reticle) next.reticle = to.reticle;
  else
    next.reticle = MapReticle{from_.reticle->center + (to.reticle->center - from_.reticle->center) * e,
                              from_.reticle->halfSize + (to.reticle->halfSize - from_.reticle->halfSize) * s};
  publish(next);
  // Checked after publishing, so the final frame at full progress is still shown.
  if (p >= 1) timer_.stop();
}

void MapCameraDriver::stop() {
  timer_.stop();
  // Leaves the shown camera where it is.
  target_.reset();
}

}  // namespace zarp::native_island
