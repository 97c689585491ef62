// The journal composer's text document kept in step with the unsaved entry
// both ways: the entry's images show inline as thumbnails (QML
// `JournalEditorDocument { document: editor.textDocument; journal: journalTab }`),
// and an edit (typing, deleting an image) goes back to the entry with the
// images that are still there, in their order. Main thread only.
#pragma once

#include <QPointer>
#include <QQuickTextDocument>
#include <map>

#include "model/journal_tab.h"

namespace zarp::native_island {

class JournalEditorDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
  Q_PROPERTY(QObject* journal READ journal WRITE setJournal NOTIFY documentChanged)

 public:
  using QObject::QObject;
  QQuickTextDocument* document() const { return document_; }
  void setDocument(QQuickTextDocument* document);
  QObject* journal() const { return journal_; }
  void setJournal(QObject* journal);

  // Rebuilds the document from the entry when they differ; true when it did
  // (the editor then places its caret again).
  Q_INVOKABLE bool update();
  // The document changed under the user's hands: the entry follows it.
  Q_INVOKABLE void edited();

 signals:
  void documentChanged();

 private:
  QTextDocument* text() const;

  QPointer<QQuickTextDocument> document_;
  QPointer<JournalTab> journal_;
  std::map<QString, QByteArray> sources_;  // image name → the entry's bytes
  bool rebuilding_ = false;
};

}  // namespace zarp::native_island
