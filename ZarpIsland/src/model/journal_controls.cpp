// The unsaved journal entry on the model: its text with the recorded task
// references, the "[[" picker's highlighted row, images pasted or captured
// at the caret, and the list's task filter.
#include "model/island_model.h"
#include "shared/journal_edit.h"

namespace zarp::native_island {

void IslandModel::setJournalText(const QString& text) {
  const QString before = journalText();
  if (before == text) return;
  journalLinks_ = rebase_journal_links(journalLinks_, before, text);
  journal_ = text.toStdString();
  referenceIndex_ = 0;
  notify();
}

void IslandModel::setReferenceIndex(int index) {
  if (referenceIndex_ == index) return;
  referenceIndex_ = index;
  notify();
}

void IslandModel::insertTaskReference(const IslandTask& task) {
  auto inserted = insert_task_reference(journalText(), task);
  if (inserted.link) {
    // The links before the "[[" stay; the new one is recorded after the edit.
    setJournalText(inserted.text);
    journalLinks_.push_back(*inserted.link);
    journalCaretAfterInsert_ = static_cast<int>(inserted.text.size());
  }
  referenceIndex_ = 0;
  notify();
}

void IslandModel::insertJournalImage(QByteArray png) {
  const QString text = journalText();
  const int caret = journalCaret ? journalCaret() : static_cast<int>(text.size());
  const auto at = image_insertion(text, caret, static_cast<int>(journalImages_.size()));
  journalImages_.insert(journalImages_.begin() + at.index, std::move(png));
  journalCaretAfterInsert_ = at.caret + 1;
  setJournalText(text.left(at.caret) + QChar(kImageMarker) + text.mid(at.caret));
  notify();
}

void IslandModel::setFilter(std::optional<std::string> taskId) {
  if (filter_ == taskId) return;
  filter_ = std::move(taskId);
  if (sizeChanged) sizeChanged();
  notify();
}

}  // namespace zarp::native_island
