#include "controller/journal_text_item.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QPainter>

namespace zarp::native_island {

JournalTextItem::JournalTextItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
}

void JournalTextItem::setJournal(QObject* journal) {
  auto* tab = qobject_cast<JournalTab*>(journal);
  if (journal_ == tab) return;
  if (journal_) disconnect(journal_, nullptr, this, nullptr);
  journal_ = tab;
  if (journal_) connect(journal_, &JournalTab::changed, this, &JournalTextItem::refresh);
  emit sourceChanged();
  refresh();
}

void JournalTextItem::setEntryId(const QString& id) {
  if (entryId_ == id) return;
  entryId_ = id;
  emit sourceChanged();
  refresh();
}

void JournalTextItem::geometryChange(const QRectF& next, const QRectF& old) {
  QQuickPaintedItem::geometryChange(next, old);
  if (next.width() != old.width()) refresh();
}

void JournalTextItem::refresh() {
  QTextDocument* doc = journal_ && width() > 0 ? journal_->document(entryId_, width()) : nullptr;
  setImplicitHeight(doc ? journal_text_height(*doc, width()) : 20);
  update();
}

void JournalTextItem::paint(QPainter* painter) {
  QTextDocument* doc = journal_ ? journal_->document(entryId_, width()) : nullptr;
  if (!doc) return;
  // A little room above, as the height leaves below.
  painter->translate(0, 3);
  doc->drawContents(painter);
}

QString JournalTextItem::anchorAt(QPointF point) {
  QTextDocument* doc = journal_ ? journal_->document(entryId_, width()) : nullptr;
  return doc ? doc->documentLayout()->anchorAt(point - QPointF(0, 3)) : QString();
}

void JournalTextItem::mousePressEvent(QMouseEvent* event) {
  if (anchorAt(event->position()).isEmpty()) event->ignore();
  else event->accept();
}

void JournalTextItem::mouseReleaseEvent(QMouseEvent* event) {
  const QString link = anchorAt(event->position());
  if (!link.isEmpty() && journal_) journal_->openLink(link);
}

void JournalTextItem::hoverMoveEvent(QHoverEvent* event) {
  setCursor(anchorAt(event->position()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

}  // namespace zarp::native_island
