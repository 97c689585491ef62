/*
 * Keeps a QML text document and the journal tab's unsaved entry equal in both directions. update()
 * rebuilds the document from the entry, edited() writes the document back, and both read it
 * through editor_entry with sources_, the image bytes kept from the last rebuild.
 */
#include "controller/journal_editor_document.h"

#include "shared/journal_editor_text.h"

namespace zarp::native_island {

void JournalEditorDocument::setDocument(QQuickTextDocument* document) {
  if (document_ == document) return;
  document_ = document;
  emit documentChanged();
  update();
}

void JournalEditorDocument::setJournal(QObject* journal) {
  if (journal_ == journal) return;
  journal_ = qobject_cast<JournalTab*>(journal);
  emit documentChanged();
  update();
}

QTextDocument* JournalEditorDocument::text() const { return document_ ? document_->textDocument() : nullptr; }

bool JournalEditorDocument::update() {
  QTextDocument* doc = text();
  if (doc == nullptr || journal_ == nullptr) return false;
  const EditorEntry wanted{journal_->text(), journal_->images()};
  if (editor_entry(*doc, sources_) == wanted) return false;
  // Changing the document can make the editor call edited(); the flag stops a half-built text from
  // overwriting the entry.
  rebuilding_ = true;
  sources_ = build_editor_text(*doc, wanted.text, wanted.images);
  rebuilding_ = false;
  return true;
}

void JournalEditorDocument::edited() {
  QTextDocument* doc = text();
  if (rebuilding_ || doc == nullptr || journal_ == nullptr) return;
  EditorEntry entry = editor_entry(*doc, sources_);
  journal_->setEntry(entry.text, std::move(entry.images));
}

}  // namespace zarp::native_island
