// A painted rich-text item whose links follow the pointer: the hand over a
// link, a press on one kept, the release handed on. The text is drawn a
// little below the top, as its height leaves the same room below.
#pragma once

#include <QQuickPaintedItem>
#include <QTextDocument>

namespace zarp::native_island {

class LinkTextItem : public QQuickPaintedItem {
 public:
  explicit LinkTextItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 protected:
  // The laid-out text at the item's width, or none yet.
  virtual QTextDocument* linkDocument() = 0;
  virtual void followLink(const QString& link) = 0;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;

 private:
  QString anchorAt(QPointF point);
};

}  // namespace zarp::native_island
