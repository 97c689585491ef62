// Stage, unstage, discard and .gitignore as board operations.
#include <QDir>
#include <QPointer>

#include "git/git_board.h"
#include "git/git_changes.h"
#include "git/git_localized.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

// Collects the ids into a set so that the filters below can test each change with one lookup
// instead of searching the list again.
QSet<QString> idsOf(const QList<GitFileChange>& list) {
  QSet<QString> ids;
  for (const GitFileChange& change : list) ids.insert(change.id());
  return ids;
}

}  // namespace

// The given changes may stem from an older view of the repository, so those missing from the
// latest status are dropped first. Unstaging looks them up among the staged entries, staging among
// the working ones.
void IslandGitBoard::stageChanges(const QList<GitFileChange>& changes, bool unstage) {
  if (!status_) return;
  const QSet<QString> present = idsOf(unstage ? status_->staged : status_->changes);
  QList<GitFileChange> kept;
  for (const GitFileChange& change : changes) {
    if (present.contains(change.id())) kept.append(change);
  }
  // The unborn flag goes along because a repository without a first commit has no HEAD to refer
  // to. An empty optional means there is nothing to run, and no operation starts.
  std::optional<QStringList> arguments = indexArguments(kept, unstage, status_->unborn);
  if (!arguments) return;
  runOperation(
      [arguments = *arguments](const QString& repo) { return runGitWrite(arguments, repo, kGitDefaultTimeout); });
}

// Nothing is discarded here: the prompt keeps a copy of the list, and discardChanges() filters it
// against the status as it stands when the answer comes.
void IslandGitBoard::confirmDiscard(const QList<GitFileChange>& changes) {
  if (changes.isEmpty()) return;
  auto prompt = std::make_shared<GitPrompt>();
  const std::optional<QString> repo = currentRepo();
  prompt->repo = repo;
  prompt->title =
      text(git_texts::kDiscardTitleBefore) + QString::number(changes.size()) + text(git_texts::kDiscardTitleAfter);
  prompt->detail = text(git_texts::kDiscardDetail);
  prompt->confirm = text(git_texts::kDiscardConfirm);
  prompt->destructive = true;
  QPointer<IslandGitBoard> self(this);
  prompt->done = [self, repo, changes](GitFallbackChoice, const QString&, bool) {
    // Comparing the repository is enough here, as answer() has already checked working_ before it
    // calls done. A mismatch ends without a note.
    if (!self || self->currentRepo() != repo) return;
    self->discardChanges(changes);
  };
  setPrompt(prompt);
}

void IslandGitBoard::discardChanges(const QList<GitFileChange>& changes) {
  const QSet<QString> present = status_ ? idsOf(status_->changes) : QSet<QString>();
  QList<GitFileChange> kept;
  for (const GitFileChange& change : changes) {
    // Staged entries are left out, and the path must still be listed as a working change: "a.txt"
    // passes only if the current status holds the id "w:a.txt".
    if (!change.staged && present.contains("w:" + change.path)) kept.append(change);
  }
  if (kept.isEmpty()) return;
  // The folder is chosen before the operation starts so that the work and its completion handler
  // refer to the same one. The handler then tells by its existence whether there is anything to
  // recover.
  const QString folder = newRecoveryFolder();
  runOperation(
      [kept, folder](const QString& repo) { return discardWorkingChanges(kept, repo, folder); },
      [this, kept, folder](const GitOutput& output) {
        // Partial copies of a failed discard stay reachable too.
        setRecoveryPath(QDir(folder).exists() ? std::optional<QString>(folder) : std::nullopt);
        if (output.ok()) {
          setNote(text(git_texts::kDiscardedBefore) + QString::number(kept.size()) + text(git_texts::kDiscardedAfter));
        }
      });
}

// Staged entries are skipped, and if none remain no operation starts. Unlike staging and
// discarding, the list is not compared with the current status.
void IslandGitBoard::addToGitignore(const QList<GitFileChange>& changes) {
  QList<GitFileChange> kept;
  for (const GitFileChange& change : changes) {
    if (!change.staged) kept.append(change);
  }
  if (kept.isEmpty()) return;
  runOperation([kept](const QString& repo) { return appendGitignorePatterns(kept, repo); },
               [this](const GitOutput& output) {
                 if (output.ok()) setNote(text(git_texts::kIgnoreAdded));
               });
}

// A preview goes straight to the queue instead of through runOperation(), and this method does not
// test working_. The repository is copied out of the optional now, so a later tab change does not
// alter which one is read.
void IslandGitBoard::openPreview(const GitFileChange& change, bool headFile,
                                 std::function<void(const GitPreview&)> show) {
  const std::optional<QString> repo = currentRepo();
  if (!repo) return;
  onQueue<GitPreview>([change, headFile, repo = *repo] { return loadPreview(change, headFile, repo); },
                      std::move(show));
}

// The id ties an answer to the question it was given for, so a late click on a replaced prompt
// does not answer its successor.
void IslandGitBoard::answer(const QUuid& id, GitFallbackChoice choice) {
  if (!prompt_ || prompt_->id != id) return;
  // The local shared pointer keeps the prompt alive while the board lets go of it. Clearing comes
  // before done because done may put up a new prompt, which clearing afterwards would remove.
  std::shared_ptr<GitPrompt> asked = prompt_;
  setPrompt(nullptr);
  // Cancel ends here, so the done handlers are not called for it through this path.
  if (choice == GitFallbackChoice::cancel || !asked->done) return;
  // An answer that no longer fits the board is dropped.
  if (asked->repo != currentRepo() || working_) return;
  asked->done(choice, asked->text, asked->flag);
}

}  // namespace zarp::native_island
