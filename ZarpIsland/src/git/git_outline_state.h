// What the file outline keeps between refreshes: its tree, the folders and
// groups the user collapsed, the selection and the group that keyboard
// select-all works on. The tree is rebuilt only when the change lists, the
// tree mode or the repository differ, so a refresh that changes only the
// branch line keeps selection and place.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "git/git_outline.h"
#include "git/git_records.h"

namespace zarp::native_island {

class GitOutlineState {
 public:
  // Brings the rows up to the board's status; true when the rows changed.
  bool update(const std::optional<GitStatus>& status, bool tree, const std::optional<QString>& repo);

  const QList<GitOutlineRow>& rows() const { return rows_; }
  const QSet<QString>& selected() const { return selected_; }
  // true: the staged group, false: the changes group.
  bool focusedGroup() const { return focusedGroup_; }

  // A click on row `index`: a group header toggles and keeps the selection;
  // another row is selected (alone, added or removed with `toggleOne`, or
  // the range from the last click with `extend`), and a plain single click
  // on a folder also toggles it. True when the rows changed.
  bool click(int index, bool extend, bool toggleOne, int tapCount);
  // Expands or collapses a group or folder; true when the rows changed.
  bool toggle(int index);
  // The right-click rule: an unselected row other than a group is selected alone.
  void selectForMenu(int index);
  // The arrow keys: the next (`step` 1) or previous (-1) row that is not a
  // group header selected alone, or added to the range with `extend`; its
  // index, or -1 when there is none that way.
  int moveSelection(int step, bool extend);
  // Every file and folder row of the focused group, nothing of the other.
  void selectAllInFocusedGroup();
  // The changes an action on row `index` applies to.
  QList<GitFileChange> targets(int index) const { return gitOutlineTargets(rows_, index, selected_); }

 private:
  void flatten();

  QList<GitFileNode> roots_;
  QList<GitOutlineRow> rows_;
  QSet<QString> collapsed_;
  QSet<QString> selected_;
  QString anchor_;   // where a Shift range starts
  QString current_;  // the row the arrow keys move from
  bool focusedGroup_ = false;
  bool built_ = false;
  QList<GitFileChange> previousStaged_;
  QList<GitFileChange> previousChanges_;
  bool previousTree_ = false;
  std::optional<QString> previousRepo_;
};

}  // namespace zarp::native_island
