#include <QSet>

#include "git/git_numbers.h"
#include "git/git_parsers.h"

namespace zarp::native_island {

int GitStatus::changedPathCount() const {
  QSet<QString> paths;
  for (const GitFileChange& change : staged) paths.insert(change.path);
  for (const GitFileChange& change : changes) paths.insert(change.path);
  return static_cast<int>(paths.size());
}

// Submodules are compared by their checked-out commit only: looking inside
// one runs git there, with the submodule's own configuration and its
// content filters, which the board's overrides do not reach.
QStringList gitStatusArguments() {
  return {"status", "--porcelain=v1", "-z", "--branch", "--untracked-files=all", "--ignore-submodules=dirty"};
}

void parseStatusHeader(const QString& header, GitStatus& status) {
  for (const char* prefix : {"No commits yet on ", "Initial commit on "}) {
    if (header.startsWith(QLatin1String(prefix))) {
      status.unborn = true;
      status.branch = header.mid(QLatin1String(prefix).size());
      return;
    }
  }
  if (header.startsWith("HEAD (no branch)")) {
    status.detached = true;
    status.branch = "HEAD";
    return;
  }
  QString text = header;
  const qsizetype bracket = text.lastIndexOf(" [");
  if (text.endsWith(']') && bracket >= 0) {
    const QString inside = text.mid(bracket + 2, text.size() - bracket - 3);
    for (const QString& piece : inside.split(", ")) {
      if (piece.startsWith("ahead ")) status.ahead = git_numbers::integerOrZero(piece.mid(6));
      if (piece.startsWith("behind ")) status.behind = git_numbers::integerOrZero(piece.mid(7));
    }
    text.truncate(bracket);
  }
  const QStringList pieces = text.split("...");
  status.branch = pieces.value(0);
  if (pieces.size() > 1) status.upstream = pieces[1];
}

GitStatus parseStatus(const QString& out) {
  GitStatus status;
  const QStringList records = out.split(QChar(0));
  for (qsizetype i = 0; i < records.size(); ++i) {
    const QString& record = records[i];
    if (record.startsWith("## ")) {
      parseStatusHeader(record.mid(3), status);
      continue;
    }
    if (record.size() < 4 || record[2] != ' ') continue;
    const QChar x = record[0], y = record[1];
    const QString path = record.mid(3);
    std::optional<QString> origin;
    // A rename or copy names its old path in the next record, which is
    // used up even when the entry itself is dropped.
    if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
      if (i + 1 < records.size()) origin = records[++i];
    }
    if (x == '!') continue;
    if (x == '?') {
      status.changes.append({path, std::nullopt, "U", false});
      continue;
    }
    static const QSet<QString> conflicts{"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
    if (conflicts.contains(QString(x) + y)) {
      status.changes.append({path, std::nullopt, "!", false});
      continue;
    }
    if (x != ' ') status.staged.append({path, origin, QString(x), true});
    if (y != ' ') status.changes.append({path, x == ' ' ? origin : std::nullopt, QString(y), false});
  }
  return status;
}

}  // namespace zarp::native_island
