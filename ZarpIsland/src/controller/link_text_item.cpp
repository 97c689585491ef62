/*
 * Draws a subclass's text document and turns pointer positions into links. Painting and hit
 * testing share one offset, kLinkTextTop, and must change together: a point at y = 10 is looked up
 * at y = 7 in the document.
 */
#include "controller/link_text_item.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QPainter>

namespace zarp::native_island {

namespace {
constexpr double kLinkTextTop = 3;
}

LinkTextItem::LinkTextItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
}

void LinkTextItem::paint(QPainter* painter) {
  QTextDocument* doc = linkDocument();
  if (!doc) return;
  painter->translate(0, kLinkTextTop);
  doc->drawContents(painter);
}

QString LinkTextItem::anchorAt(QPointF point) {
  QTextDocument* doc = linkDocument();
  return doc ? doc->documentLayout()->anchorAt(point - QPointF(0, kLinkTextTop)) : QString();
}

void LinkTextItem::mousePressEvent(QMouseEvent* event) {
  // An ignored press goes on to the items below, and its release then doesn't come here.
  if (anchorAt(event->position()).isEmpty()) event->ignore();
  else event->accept();
}

void LinkTextItem::mouseReleaseEvent(QMouseEvent* event) {
  const QString link = anchorAt(event->position());
  if (!link.isEmpty()) followLink(link);
}

void LinkTextItem::hoverMoveEvent(QHoverEvent* event) {
  setCursor(anchorAt(event->position()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

}  // namespace zarp::native_island
