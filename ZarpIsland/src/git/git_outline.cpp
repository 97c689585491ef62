/*
 * Turns a list of changes into a tree, the tree into rows, and a row into the changes an action
 * covers. makeGitGroup sorts the changes by path, hangs them below a group node and, in tree mode,
 * merges and sorts the folders. flattenGitOutline then walks the finished groups and leaves out
 * what lies below a collapsed key. gitOutlineTargets works on those rows alone, since each row
 * carries its own files. The last two functions are plain scroll arithmetic in content
 * coordinates.
 */
#include "git/git_outline.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

const QCollator& collator() {
  // Built on first use and then kept, so a later change of the default locale does not alter the
  // order.
  static const QCollator instance = [] {
    // The "C" locale's collation knows no digit runs: fall back to English.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator made(locale);
    made.setNumericMode(true);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return instance;
}

QString lastComponent(const QString& path) { return path.section('/', -1); }

QString folderOf(const QString& path) {
  const int slash = path.lastIndexOf('/');
  return slash < 0 ? QString() : path.left(slash);
}

void compactAndSort(GitFileNode& node) {
  for (GitFileNode& child : node.children) {
    if (child.file) continue;
    // Merging runs before the recursion and the sort, so folders are ordered by their merged
    // titles. With src holding only app, and app holding two files, the node is titled "src/app"
    // and keeps the key of src. A folder whose single child is a file stays as it is.
    while (child.children.size() == 1 && !child.children.front().file) {
      // The child is taken out as a value first, because its own list then replaces the list it
      // was in.
      GitFileNode only = child.children.takeFirst();
      child.title += "/" + only.title;
      child.children = std::move(only.children);
    }
    compactAndSort(child);
  }
  // Titles that compare equal, such as "A.txt" and "a.txt", keep the order they had before the
  // sort.
  std::stable_sort(node.children.begin(), node.children.end(), [](const GitFileNode& a, const GitFileNode& b) {
    if (a.file.has_value() != b.file.has_value()) return !a.file.has_value();
    return gitCompareNames(a.title, b.title) < 0;
  });
}

void flatten(const GitFileNode& node, int level, const QSet<QString>& collapsed, bool tree,
             QList<GitOutlineRow>& rows) {
  const bool expandable = !node.file;
  const bool expanded = expandable && !collapsed.contains(node.key);
  // The files come from the node and not from the visible rows, so a collapsed folder still stands
  // for every change inside it.
  rows.append(GitOutlineRow{node.key, node.title, !tree && node.file ? folderOf(node.file->path) : QString(),
                            node.staged, node.group, expanded, tree ? std::max(level, 0) : 0, node.file, node.files()});
  if (!expanded) return;
  for (const GitFileNode& child : node.children) flatten(child, level + 1, collapsed, tree, rows);
}

}  // namespace

QList<GitFileChange> GitFileNode::files() const {
  if (file) return {*file};
  QList<GitFileChange> all;
  for (const GitFileNode& child : children) all.append(child.files());
  return all;
}

int gitCompareNames(const QString& a, const QString& b) { return collator().compare(a, b); }

GitFileNode makeGitGroup(const QList<GitFileChange>& changes, bool staged, bool tree) {
  // The key prefix keeps the same folder apart in the two groups, so collapsing it in one leaves
  // the other open.
  GitFileNode group{staged ? "i:" : "w:",
                    QString::fromStdString(localized(staged ? git_texts::kStagedGroup : git_texts::kChangesGroup)),
                    staged,
                    true,
                    std::nullopt,
                    {}};
  // Each path's sort key once, not a collation per comparison.
  QList<std::pair<QCollatorSortKey, const GitFileChange*>> keyed;
  // The entries point into the caller's list, which stays unchanged while they are in use.
  keyed.reserve(changes.size());
  for (const GitFileChange& change : changes) keyed.append({collator().sortKey(change.path), &change});
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
  for (const auto& entry : keyed) {
    const GitFileChange& change = *entry.second;
    GitFileNode* parent = &group;
    if (tree) {
      QString folderPath;
      for (const QString& piece : folderOf(change.path).split('/', Qt::SkipEmptyParts)) {
        folderPath = folderPath.isEmpty() ? piece : folderPath + "/" + piece;
        // The key holds the whole path so far, so src/test and lib/test remain two folders.
        const QString key = group.key + "folder:" + folderPath;
        auto found = std::find_if(parent->children.begin(), parent->children.end(),
                                  [&](const GitFileNode& child) { return child.key == key; });
        if (found == parent->children.end()) {
          parent->children.append(GitFileNode{key, piece, staged, false, std::nullopt, {}});
          // Appending can move the nodes of that list, so the pointer is taken afterwards. Each
          // change starts again from the group, and no pointer from an earlier walk is reused.
          parent = &parent->children.back();
        } else {
          parent = &*found;
        }
      }
    }
    parent->children.append(GitFileNode{change.id(), lastComponent(change.path), staged, false, change, {}});
  }
  // List mode skips this and keeps the order of the full paths, although the titles show only the
  // last component.
  if (tree) compactAndSort(group);
  return group;
}

QList<GitOutlineRow> flattenGitOutline(const QList<GitFileNode>& roots, const QSet<QString>& collapsed, bool tree) {
  QList<GitOutlineRow> rows;
  // Groups sit at level 0, their children at 1: the guide lines start there.
  for (const GitFileNode& root : roots) flatten(root, 0, collapsed, tree, rows);
  return rows;
}

QList<GitFileChange> gitOutlineTargets(const QList<GitOutlineRow>& rows, int clicked, const QSet<QString>& selected) {
  if (clicked < 0 || clicked >= rows.size()) return {};
  const GitOutlineRow& row = rows[clicked];
  if (row.group || !selected.contains(row.key)) return row.files;
  QList<GitFileChange> targets;
  // A selected folder and a selected file inside it both bring the same change, which must count
  // once.
  QSet<QString> seen;
  for (const GitOutlineRow& other : rows) {
    if (other.group || other.staged != row.staged || !selected.contains(other.key)) continue;
    for (const GitFileChange& change : other.files) {
      if (seen.contains(change.id())) continue;
      seen.insert(change.id());
      targets.append(change);
    }
  }
  return targets;
}

QList<int> gitPinnedGroups(const QList<double>& tops, const QList<double>& heights, double visibleTop) {
  QList<int> pinned;
  double height = 0;
  for (int i = 0; i < tops.size() && i < heights.size(); ++i) {
    // With tops 0 and 100, heights of 24 and a visible top of 80, the first pins as 0 < 79.5. The
    // second then pins too, as 100 < 80 + 24 - 0.5.
    if (tops[i] < visibleTop + height - 0.5) {
      pinned.append(i);
      height += heights[i];
    }
  }
  return pinned;
}

double gitRevealOffset(double rowTop, double rowHeight, bool group, double visibleTop, double visibleHeight,
                       double pinnedHeight) {
  const double above = group ? 0 : pinnedHeight;
  // With 24 points pinned and a visible top of 50, a row at 60 is hidden below the headers, so the
  // list scrolls to 36.
  if (rowTop < visibleTop + above) return std::max(0.0, rowTop - above);
  if (rowTop + rowHeight > visibleTop + visibleHeight) return rowTop + rowHeight - visibleHeight;
  return visibleTop;
}

}  // namespace zarp::native_island
