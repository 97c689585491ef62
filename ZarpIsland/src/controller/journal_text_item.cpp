/*
 * Shows one journal entry by asking the journal tab for a document laid out at the item's width. A
 * new journal, entry id or width, or the tab's changed signal, leads to refresh(), which sets the
 * implicit height and repaints.
 */
#include "controller/journal_text_item.h"

namespace zarp::native_island {

JournalTextItem::JournalTextItem(QQuickItem* parent) : LinkTextItem(parent) {}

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
  // Height is left out because refresh() itself sets the implicit height.
  if (next.width() != old.width()) refresh();
}

void JournalTextItem::refresh() {
  QTextDocument* doc = journal_ && width() > 0 ? journal_->document(entryId_, width()) : nullptr;
  // Without a journal, a positive width or a document, the height falls back to 20.
  setImplicitHeight(doc ? journal_text_height(*doc, width()) : 20);
  update();
}

QTextDocument* JournalTextItem::linkDocument() { return journal_ ? journal_->document(entryId_, width()) : nullptr; }

void JournalTextItem::followLink(const QString& link) {
  if (journal_) journal_->openLink(link);
}

}  // namespace zarp::native_island
