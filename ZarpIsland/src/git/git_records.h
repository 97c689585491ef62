// What the git board reads out of git: the status with its two lists of
// changes, history entries with the names pointing at them, stashes, and the
// lanes of the history graph. Plain values, compared whole, so that a
// refresh publishes only what changed.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zarp::native_island {

struct GitFileChange {
  QString path;                   // relative to the root; a rename's new path
  std::optional<QString> origin;  // a rename's or copy's old path
  QString code;                   // git's letter for the side, "U" untracked, "!" conflicted
  bool staged = false;

  // "i:" + path for a staged entry, "w:" + path otherwise: one file may
  // stand in both lists.
  QString id() const { return (staged ? "i:" : "w:") + path; }
  bool operator==(const GitFileChange&) const = default;
};

struct GitStatus {
  QString branch;  // "HEAD" when detached
  std::optional<QString> upstream;
  int ahead = 0;
  int behind = 0;
  bool unborn = false;
  bool detached = false;
  QList<GitFileChange> staged;
  QList<GitFileChange> changes;  // working tree, untracked and conflicted

  // Distinct paths over both lists: a file staged and changed again counts once.
  int changedPathCount() const;
  bool operator==(const GitStatus&) const = default;
};

struct GitRef {
  enum class Kind { head, branch, remote, tag };
  QString name;  // without its namespace: main, origin/main, 2.1
  Kind kind = Kind::branch;
  bool operator==(const GitRef&) const = default;
};

struct GitCommit {
  QString hash;
  QList<QString> parents;  // first parent first; empty for a root commit
  QList<GitRef> refs;
  bool head = false;
  QString author;
  QDateTime date;  // committer time, UTC
  QString subject;
  bool operator==(const GitCommit&) const = default;
};

struct GitStash {
  QString ref;  // stash@{0}
  QString branch;
  QString message;
  QDateTime date;
  QString hash;

  QString id() const { return hash.isEmpty() ? ref : ref + ':' + hash; }
  bool operator==(const GitStash&) const = default;
};

// One line segment inside a history row, between two lanes.
struct GitGraphEdge {
  int from = 0;
  int to = 0;
  bool operator==(const GitGraphEdge&) const = default;
};

// The graph beside one commit: its dot's lane, the segments above and
// below the dot, and how many lanes the row needs.
struct GitGraphRow {
  int column = 0;
  QList<GitGraphEdge> top;
  QList<GitGraphEdge> bottom;
  int lanes = 1;
  bool operator==(const GitGraphRow&) const = default;
};

}  // namespace zarp::native_island
