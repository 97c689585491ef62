// The history menu's questions (a detached checkout, a new branch) and the
// branch switch, each one board operation.
#include <QPointer>

#include "git/git_board.h"
#include "git/git_branch.h"
#include "git/git_localized.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

// Opens a question and returns. The checkout itself starts from prompt->done, which answer() calls
// once the user has confirmed. Without a current repository, or while an operation or another
// question is pending, the call does nothing.
void IslandGitBoard::askCheckoutCommit(const GitCommit& commit) {
  const std::optional<QString> repo = currentRepo();
  if (working_ || prompt_ || !repo) return;
  const QString hash7 = commit.hash.left(7);
  auto prompt = std::make_shared<GitPrompt>();
  prompt->repo = repo;
  prompt->title = text(git_texts::kCheckoutTitleBefore) + hash7 + text(git_texts::kCheckoutTitleAfter);
  prompt->detail = text(git_texts::kCheckoutDetail) + "\n" + commit.subject;
  prompt->confirm = text(git_texts::kCheckoutConfirm);
  QPointer<IslandGitBoard> self(this);
  // This runs at some later time, so it owns copies of the hash and repository instead of
  // referring to the commit argument. The QPointer turns null if the board is destroyed first, and
  // isStillCurrent() rejects an answer given after a change of repository.
  prompt->done = [self, repo, hash = commit.hash, hash7](GitFallbackChoice, const QString&, bool) {
    if (!self || !self->isStillCurrent(repo)) return;
    self->runOperation(
        [hash](const QString& path) { return checkoutCommitWork(hash, path); },
        [self, hash7](const GitOutput& output) {
          if (self && output.ok())
            self->setNote(text(git_texts::kCheckedOutBefore) + hash7 + text(git_texts::kCheckedOutAfter));
        });
  };
  setPrompt(prompt);
}

// Follows the same path as askCheckoutCommit(), but the prompt also carries a text field and a
// toggle. answer() reads both from the prompt and passes them to done as typed and checkout.
void IslandGitBoard::askCreateBranch(const GitCommit& commit) {
  const std::optional<QString> repo = currentRepo();
  if (working_ || prompt_ || !repo) return;
  auto prompt = std::make_shared<GitPrompt>();
  prompt->repo = repo;
  prompt->title = text(git_texts::kNewBranchTitle);
  prompt->detail =
      text(git_texts::kNewBranchDetailBefore) + commit.hash.left(7) + text(git_texts::kNewBranchDetailAfter);
  prompt->confirm = text(git_texts::kNewBranchConfirm);
  prompt->fieldLabel = text(git_texts::kBranchName);
  prompt->toggleLabel = text(git_texts::kCheckoutAfterCreating);
  // The toggle starts switched on, so confirming without touching it creates the branch with
  // checkout = true.
  prompt->flag = true;
  QPointer<IslandGitBoard> self(this);
  prompt->done = [self, repo, hash = commit.hash](GitFallbackChoice, const QString& typed, bool checkout) {
    if (!self || !self->isStillCurrent(repo)) return;
    // Outer blanks are dropped here, so " fix-1 " becomes "fix-1". A name that is empty after
    // trimming is still handed to createBranchWork().
    const QString name = typed.trimmed();
    self->runOperation(
        [name, hash, checkout](const QString& path) { return createBranchWork(name, hash, checkout, path); },
        [self, name](const GitOutput& output) {
          if (self && output.ok()) self->setNote(text(git_texts::kCreatedBranch) + name);
        });
  };
  setPrompt(prompt);
}

// Runs without a question. The caller names the repository its branch list belonged to; if that is
// no longer the current one, or an operation is running, isStillCurrent() leaves a note and
// nothing is switched.
void IslandGitBoard::switchBranch(const QString& name, const QString& repo) {
  if (!isStillCurrent(repo)) return;
  QPointer<IslandGitBoard> self(this);
  runOperation([name](const QString& path) { return switchBranchWork(path, name); },
               [self, name](const GitOutput& output) {
                 if (self && output.ok()) self->setNote(text(git_texts::kSwitchedBranch) + name);
               });
}

}  // namespace zarp::native_island
