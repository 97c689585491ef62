/*
 * Commits the changes of a repository and gathers the context a commit message is written from. A
 * commit takes the index as it stands or, when everything is to be staged, first reads the status
 * again and goes on only if it still matches the reviewed one. For a message, commitDiffText
 * builds the diff with untracked files up to the cap, and buildCommitContext packs it into JSON
 * with the branch, the recent subjects and the files its caller passes. Lengths are counted in
 * graphemes, so a cut does not split a visible character.
 */
#include "git/git_commit.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextBoundaryFinder>

#include "git/git_localized.h"
#include "git/git_parsers.h"
#include "git/git_paths.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

qsizetype graphemeCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

QString graphemePrefix(const QString& text, qsizetype count) {
  if (count <= 0) return QString();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype seen = 0;
  // Running out of boundaries before `count` leaves `seen` short, and the text is returned whole;
  // `position` is then -1 and must not be used for the cut.
  qsizetype position = 0;
  while (seen < count && (position = finder.toNextBoundary()) > 0) ++seen;
  return seen < count ? text : text.left(position);
}

GitOutput commitWork(const QString& repository, bool stageAll, const GitStatus& reviewed, const QString& message) {
  if (stageAll) return stageAllAndCommit(reviewed, message, repository);
  return runGit({"commit", "-m", message}, repository, false, {}, kGitCommitTimeout);
}

GitOutput stageAllAndCommit(const GitStatus& reviewed, const QString& message, const QString& repository) {
  GitOutput status = runGit(gitStatusArguments(), repository, true);
  if (!status.ok()) return status;
  const GitStatus now = parseStatus(status.out);
  // An index that already holds something counts as changed too, and so does a status with nothing
  // left to commit.
  bool unchanged = now.branch == reviewed.branch && now.detached == reviewed.detached &&
                   now.unborn == reviewed.unborn && now.staged.isEmpty() && now.changes == reviewed.changes &&
                   !now.changes.isEmpty();
  // One conflicted file refuses the commit: "add -A" would mark it as resolved.
  for (const GitFileChange& change : now.changes) unchanged = unchanged && change.code != "!";
  if (!unchanged) return GitOutput::refusal(text(git_texts::kChangesMoved));
  // From here on the index is altered: if the commit itself fails, everything stays staged.
  GitOutput added = runGit({"add", "-A"}, repository, false, {}, kGitDefaultTimeout);
  if (!added.ok()) return added;
  return runGit({"commit", "-m", message}, repository, false, {}, kGitCommitTimeout);
}

QList<GitFileChange> describedFiles(const GitStatus& status, bool allChanges) {
  if (!allChanges) return status.staged;
  QList<GitFileChange> files;
  QSet<QString> seen;
  // The staged list goes first, so a path in both lists is described once, with its staged code.
  for (const QList<GitFileChange>* list : {&status.staged, &status.changes}) {
    for (const GitFileChange& change : *list) {
      if (seen.contains(change.path)) continue;
      seen.insert(change.path);
      files.append(change);
    }
  }
  return files;
}

CommitDiff commitDiffText(const GitStatus& status, bool allChanges, const QString& repository) {
  // As a preview's diff: no textconv driver, no look into submodules.
  QStringList arguments{"diff", "--no-color", "--no-ext-diff", "--no-textconv", "--ignore-submodules=dirty", "-M"};
  // Against HEAD the diff holds staged and unstaged edits together; a repository without commits
  // has no HEAD to compare with, so the index is used.
  arguments << (allChanges && !status.unborn ? "HEAD" : "--cached");
  CommitDiff diff{runGit(arguments, repository, true).out, false};
  qsizetype length = graphemeCount(diff.text);
  if (length > kCommitDiffCap) return CommitDiff{graphemePrefix(diff.text, kCommitDiffCap), true};
  if (allChanges) {
    for (const GitFileChange& change : status.changes) {
      if (change.code != "U") continue;
      if (length >= kCommitDiffCap) {
        diff.truncated = true;
        break;
      }
      std::optional<QString> path = repositoryFilePath(repository, change.path);
      if (!path) {
        diff.truncated = true;
        break;
      }
      const QString header = "\n\n--- Untracked: " + change.path + " ---\n";
      // With 15900 characters used and a header of 30, 70 are left: at most 281 bytes are read,
      // and the 281st only tells that the file goes on.
      const qsizetype room = kCommitDiffCap - length - graphemeCount(header);
      if (room < 1) {
        diff.truncated = true;
        break;
      }
      QString addition;
      // Opening a link would read the file it points to, so a fixed text stands in for it.
      if (QFileInfo(*path).isSymLink()) {
        addition = header + text(git_texts::kSymbolicLinkNotRead);
      } else {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // Never the whole of a large file: four bytes per character left.
        const QByteArray bytes = file.read(4 * room + 1);
        if (dataContainsByte(0, bytes)) {
          addition = header + text(git_texts::kBinaryFile);
        } else {
          const QString content = QString::fromUtf8(bytes);
          addition = header + graphemePrefix(content, room);
          if (graphemeCount(content) > room || bytes.size() > 4 * room) diff.truncated = true;
        }
      }
      diff.text += addition;
      length += graphemeCount(addition);
    }
  }
  // The texts for links and binary files are added without being measured against `room`, so the
  // total can still pass the cap here.
  if (length > kCommitDiffCap) {
    diff.text = graphemePrefix(diff.text, kCommitDiffCap);
    diff.truncated = true;
  }
  return diff;
}

Json buildCommitContext(const GitStatus& status, bool allChanges, const QString& repository,
                        const QList<GitFileChange>& files) {
  const CommitDiff diff = commitDiffText(status, allChanges, repository);
  Json recent = Json::array();
  // Without commits there is no log to read, and "recent" stays an empty array.
  if (!status.unborn) {
    GitOutput log = runGit({"log", "-n", "10", "--format=%s"}, repository, true, {}, kGitQuickTimeout);
    for (const QString& line : log.out.split('\n', Qt::SkipEmptyParts)) recent.push_back(line.toStdString());
  }
  Json described = Json::array();
  for (const GitFileChange& file : files) described.push_back((file.code + ' ' + file.path).toStdString());
  Json git = Json::object();
  git["branch"] = status.branch.toStdString();
  git["recent"] = recent;
  git["files"] = described;
  git["diff"] = diff.text.toStdString();
  git["truncated"] = diff.truncated;
  Json context = Json::object();
  context["mode"] = allChanges ? "all" : "staged";
  context["git"] = git;
  return context;
}

}  // namespace zarp::native_island
