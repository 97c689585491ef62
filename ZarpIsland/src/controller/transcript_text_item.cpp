#include "controller/transcript_text_item.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QPainter>
#include <QUrl>

#include "shared/journal_render.h"
#include "shared/language.h"

namespace zarp::native_island {

TranscriptTextItem::TranscriptTextItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
  render();
}

TranscriptTextItem::~TranscriptTextItem() = default;

void TranscriptTextItem::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  render();
  emit styleChanged();
}

void TranscriptTextItem::setFontSize(double size) {
  if (fontSize_ == size) return;
  fontSize_ = size;
  render();
  emit styleChanged();
}

void TranscriptTextItem::setLight(bool light) {
  if (light_ == light) return;
  light_ = light;
  render();
  emit styleChanged();
}

void TranscriptTextItem::render() {
  IslandNote note;
  note.id = "t";
  note.text = text_.toStdString();
  JournalStyle style;
  style.light = light_;
  style.size = fontSize_;
  style.fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  style.english = islandEnglish();
  // No picture is drawn: an image in the text shows as its placeholder.
  doc_ = render_journal_text(note, {}, style);
  relayout();
}

void TranscriptTextItem::relayout() {
  setImplicitHeight(doc_ && width() > 0 ? journal_text_height(*doc_, width()) : 20);
  update();
}

void TranscriptTextItem::geometryChange(const QRectF& next, const QRectF& old) {
  QQuickPaintedItem::geometryChange(next, old);
  if (next.width() != old.width()) relayout();
}

void TranscriptTextItem::paint(QPainter* painter) {
  if (!doc_) return;
  painter->translate(0, 3);
  doc_->drawContents(painter);
}

QString TranscriptTextItem::anchorAt(QPointF point) const {
  return doc_ ? doc_->documentLayout()->anchorAt(point - QPointF(0, 3)) : QString();
}

void TranscriptTextItem::mousePressEvent(QMouseEvent* event) {
  if (anchorAt(event->position()).isEmpty()) event->ignore();
  else event->accept();
}

void TranscriptTextItem::mouseReleaseEvent(QMouseEvent* event) {
  const QString link = anchorAt(event->position());
  if (is_web_link(link)) QDesktopServices::openUrl(QUrl(link));
}

void TranscriptTextItem::hoverMoveEvent(QHoverEvent* event) {
  setCursor(anchorAt(event->position()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

}  // namespace zarp::native_island
