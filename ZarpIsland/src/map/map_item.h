// The task map as a Qt Quick item: builds the world from the model's
// snapshot, keeps the camera driver following the selection, paints the
// scene, and turns clicks, double clicks, drags and the wheel into the
// model's map operations.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVariantList>

#include <optional>

#include "map/map_camera.h"
#include "map/map_world.h"

namespace zarp::native_island {

class IslandModel;

class IslandMapItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
  // The tap squares of the places in item coordinates: {id, title, x, y, size}.
  Q_PROPERTY(QVariantList places READ places NOTIFY placesChanged)

 public:
  explicit IslandMapItem(QQuickItem* parent = nullptr);

  QObject* modelObject() const;
  void setModelObject(QObject* model);
  QVariantList places() const;
  const MapCameraDriver& driver() const { return driver_; }
  void paint(QPainter* painter) override;

 signals:
  void modelChanged();
  void placesChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // A touchpad pinch (XInput 2.4 gestures arrive as Qt's native zoom).
  bool event(QEvent* event) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void modelUpdated();
  MapCameraDriver::Observed observed() const;
  std::optional<QString> placeAt(QPointF point) const;

  QPointer<IslandModel> model_;
  IslandWorldLayout layout_;
  MapCameraDriver driver_;
  MapCamera target_;
  bool shown_ = false;
  bool reduceMotion_ = false;
  QTimer frames_;  // the scene's animation clock
  // The drag: where it began and the pan at that moment.
  std::optional<QPointF> pressAt_;
  std::optional<QPointF> dragStart_;
  bool dragging_ = false;
  // The place the first click of a double click hit: the camera may glide
  // away under the pointer before the second click arrives.
  std::optional<QString> pressedPlace_;
  QElapsedTimer sincePress_;
};

}  // namespace zarp::native_island
