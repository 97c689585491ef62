// A list of rows for a view's Repeater, each a map with an "id", changed in
// place: a row whose id stays at its place keeps its delegate (and a press
// on it), and is told only when its map changes. A list whose ids differ is
// laid out anew.
#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>

namespace zarp::native_island::floatbox {

class KeyedRows : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role { RowRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }
  void sync(const QVariantList& rows);

 signals:
  void countChanged();

 private:
  QVariantList rows_;
};

}  // namespace zarp::native_island::floatbox
