// The file outline: the staged and unstaged changes as two groups of rows,
// a flat list or a folder tree, flattened into the rows the view draws, and
// which changes an action on a row applies to. Pure functions of the status.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "git/git_records.h"

namespace zarp::native_island {

// One node: a group header ("i:" / "w:"), a folder ("w:folder:src/app") or
// a file (its change's id). A compacted folder keeps its topmost key.
struct GitFileNode {
  QString key;
  QString title;
  bool staged = false;
  bool group = false;
  std::optional<GitFileChange> file;
  QList<GitFileNode> children;

  // Every change below this node, in display order.
  QList<GitFileChange> files() const;
};

// Names as a file manager orders them: case-insensitive, digit runs by value.
int gitCompareNames(const QString& a, const QString& b);

// One group; in tree mode the folders are made, compacted (a folder whose
// only child is a folder takes it into its title) and sorted, folders first.
GitFileNode makeGitGroup(const QList<GitFileChange>& changes, bool staged, bool tree);

// A visible row of the outline.
struct GitOutlineRow {
  QString key;
  QString title;
  QString folder;  // a file's folder, shown in list mode only
  bool staged = false;
  bool group = false;
  bool expanded = false;  // for groups and folders
  int depth = 0;          // folder guide lines: the level in tree mode, 0 in a list
  std::optional<GitFileChange> file;
  QList<GitFileChange> files;
  bool operator==(const GitOutlineRow&) const = default;
};

// The rows on show: a collapsed group or folder hides everything below it.
QList<GitOutlineRow> flattenGitOutline(const QList<GitFileNode>& roots, const QSet<QString>& collapsed, bool tree);

// The changes an action on `clicked` applies to: its own files, unless it is
// one of the selected rows; then the files of every selected row of its
// group, in row order, each change once. Groups act on their own files.
QList<GitFileChange> gitOutlineTargets(const QList<GitOutlineRow>& rows, int clicked, const QSet<QString>& selected);

// Which group rows stay pinned above the list: group i (top edge tops[i],
// height heights[i], in content coordinates) pins when its top lies more
// than half a point above the visible top plus the rows pinned before it.
QList<int> gitPinnedGroups(const QList<double>& tops, const QList<double>& heights, double visibleTop);

// Where a list scrolled to `visibleTop` must scroll so that the row at
// `rowTop` shows whole, below the `pinnedHeight` of pinned headers; a group
// row (`group`) is only kept inside the view.
double gitRevealOffset(double rowTop, double rowHeight, bool group, double visibleTop, double visibleHeight,
                       double pinnedHeight);

}  // namespace zarp::native_island
