/*
 * Runs the stash operations of the board as sequences of git commands. stashActionWork first makes
 * sure the chosen entry still stands where it was listed, then drops, renames, applies or pops it.
 * This matters because git drops an entry by its place in the list, and another git process can
 * shift the places at any moment. So the list is read again before a drop, and a mismatch ends in
 * a refusal.
 */
#include "git/git_stash.h"

#include <QUuid>

#include "git/git_board.h"
#include "git/git_localized.h"
#include "git/git_parsers.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

QList<GitStash> readStashes(const QString& repository) {
  return parseStashList(runGit(gitStashListArguments(), repository, true).out);
}

// The ref is left out because storing a new entry on top moves the others: stash@{0} becomes
// stash@{1}.
bool sameEntry(const GitStash& a, const GitStash& b) {
  return a.hash == b.hash && a.message == b.message && a.branch == b.branch;
}

GitOutput drop(const QString& ref, const QString& repository) {
  return runGit({"stash", "drop", ref}, repository, false, {}, kGitDefaultTimeout);
}

// A commit cannot be edited, so the same tree and parents go into a new commit with the new
// message. It is stored before the old entry is dropped, so a failure in between leaves the old
// entry listed.
GitOutput rename(const GitStash& stash, const QString& text, const QString& repository,
                 const std::function<void()>& beforeStore) {
  const QString message = text.trimmed();
  if (message.isEmpty() || message.contains(QChar(0)) || message.contains('\n') || message.contains('\r')) {
    return refused(git_texts::kSingleLineMessage);
  }
  if (message == stash.message) return GitOutput{0, "unchanged", {}, std::nullopt};
  const QList<GitStash> earlier = readStashes(repository);
  GitOutput shown =
      runGit({"show", "-s", "--format=%T%x00%P%x00%an%x00%ae%x00%aI", stash.hash, "--"}, repository, true);
  if (!shown.ok()) return shown;
  QString out = shown.out;
  while (out.endsWith('\n') || out.endsWith('\r')) out.chop(1);
  while (out.startsWith('\n') || out.startsWith('\r')) out.remove(0, 1);
  const QStringList fields = out.split(QChar(0));
  if (fields.size() != 5 || !isFullObjectName(fields[0])) return refused(git_texts::kCannotReadStash);
  const QStringList parents = fields[1].split(' ', Qt::SkipEmptyParts);
  // git makes a stash commit with two parents, the base commit and the index, and a third when it
  // holds untracked files.
  if (parents.size() < 2) return refused(git_texts::kNotAStash);
  for (const QString& parent : parents) {
    if (!isFullObjectName(parent)) return refused(git_texts::kNotAStash);
  }
  // The same form git gives a named stash: branch main and message fix become "On main: fix".
  const QString stored = stash.branch.isEmpty() ? message : "On " + stash.branch + ": " + message;
  QStringList arguments{"-c", "commit.gpgsign=false", "commit-tree", fields[0]};
  for (const QString& parent : parents) arguments << "-p" << parent;
  arguments << "-m" << stored;
  // The author stays the stash's; the committer is the user, now.
  GitOutput created =
      runGit(arguments, repository, false,
             {{"GIT_AUTHOR_NAME", fields[2]}, {"GIT_AUTHOR_EMAIL", fields[3]}, {"GIT_AUTHOR_DATE", fields[4]}},
             kGitDefaultTimeout);
  if (!created.ok()) return created;
  const QString commit = created.out.trimmed();
  if (!isFullObjectName(commit)) return refused(git_texts::kCannotSaveMessage);
  if (beforeStore) beforeStore();
  GitOutput store = runGit({"stash", "store", "-m", stored, commit}, repository, false, {}, kGitDefaultTimeout);
  if (!store.ok()) return store;
  const QList<GitStash> later = readStashes(repository);
  qsizetype position = -1;
  for (qsizetype i = 0; i < earlier.size(); ++i) {
    if (earlier[i].ref == stash.ref && sameEntry(earlier[i], stash)) position = i;
  }
  // The list must be the earlier one with the new entry on top. Renaming B in A, B, C has position
  // 1 and must give new, A, B, C, so stash@{2} is dropped below. Otherwise nothing is dropped
  // here.
  bool exact = later.size() == earlier.size() + 1 && !later.isEmpty() && later[0].hash == commit && position >= 0;
  for (qsizetype i = 1; exact && i < later.size(); ++i) exact = sameEntry(later[i], earlier[i - 1]);
  if (!exact) return refused(git_texts::kStashListRaced);
  if (!drop(QString("stash@{%1}").arg(position + 1), repository).ok()) return refused(git_texts::kOldEntryKept);
  return store;
}

}  // namespace

bool stashStillListed(const GitStash& stash, const QString& repository) {
  if (!isFullObjectName(stash.hash)) return false;
  for (const GitStash& entry : readStashes(repository)) {
    // The place counts too: an entry that moved from stash@{0} to stash@{1} is not taken as the
    // same.
    if (entry.ref == stash.ref && sameEntry(entry, stash)) return true;
  }
  return false;
}

GitOutput stashPushWork(const QString& repository, const QString& message, bool includeUntracked) {
  if (auto blocked = IslandGitBoard::operationBlocker(repository, false)) return *blocked;
  QStringList arguments{"stash", "push"};
  if (includeUntracked) arguments << "--include-untracked";
  if (!message.isEmpty()) arguments << "-m" << message;
  arguments << "--";
  return runGit(arguments, repository, false, {}, kGitTreeTimeout);
}

GitOutput stashActionWork(const GitStash& stash, const GitStashAction& action, const QString& repository,
                          const std::function<void()>& beforeStore) {
  using Kind = GitStashAction::Kind;
  if (action.kind == Kind::remove) {
    if (!stashStillListed(stash, repository)) return refused(git_texts::kStashListChanged);
    // The ref keeps the commit reachable after the drop, so git's garbage collection does not
    // delete it. A fresh UUID keeps it from replacing an earlier one, and when it cannot be
    // written nothing is dropped.
    const QString reference = kStashRecoveryPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    GitOutput kept = runGit({"update-ref", reference, stash.hash}, repository, false, {}, kGitDefaultTimeout);
    if (!kept.ok()) return kept;
  }
  // For a removal this is the second check, since the list may have changed while the ref was
  // written.
  if (!stashStillListed(stash, repository)) return refused(git_texts::kStashListChanged);
  switch (action.kind) {
    case Kind::remove: return drop(stash.ref, repository);
    case Kind::rename: return rename(stash, action.message, repository, beforeStore);
    case Kind::apply:
    case Kind::pop: break;
  }
  if (auto blocked = IslandGitBoard::operationBlocker(repository, false)) return *blocked;
  // By its hash: the entry's place may have moved since the list was read.
  GitOutput applied = runGit({"stash", "apply", stash.hash}, repository, false, {}, kGitTreeTimeout);
  if (!applied.ok()) {
    return GitOutput{applied.code, applied.out,
                     QString::fromStdString(localized(git_texts::kApplyIncomplete)) + gitErrorText(applied),
                     std::nullopt};
  }
  if (action.kind == Kind::apply) return applied;
  // The changes are already in the working tree here; only the drop is left out.
  if (!stashStillListed(stash, repository)) return refused(git_texts::kPopListChanged);
  GitOutput dropped = drop(stash.ref, repository);
  if (!dropped.ok()) {
    return GitOutput::refusal(QString::fromStdString(localized(git_texts::kPopDropFailed)) + gitErrorText(dropped));
  }
  return applied;
}

}  // namespace zarp::native_island
