// One saved journal entry in the island's views: the journal tab's rendered
// text, painted, sized to its width, and following clicks on its links.
#pragma once

#include <QPointer>

#include "controller/link_text_item.h"
#include "model/journal_tab.h"

namespace zarp::native_island {

class JournalTextItem : public LinkTextItem {
  Q_OBJECT
  Q_PROPERTY(QObject* journal READ journal WRITE setJournal NOTIFY sourceChanged)
  Q_PROPERTY(QString entryId READ entryId WRITE setEntryId NOTIFY sourceChanged)

 public:
  explicit JournalTextItem(QQuickItem* parent = nullptr);
  QObject* journal() const { return journal_; }
  void setJournal(QObject* journal);
  QString entryId() const { return entryId_; }
  void setEntryId(const QString& id);

 signals:
  void sourceChanged();

 protected:
  void geometryChange(const QRectF& next, const QRectF& old) override;
  QTextDocument* linkDocument() override;
  void followLink(const QString& link) override;

 private:
  void refresh();
  QPointer<JournalTab> journal_;
  QString entryId_;
};

}  // namespace zarp::native_island
