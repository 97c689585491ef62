/*
 * Serves a list of maps to a view and picks the smallest change it can announce. sync() checks
 * whether the ids match place by place; if so it replaces and signals only the maps that differ,
 * otherwise it resets the whole model.
 */
#include "floatbox/keyed_rows.h"

namespace zarp::native_island::floatbox {

int KeyedRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count() || role != RowRole) return {};
  return rows_.at(index.row());
}

QHash<int, QByteArray> KeyedRows::roleNames() const { return {{RowRole, "row"}}; }

void KeyedRows::sync(const QVariantList& rows) {
  // Places count, not just membership: the same ids in another order lead to a reset.
  bool sameIds = rows.size() == rows_.size();
  for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
    sameIds = rows[i].toMap().value(QStringLiteral("id")) == rows_[i].toMap().value(QStringLiteral("id"));
  if (!sameIds) {
    const int before = count();
    beginResetModel();
    rows_ = rows;
    endResetModel();
    if (count() != before) emit countChanged();
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // Unchanged maps send no signal, so their delegates are left alone.
    if (rows[i] == rows_[i]) continue;
    rows_[i] = rows[i];
    const auto at = index(static_cast<int>(i));
    emit dataChanged(at, at, {RowRole});
  }
}

}  // namespace zarp::native_island::floatbox
