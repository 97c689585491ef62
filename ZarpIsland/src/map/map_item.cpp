/*
 * Model changes, resizes and a return to view all funnel into modelUpdated(), which rebuilds the
 * layout, derives the target camera and hands it to driver_. Painting and hit testing read the
 * driver's current camera, not the target, so a click lands on what is drawn even mid-glide.
 * Pointer input leaves the camera alone: it goes to the model, whose changed signal leads back to
 * modelUpdated(). shown_ decides whether the camera snaps to its target or follows it.
 */
#include "map/map_item.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>

#include "map/map_scene.h"
#include "model/island_model.h"

namespace zarp::native_island {

namespace {
// A press must travel this far before it drags the map.
constexpr double kDragDistance = 4;
}  // namespace

IslandMapItem::IslandMapItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAntialiasing(true);
  connect(&driver_, &MapCameraDriver::cameraChanged, this, [this] { update(); });
  connect(&frames_, &QTimer::timeout, this, [this] { update(); });
}

QObject* IslandMapItem::modelObject() const { return model_; }

// An object of another type casts to null and clears the model. Resetting shown_ makes the new
// model's camera start at its own target instead of travelling from the old one.
void IslandMapItem::setModelObject(QObject* model) {
  auto* island = qobject_cast<IslandModel*>(model);
  if (island == model_) return;
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = island;
  if (model_) connect(model_, &IslandModel::changed, this, &IslandMapItem::modelUpdated);
  shown_ = false;
  modelUpdated();
  emit modelChanged();
}

// Needs a non-null model_; modelUpdated() checks that before calling.
MapCameraDriver::Observed IslandMapItem::observed() const {
  return {model_->pan(), model_->selected(), model_->mapDirectInputRevision()};
}

void IslandMapItem::modelUpdated() {
  if (!model_) return;
  layout_ = build_world_layout(model_->snapshot().tasks);
  const bool reduce = model_->reduceMotionEnabled();
  target_ = target_camera(layout_, {model_->selected(), model_->entry(), model_->zoom(), model_->pan()},
                          QSizeF(width(), height()));
  // Neither branch runs until the item is visible and has a width, so the driver does not start
  // from a target made for an empty area.
  if (!shown_ && isVisible() && width() > 0) {
    driver_.reset(target_, observed());
    shown_ = true;
  } else if (shown_) {
    // Compared before reduceMotion_ is overwritten below; afterwards the change could no longer be
    // seen.
    const bool motionChanged = reduce != reduceMotion_;
    driver_.follow(target_, reduce, observed(), dragging_,
                   motionChanged ? MapCameraDriver::Trigger::ReduceMotion : MapCameraDriver::Trigger::Target);
  }
  reduceMotion_ = reduce;
  // 150 ms steps the pixel animation; with reduced motion, one repaint a minute still moves the
  // clock in the caption.
  frames_.setInterval(reduce ? 60000 : 150);
  if (isVisible() && !frames_.isActive()) frames_.start();
  emit placesChanged();
  update();
}

void IslandMapItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  // The target camera depends on the item's size, not its position, so a pure move needs no
  // rebuild.
  if (newGeometry.size() != oldGeometry.size()) modelUpdated();
}

void IslandMapItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change != ItemVisibleHasChanged) return;
  if (value.boolValue) {
    modelUpdated();
  } else {
    // Leaving the tab forgets the camera: coming back starts at the target.
    driver_.stop();
    frames_.stop();
    shown_ = false;
  }
}

QVariantList IslandMapItem::places() const {
  QVariantList out;
  const MapCamera& camera = driver_.camera();
  for (const auto& n : layout_.nodes) {
    const double side = map_tap_size(camera.zoom, n.radius);
    // World to item coordinates, the same mapping as in placeAt() and the painted scene.
    const QPointF at = camera.offset + n.point * camera.zoom;
    out << QVariantMap{{"id", QString::fromStdString(n.task.id)},
                       {"title", QString::fromStdString(n.task.title)},
                       {"x", at.x() - side / 2},
                       {"y", at.y() - side / 2},
                       {"size", side}};
  }
  return out;
}

std::optional<QString> IslandMapItem::placeAt(QPointF point) const {
  const MapCamera& camera = driver_.camera();
  std::optional<QString> hit;
  double best = 0;
  for (const auto& n : layout_.nodes) {
    const double side = map_tap_size(camera.zoom, n.radius);
    const QPointF at = camera.offset + n.point * camera.zoom;
    if (std::abs(point.x() - at.x()) > side / 2 || std::abs(point.y() - at.y()) > side / 2) continue;
    // Overlapping squares: the place nearest the pointer.
    const double d = std::hypot(point.x() - at.x(), point.y() - at.y());
    // Only a strictly smaller distance replaces a hit, so a tie keeps the earlier node.
    if (!hit || d < best) {
      hit = QString::fromStdString(n.task.id);
      best = d;
    }
  }
  return hit;
}

void IslandMapItem::paint(QPainter* painter) {
  if (!model_) return;
  MapSceneInput in;
  in.layout = &layout_;
  in.camera = driver_.camera();
  in.selected = model_->selected();
  in.rejected = model_->rejected();
  in.ideas = static_cast<int>(model_->snapshot().ideas.size());
  in.light = model_->light();
  in.pixelAnim = model_->pref().flag("pixelAnim");
  in.reduceMotion = model_->reduceMotionEnabled();
  in.entry = model_->entry();
  in.english = model_->english();
  in.foreground = model_->foreground();
  in.colors = model_->colors();
  // One clock reading feeds both the caption and the animation time, so they agree within a frame.
  in.now = QDateTime::currentDateTime();
  in.time = static_cast<double>(in.now.toMSecsSinceEpoch()) / 1000;
  render_map_scene(*painter, QSizeF(width(), height()), in);
}

void IslandMapItem::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->position();
  const bool secondClick =
      sincePress_.isValid() && sincePress_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
  if (!secondClick) pressedPlace_ = placeAt(event->position());
  sincePress_.start();
  dragStart_.reset();
  dragging_ = false;
  event->accept();
}

void IslandMapItem::mouseMoveEvent(QMouseEvent* event) {
  if (!model_ || !pressAt_) return;
  const QPointF moved = event->position() - *pressAt_;
  // The threshold guards only the start: (3, 2) is 3.6 away and still a click, (3, 3) is 4.24 away
  // and drags. Once dragging, coming back near the press keeps moving the map.
  if (!dragging_ && std::hypot(moved.x(), moved.y()) < kDragDistance) return;
  dragging_ = true;
  if (!dragStart_) dragStart_ = model_->pan();
  // The whole displacement is added to the pan saved at the start, so nothing accumulates between
  // events: pan (10, 0) moved by (5, 0) gives (15, 0) however many events it took.
  model_->setMapPan(*dragStart_ + moved);
}

void IslandMapItem::mouseReleaseEvent(QMouseEvent*) {
  // Read before the reset, so that ending a drag does not also tap the pressed place.
  const bool wasDrag = dragging_;
  pressAt_.reset();
  dragStart_.reset();
  dragging_ = false;
  if (!model_ || wasDrag) return;
  if (pressedPlace_) model_->mapTap(*pressedPlace_);
}

void IslandMapItem::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!model_) return;
  // The second press: the place under the first one wins.
  if (pressedPlace_) model_->mapDoubleTap(*pressedPlace_);
  else if (auto id = placeAt(event->position())) model_->mapDoubleTap(*id);
  event->accept();
}

void IslandMapItem::wheelEvent(QWheelEvent* event) {
  if (!model_) return;
  // Pixel deltas from touchpads; a wheel's eighths of a degree otherwise.
  const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 8;
  model_->mapScroll(delta.x(), delta.y(), zoom_modifier_held(event->modifiers()));
  event->accept();
}

bool IslandMapItem::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // Tiny steps are dropped, yet the event is still accepted and does not reach the base class.
      if (model_ && std::abs(gesture->value()) > 0.0001) model_->mapMagnify(gesture->value());
      event->accept();
      return true;
    }
  }
  return QQuickPaintedItem::event(event);
}

}  // namespace zarp::native_island
