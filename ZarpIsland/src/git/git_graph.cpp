#include "git/git_parsers.h"

namespace zarp::native_island {

// One pass, newest first. Each lane's slot holds the hash of the commit it
// waits for, or nothing when free; a commit ends every lane waiting for it,
// continues in its column towards its first parent and opens or joins a
// lane for each further parent.
QList<GitGraphRow> buildGraphRows(const QList<QPair<QString, QStringList>>& commits) {
  using Slots = QList<std::optional<QString>>;
  QList<GitGraphRow> rows;
  rows.reserve(commits.size());
  Slots lanes;
  for (const auto& [hash, parents] : commits) {
    const qsizetype earlier = lanes.size();
    qsizetype column = -1;
    for (qsizetype i = 0; i < lanes.size() && column < 0; ++i) {
      if (lanes[i] == hash) column = i;
    }
    for (qsizetype i = 0; i < lanes.size() && column < 0; ++i) {
      if (!lanes[i]) column = i;
    }
    if (column < 0) {
      lanes.append(std::nullopt);
      column = lanes.size() - 1;
    }
    GitGraphRow row;
    row.column = static_cast<int>(column);
    for (qsizetype j = 0; j < earlier; ++j) {
      if (!lanes[j]) continue;
      row.top.append({static_cast<int>(j), static_cast<int>(*lanes[j] == hash ? column : j)});
    }
    Slots next = lanes;
    for (auto& lane : next) {
      if (lane == hash) lane.reset();
    }
    for (qsizetype k = 0; k < next.size(); ++k) {
      if (next[k]) row.bottom.append({static_cast<int>(k), static_cast<int>(k)});
    }
    for (qsizetype p = 0; p < parents.size(); ++p) {
      if (p == 0) {
        next[column] = parents[0];
        row.bottom.append({row.column, row.column});
        continue;
      }
      qsizetype target = next.indexOf(std::optional<QString>(parents[p]));
      if (target < 0) target = next.indexOf(std::nullopt);
      if (target < 0) {
        next.append(std::nullopt);
        target = next.size() - 1;
      }
      next[target] = parents[p];
      row.bottom.append({row.column, static_cast<int>(target)});
    }
    while (!next.isEmpty() && !next.last()) next.removeLast();
    row.lanes = static_cast<int>(std::max({earlier, next.size(), column + 1}));
    rows.append(row);
    lanes = std::move(next);
  }
  return rows;
}

}  // namespace zarp::native_island
