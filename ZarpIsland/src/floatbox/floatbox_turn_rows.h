// The conversation as the thread view reads it: one row per turn, changed in
// place. A streamed piece changes the streaming turn's row only, so the
// thread keeps every other delegate (and an enlarged picture) as it is; a
// finished answer is split into blocks once, when it ends, not on every
// change of the box.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

#include "floatbox/floatbox_records.h"

namespace zarp::native_island::floatbox {

// An answer's blocks as the views draw them: kind, text, items, start, rows.
QVariantList blocksForView(const QString& text);

class FloatBoxTurnRows : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role { TurnRole = Qt::UserRole + 1 };
  using Thumbnail = std::function<QString(const QImage&)>;

  explicit FloatBoxTurnRows(Thumbnail thumbnail, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }

  // Brings the rows to `turns`: rows of turns that stayed are kept and
  // changed only where their turn changed; turns that went are removed and
  // new ones appended.
  void sync(const std::vector<FloatBoxTurn>& turns, const std::optional<QString>& answering, bool english);
  // One row's map, as the views see it (for the probe and the tests).
  QVariantMap row(int index) const { return rows_.at(static_cast<std::size_t>(index)).shown; }

 signals:
  void countChanged();

 private:
  struct Row {
    FloatBoxTurn turn;
    bool streaming = false;
    QVariantMap shown;
  };
  QVariantMap shownOf(const FloatBoxTurn& turn, bool streaming) const;

  Thumbnail thumbnail_;
  std::vector<Row> rows_;
  bool english_ = true;
};

}  // namespace zarp::native_island::floatbox
