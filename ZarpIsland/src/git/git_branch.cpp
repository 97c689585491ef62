/*
 * Turns a hash or a branch name into git's switch and branch commands. Arguments are checked
 * first, then operationBlocker is asked wherever HEAD would move, and only then does runGitWrite
 * run; the first refusal or failed check is returned as the result.
 */
#include "git/git_branch.h"

#include "git/git_board.h"
#include "git/git_localized.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

constexpr double kSwitchTimeout = 60;

}  // namespace

GitOutput checkoutCommitWork(const QString& hash, const QString& repository) {
  if (!isFullObjectName(hash)) return refused(git_texts::kInvalidCommit);
  if (auto blocked = IslandGitBoard::operationBlocker(repository, true)) return *blocked;
  return IslandGitBoard::runGitWrite({"switch", "--detach", hash}, repository, kSwitchTimeout);
}

GitOutput createBranchWork(const QString& name, const QString& hash, bool checkout, const QString& repository) {
  // A leading dash would read as an option, and a null character would cut the argument short.
  if (!isFullObjectName(hash) || name.isEmpty() || name.startsWith('-') || name.contains(QChar(0)))
    return refused(git_texts::kInvalidBranch);
  GitOutput format = runGit({"check-ref-format", "--branch", name}, repository, true);
  if (!format.ok()) return format;
  // HEAD and the files stay put here, so the blocker is not asked.
  if (!checkout) return IslandGitBoard::runGitWrite({"branch", "--", name, hash}, repository, kSwitchTimeout);
  if (auto blocked = IslandGitBoard::operationBlocker(repository, true)) return *blocked;
  return IslandGitBoard::runGitWrite({"switch", "-c", name, hash}, repository, kSwitchTimeout);
}

GitOutput switchBranchWork(const QString& repository, const QString& name) {
  if (name.startsWith('-')) return refused(git_texts::kBranchChanged);
  // The full ref name keeps a tag or remote branch from passing as a local one.
  if (!runGit({"show-ref", "--verify", "--quiet", "refs/heads/" + name}, repository, true).ok())
    return refused(git_texts::kBranchChanged);
  if (auto blocked = IslandGitBoard::operationBlocker(repository, true)) return *blocked;
  return IslandGitBoard::runGitWrite({"switch", "--", name}, repository, kSwitchTimeout);
}

}  // namespace zarp::native_island
