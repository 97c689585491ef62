// The agents tab's rows as a list model keyed by session id. A new list of
// rows is merged in place: rows that left are removed, rows that came are
// inserted, rows that changed place are moved and rows whose values changed
// get dataChanged, so the views keep the delegates (and their hover and
// press state) of every row that did not change.
#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>

namespace zarp::native_island {

class AgentRowsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { RowRole = Qt::UserRole + 1, IdRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }

  // `rows` are maps with a text "id", unique in the list. Whether anything
  // changed.
  bool setRows(const QVariantList& rows);
  const QList<QVariantMap>& rows() const { return rows_; }

 signals:
  void countChanged();

 private:
  qsizetype indexOf(const QString& id, qsizetype from) const;

  QList<QVariantMap> rows_;
};

}  // namespace zarp::native_island
