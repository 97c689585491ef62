// The island body's outline as a Qt Quick item: the shared outline path for
// its `expansion`, filled with `color`. Animating `expansion` animates the
// ears and the bottom corners.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>

namespace zarp::native_island {

class IslandShapeItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(double expansion READ expansion WRITE setExpansion NOTIFY expansionChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit IslandShapeItem(QQuickItem* parent = nullptr);

  double expansion() const { return expansion_; }
  void setExpansion(double expansion);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

  void paint(QPainter* painter) override;

 signals:
  void expansionChanged();
  void colorChanged();

 private:
  double expansion_ = 0;
  QColor color_ = Qt::black;
};

// Makes the item available to the island's views as ZarpIsland.IslandShape.
void register_island_view_types();

}  // namespace zarp::native_island
