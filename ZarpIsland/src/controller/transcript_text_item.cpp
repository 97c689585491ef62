/*
 * Renders a text with the journal's renderer and gives the item the height it needs. The
 * constructor and each setter that changes something build doc_ anew through render(), which ends
 * in relayout(); a new width only measures the same document again.
 */
#include "controller/transcript_text_item.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QUrl>

#include "shared/journal_render.h"
#include "shared/language.h"

namespace zarp::native_island {

TranscriptTextItem::TranscriptTextItem(QQuickItem* parent) : LinkTextItem(parent) { render(); }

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
  // Without a width there is nothing to wrap to, so 20 stands in until geometryChange() brings
  // one.
  setImplicitHeight(doc_ && width() > 0 ? journal_text_height(*doc_, width()) : 20);
  update();
}

void TranscriptTextItem::geometryChange(const QRectF& next, const QRectF& old) {
  QQuickPaintedItem::geometryChange(next, old);
  // The height set by relayout() can itself change the geometry; looking at the width alone keeps
  // that from starting another layout.
  if (next.width() != old.width()) relayout();
}

void TranscriptTextItem::followLink(const QString& link) {
  // A link that is_web_link() turns down does nothing when followed.
  if (is_web_link(link)) QDesktopServices::openUrl(QUrl(link));
}

}  // namespace zarp::native_island
