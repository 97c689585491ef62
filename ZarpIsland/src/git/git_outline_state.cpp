/*
 * Keeps the outline's rows together with what the user has collapsed and selected. update rebuilds
 * the tree in roots_, and flatten derives rows_ from it and trims the selection; toggle needs only
 * flatten, as the tree itself is unchanged. Selection, anchor and current row are stored as keys,
 * so they survive a rebuild, while a row index holds only until the rows change.
 */
#include "git/git_outline_state.h"

namespace zarp::native_island {

bool GitOutlineState::update(const std::optional<GitStatus>& status, bool tree, const std::optional<QString>& repo) {
  // No status counts as an empty one, which still gives two group rows.
  const GitStatus shown = status.value_or(GitStatus{});
  if (built_ && previousStaged_ == shown.staged && previousChanges_ == shown.changes && previousTree_ == tree &&
      previousRepo_ == repo)
    return false;
  // Keys are made from paths inside a repository, so "w:folder:src" could otherwise carry its
  // state over to another one.
  if (built_ && previousRepo_ != repo) {
    collapsed_.clear();
    selected_.clear();
    anchor_.clear();
    current_.clear();
    focusedGroup_ = false;
  }
  built_ = true;
  previousStaged_ = shown.staged;
  previousChanges_ = shown.changes;
  previousTree_ = tree;
  previousRepo_ = repo;
  roots_ = {makeGitGroup(shown.staged, true, tree), makeGitGroup(shown.changes, false, tree)};
  flatten();
  return true;
}

void GitOutlineState::flatten() {
  rows_ = flattenGitOutline(roots_, collapsed_, previousTree_);
  // Rows that are gone or hidden inside a collapsed folder are not selected.
  QSet<QString> shown;
  for (const GitOutlineRow& row : rows_) shown.insert(row.key);
  // This only removes keys: expanding a folder again does not bring back the selection it hid.
  selected_.intersect(shown);
}

bool GitOutlineState::toggle(int index) {
  if (index < 0 || index >= rows_.size() || rows_[index].file) return false;
  // This reference points into rows_, which flatten replaces, so it must not be used after that
  // call.
  const QString& key = rows_[index].key;
  if (rows_[index].expanded) collapsed_.insert(key);
  else collapsed_.remove(key);
  flatten();
  return true;
}

bool GitOutlineState::click(int index, bool extend, bool toggleOne, int tapCount) {
  if (index < 0 || index >= rows_.size()) return false;
  const GitOutlineRow row = rows_[index];
  focusedGroup_ = row.staged;
  if (row.group) return toggle(index);
  int anchorRow = -1;
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_[i].key == anchor_) anchorRow = i;
  }
  // The anchor stays put while extending: from row 2, extending to 5 and then to 3 leaves 2 and 3
  // selected. If the anchor's row is no longer shown, the click is handled as one without a range.
  if (extend && anchorRow >= 0) {
    selected_.clear();
    for (int i = std::min(anchorRow, index); i <= std::max(anchorRow, index); ++i) {
      if (!rows_[i].group) selected_.insert(rows_[i].key);
    }
  } else if (toggleOne) {
    if (selected_.contains(row.key)) selected_.remove(row.key);
    else selected_.insert(row.key);
    anchor_ = row.key;
  } else {
    selected_ = {row.key};
    anchor_ = row.key;
  }
  current_ = row.key;
  // A tap count of 2 does not toggle, so a double click does not fold the folder straight back.
  if (!row.file && !extend && !toggleOne && tapCount == 1) return toggle(index);
  return false;
}

void GitOutlineState::selectForMenu(int index) {
  if (index < 0 || index >= rows_.size()) return;
  focusedGroup_ = rows_[index].staged;
  if (!rows_[index].group && !selected_.contains(rows_[index].key)) {
    selected_ = {rows_[index].key};
    anchor_ = rows_[index].key;
  }
  current_ = rows_[index].key;
}

int GitOutlineState::moveSelection(int step, bool extend) {
  int from = -1;
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_[i].key == current_) from = i;
  }
  // With no current row on show, a step down starts at the first row and a step up at the last.
  if (from < 0) from = step > 0 ? -1 : static_cast<int>(rows_.size());
  int to = from + step;
  while (to >= 0 && to < rows_.size() && rows_[to].group) to += step;
  if (to < 0 || to >= rows_.size()) return -1;
  const QString anchor = anchor_;
  if (extend && !anchor.isEmpty()) {
    click(to, true, false, 1);
    anchor_ = anchor;
  } else {
    click(to, false, false, 2);  // selects without folding a folder
  }
  current_ = rows_[to].key;
  return to;
}

void GitOutlineState::selectAllInFocusedGroup() {
  selected_.clear();
  for (const GitOutlineRow& row : rows_) {
    if (!row.group && row.staged == focusedGroup_) selected_.insert(row.key);
  }
}

}  // namespace zarp::native_island
