/*
 * Keeps the rows as a plain list of maps and merges each fresh list into it by id, wrapping every
 * step in Qt's begin and end calls so that attached views can follow. setRows does all the
 * writing; the other methods read what it left.
 */
#include "model/agent_rows_model.h"

#include <QSet>

namespace zarp::native_island {

namespace {

QString idOf(const QVariantMap& row) { return row.value("id").toString(); }

}  // namespace

int AgentRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AgentRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role == RowRole) return rows_[index.row()];
  if (role == IdRole) return idOf(rows_[index.row()]);
  return {};
}

QHash<int, QByteArray> AgentRowsModel::roleNames() const { return {{RowRole, "row"}, {IdRole, "rowId"}}; }

qsizetype AgentRowsModel::indexOf(const QString& id, qsizetype from) const {
  for (qsizetype i = from; i < rows_.size(); ++i)
    if (idOf(rows_[i]) == id) return i;
  return -1;
}

bool AgentRowsModel::setRows(const QVariantList& next) {
  const int before = count();
  bool changed = false;
  QSet<QString> wanted;
  for (const QVariant& row : next) wanted.insert(idOf(row.toMap()));
  // Runs from the end so that a removal does not shift the indexes still to be visited.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (wanted.contains(idOf(rows_[i]))) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    rows_.removeAt(i);
    endRemoveRows();
    changed = true;
  }
  for (qsizetype i = 0; i < next.size(); ++i) {
    const QVariantMap row = next[i].toMap();
    // Rows before i already match next, so the search starts at i and any move goes towards the
    // front. With rows A, B, C and next C, A, D: B is removed, C moves from 1 to 0, A stays and D
    // is inserted at 2.
    const qsizetype at = indexOf(idOf(row), i);
    if (at < 0) {
      beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
      rows_.insert(i, row);
      endInsertRows();
      changed = true;
      continue;
    }
    if (at != i) {
      beginMoveRows({}, static_cast<int>(at), static_cast<int>(at), {}, static_cast<int>(i));
      rows_.move(at, i);
      endMoveRows();
      changed = true;
    }
    if (rows_[i] != row) {
      rows_[i] = row;
      const QModelIndex at_i = index(static_cast<int>(i));
      emit dataChanged(at_i, at_i, {RowRole});
      changed = true;
    }
  }
  if (count() != before) emit countChanged();
  return changed;
}

}  // namespace zarp::native_island
