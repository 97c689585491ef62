/*
 * Shortens names and authors for a history row, picks its labels and composes its tooltip.
 */
#include "git/git_history_row.h"

#include <QStringList>

#include "shared/ages.h"

namespace zarp::native_island {

QString gitShortenMiddle(const QString& text, int limit, int head, int tail) {
  if (text.size() <= limit) return text;
  // With the limits used below the result is exactly as long as the limit: 7 + 1 + 8 = 16 and 5 +
  // 1 + 6 = 12.
  return text.left(head) + QString::fromUtf8("…") + text.right(tail);
}

QString gitRefLabelText(const QString& name) { return gitShortenMiddle(name, 16, 7, 8); }

QString gitAuthorText(const QString& author) { return gitShortenMiddle(author, 12, 5, 6); }

// A commit with fewer than two names gives what it has.
QList<GitRef> gitRowLabels(const GitCommit& commit) { return commit.refs.mid(0, 2); }

QString gitCommitTip(const GitCommit& commit) {
  QString tip = commit.hash.left(7) + "  " + commit.subject + "\n" + commit.author + " · " + dayKey(commit.date);
  if (commit.refs.isEmpty()) return tip;
  QStringList names;
  for (const GitRef& ref : commit.refs) names.append(ref.name);
  return tip + "\n" + names.join(", ");
}

}  // namespace zarp::native_island
