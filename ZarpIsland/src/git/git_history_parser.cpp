/*
 * Builds the git arguments for the history and the stash list and turns git's output into records.
 * The tips come first: parseHistoryTips reduces the ref listing to distinct object names, which
 * gitHistoryArguments adds to HEAD for the log that parseLog reads. Log and stash fields are split
 * at the unit separator, so the formats and the field indices here must change together. Lines
 * that lack the needed fields are dropped, not reported.
 */
#include <QSet>

#include "git/git_board.h"
#include "git/git_numbers.h"
#include "git/git_parsers.h"

namespace zarp::native_island {
namespace {

const QChar kUnitSeparator(0x1f);

// Whether every character is a hexadecimal digit, in either case.
bool isHex(const QString& text) {
  // An empty text passes, so a caller must check the length itself.
  for (QChar c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

QStringList gitHistoryTipArguments() {
  // Sorting by newest date before the count makes the limit drop the oldest refs.
  return {"for-each-ref",
          "--sort=-creatordate",
          "--count=" + QString::number(kHistoryTipLimit),
          "--format=%(objectname)",
          "refs/heads",
          "refs/remotes",
          "refs/tags"};
}

QStringList parseHistoryTips(const QString& out) {
  QStringList tips;
  QSet<QString> seen;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    // Several refs can name the same object; the first one keeps its place in the order.
    if (!isFullObjectName(line) || seen.contains(line)) continue;
    seen.insert(line);
    tips << line;
  }
  return tips;
}

QStringList gitHistoryArguments(const QStringList& tips) {
  // HEAD is named as well, so commits of a detached HEAD that no ref reaches are listed too.
  return QStringList{"log", "--date-order", "--decorate=full", "-n", "50", kGitLogFormat, "--end-of-options", "HEAD"} +
         tips;
}

QList<GitCommit> parseLog(const QString& out) {
  QList<GitCommit> commits;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(kUnitSeparator);
    // Six fields are needed: hash, parents, decorations, author, date and subject. A root commit's
    // parents field is empty and gives an empty list.
    if (fields.size() < 6 || fields[0].size() < 7) continue;
    GitDecorations decorations = parseDecorations(fields[2]);
    commits.append(GitCommit{
        .hash = fields[0],
        .parents = fields[1].split(' ', Qt::SkipEmptyParts),
        .refs = decorations.refs,
        .head = decorations.head,
        .author = fields[3],
        .date = git_numbers::epochSecondsOrZero(fields[4]),
        // A subject holding the separator itself survives whole.
        .subject = fields.mid(5).join(kUnitSeparator),
    });
  }
  return commits;
}

GitDecorations parseDecorations(const QString& text) {
  GitDecorations result;
  // Ref names cannot hold a space, so ", " only occurs between two names.
  for (const QString& piece : text.split(", ", Qt::SkipEmptyParts)) {
    if (piece == "HEAD") {
      result.refs.append({"HEAD", GitRef::Kind::head});
      result.head = true;
      continue;
    }
    if (piece.startsWith("HEAD -> ")) {
      // "HEAD -> refs/heads/main" becomes "main" with the kind head; a detached HEAD arrives as
      // plain "HEAD" above.
      result.refs.append({piece.mid(8).remove("refs/heads/"), GitRef::Kind::head});
      result.head = true;
      continue;
    }
    const QString name = piece.startsWith("tag: ") ? piece.mid(5) : piece;
    if (name.startsWith("refs/tags/")) {
      // The numbers cut off here and below are the lengths of the matched prefixes: 10, 13 and 11.
      result.refs.append({name.mid(10), GitRef::Kind::tag});
    } else if (name.startsWith("refs/remotes/")) {
      // A remote's default-branch pointer adds nothing.
      if (!name.endsWith("/HEAD")) result.refs.append({name.mid(13), GitRef::Kind::remote});
    } else if (name.startsWith("refs/heads/")) {
      result.refs.append({name.mid(11), GitRef::Kind::branch});
    } else if (!name.startsWith("refs/stash")) {
      result.refs.append({piece, GitRef::Kind::branch});
    }
  }
  return result;
}

QStringList gitStashListArguments() { return {"stash", "list", "--format=%gd%x1f%gs%x1f%ct%x1f%H"}; }

std::optional<GitStash> parseStash(const QString& line) {
  const QStringList fields = line.split(kUnitSeparator);
  if (fields.size() < 3 || fields[0].isEmpty()) return std::nullopt;
  GitStash stash;
  stash.ref = fields[0];
  stash.message = fields[1];
  stash.date = git_numbers::epochSecondsOrZero(fields[2]);
  // "WIP on main: 1a2b3c4 Fix" gives the branch "main" and the message "1a2b3c4 Fix". Without a ":
  // " the message stays whole and the branch unset.
  for (const char* prefix : {"WIP on ", "On "}) {
    if (!fields[1].startsWith(QLatin1String(prefix))) continue;
    const QString rest = fields[1].mid(QLatin1String(prefix).size());
    const qsizetype colon = rest.indexOf(": ");
    if (colon >= 0) {
      stash.branch = rest.left(colon);
      stash.message = rest.mid(colon + 2);
    }
    break;
  }
  if (fields.size() > 3) stash.hash = fields[3];
  return stash;
}

QList<GitStash> parseStashList(const QString& out) {
  QList<GitStash> stashes;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    if (auto stash = parseStash(line)) stashes.append(*stash);
  }
  return stashes;
}

std::optional<QString> parseCommitHash(const QString& out) {
  const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
  if (lines.isEmpty() || !lines[0].startsWith('[')) return std::nullopt;
  const qsizetype close = lines[0].indexOf(']');
  if (close < 0) return std::nullopt;
  // "[main 1a2b3c4] Fix" yields "main" and "1a2b3c4"; the hash is the last word, also after
  // "(root-commit)" or "detached HEAD".
  const QStringList pieces = lines[0].mid(1, close - 1).split(' ', Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return std::nullopt;
  const QString& hash = pieces.last();
  if (hash.size() < 7 || !isHex(hash)) return std::nullopt;
  return hash;
}

}  // namespace zarp::native_island
