// What every stash, branch and patch operation checks before it writes.
#include <QFileInfo>

#include "git/git_board.h"
#include "git/git_localized.h"
#include "git/git_parsers.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

// An empty result means the operation may go ahead. Otherwise the output is either the failed git
// run itself or a refusal, which the caller can hand on as its own result.
std::optional<GitOutput> IslandGitBoard::operationBlocker(const QString& repository, bool requireClean) {
  for (const char* marker :
       {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "rebase-merge", "rebase-apply", "sequencer"}) {
    GitOutput where = runGit({"rev-parse", "--git-path", marker}, repository, true);
    if (!where.ok()) return where;
    // Git may answer relative to the repository: ".git/MERGE_HEAD" in "/work/app" becomes
    // "/work/app/.git/MERGE_HEAD". An absolute answer is used as it is.
    QString path = where.out.trimmed();
    // A linked worktree's git folder lies elsewhere: git names the place.
    if (!path.startsWith('/')) path = repository + "/" + path;
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return refused(git_texts::kOperationInProgress);
  }
  GitOutput status = runGit(gitStatusArguments(), repository, true);
  if (!status.ok()) return status;
  const GitStatus parsed = parseStatus(status.out);
  for (const GitFileChange& change : parsed.changes) {
    if (change.code == "!") return refused(git_texts::kResolveConflicts);
  }
  if (requireClean && parsed.changedPathCount() > 0) return refused(git_texts::kCleanBeforeSwitch);
  return std::nullopt;
}

// Refuses when no repository is given, another is current or an operation is running. It leaves
// the note itself, so callers can simply return.
bool IslandGitBoard::isStillCurrent(const std::optional<QString>& repo) {
  if (repo && currentRepo() == repo && !working_) return true;
  setNote(QString::fromStdString(localized(git_texts::kProjectChanged)));
  return false;
}

// For callbacks that may outlive the board: a null pointer is skipped silently, a changed
// repository leaves the note.
void IslandGitBoard::runIfStillCurrent(const QPointer<IslandGitBoard>& board, const QString& repo,
                                       const std::function<void()>& action) {
  if (board && board->isStillCurrent(repo)) action();
}

// Accepts the full lengths of SHA-1 (40) and SHA-256 (64) names in either letter case. A shortened
// name such as "1a2b3c4" is refused.
bool isFullObjectName(const QString& text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (QChar c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace zarp::native_island
