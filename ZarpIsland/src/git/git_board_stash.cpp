// The stash questions and what their answers run.
#include <QPointer>

#include <QFileInfo>

#include "git/git_board.h"
#include "git/git_localized.h"
#include "git/git_patch.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

// Builds the question and leaves the stash itself to the answer. Nothing is asked while an
// operation runs or another question is open, without a repository and its status, with no changed
// path, or before the first commit, which git needs as a base for a stash.
void IslandGitBoard::askStashPush() {
  const std::optional<QString> repo = currentRepo();
  if (working_ || prompt_ || !repo || !status_) return;
  if (status_->changedPathCount() == 0 || status_->unborn) return;
  // Starts true only with nothing staged, and one code other than "U" clears it: two "U" files
  // leave it true, a "U" and an "M" make it false.
  bool onlyUntracked = status_->staged.isEmpty();
  for (const GitFileChange& change : status_->changes) onlyUntracked = onlyUntracked && change.code == "U";
  auto prompt = std::make_shared<GitPrompt>();
  prompt->repo = repo;
  prompt->title = text(git_texts::kStashTitle);
  prompt->detail = text(git_texts::kStashDetail);
  prompt->confirm = text(git_texts::kStashConfirm);
  prompt->fieldLabel = text(git_texts::kStashField);
  prompt->toggleLabel = text(git_texts::kStashUntracked);
  // A tree whose only changes are new files stashes them by default.
  prompt->flag = onlyUntracked;
  // The answer and the operation's result come later, when the board may be gone; the QPointer
  // then reads as null.
  QPointer<IslandGitBoard> self(this);
  prompt->done = [self, repo](GitFallbackChoice, const QString& typed, bool includeUntracked) {
    // runOperation is not told which repository was asked about, so an answer given after the
    // board moved on is dropped here.
    if (!self || !self->isStillCurrent(repo)) return;
    const QString message = typed.trimmed();
    self->runOperation(
        [message, includeUntracked](const QString& path) { return stashPushWork(path, message, includeUntracked); },
        [self](const GitOutput& output) {
          if (self && output.ok()) self->setNote(output.out.trimmed());
        });
  };
  setPrompt(prompt);
}

// One question serves four actions; the kind picks the texts, the field, the warning style and the
// closing note.
void IslandGitBoard::askStashAction(const GitStash& stash, GitStashAction::Kind kind) {
  using Kind = GitStashAction::Kind;
  const std::optional<QString> repo = currentRepo();
  if (working_ || prompt_ || !repo) return;
  struct Texts {
    Localized title, detail, confirm;
  };
  // The last branch takes whatever is not named before it, so a new kind would be shown as a
  // rename until it gets its own line here and in the notes below.
  const Texts texts =
      kind == Kind::apply    ? Texts{git_texts::kApplyTitle, git_texts::kApplyDetail, git_texts::kApplyConfirm}
      : kind == Kind::pop    ? Texts{git_texts::kPopTitle, git_texts::kPopDetail, git_texts::kPopConfirm}
      : kind == Kind::remove ? Texts{git_texts::kDeleteTitle, git_texts::kDeleteDetail, git_texts::kDeleteConfirm}
                             : Texts{git_texts::kRenameTitle, git_texts::kRenameDetail, git_texts::kRenameConfirm};
  auto prompt = std::make_shared<GitPrompt>();
  prompt->repo = repo;
  prompt->title = text(texts.title);
  prompt->detail = text(texts.detail) + "\n" + stash.ref + " · " + stash.message;
  prompt->confirm = text(texts.confirm);
  prompt->destructive = kind == Kind::remove;
  if (kind == Kind::rename) prompt->fieldLabel = text(git_texts::kRenameField);
  // Filled in for each kind, but only a rename shows a field for it and only a rename passes the
  // typed text on.
  prompt->text = stash.message;
  QPointer<IslandGitBoard> self(this);
  prompt->done = [self, repo, stash, kind](GitFallbackChoice, const QString& typed, bool) {
    if (!self || !self->isStillCurrent(repo)) return;
    const GitStashAction action{kind, kind == Kind::rename ? typed : QString()};
    self->runOperation([stash, action](const QString& path) { return stashActionWork(stash, action, path); },
                       [self, kind](const GitOutput& output) {
                         if (!self || !output.ok()) return;
                         // The comparison is exact, so a rename must answer "unchanged" without a
                         // line break to get its own note.
                         const Localized& note = kind == Kind::apply         ? git_texts::kStashApplied
                                                 : kind == Kind::pop         ? git_texts::kStashPopped
                                                 : kind == Kind::remove      ? git_texts::kStashDeleted
                                                 : output.out == "unchanged" ? git_texts::kStashUnchanged
                                                                             : git_texts::kStashRenamed;
                         self->setNote(text(note));
                       });
  };
  setPrompt(prompt);
}

// Neither a running operation nor an open question holds this back. The lambda takes copies, since
// it runs on the queue, and without a repository `show` is not called.
void IslandGitBoard::openChanges(const QString& hash, bool stash, const QString& title,
                                 std::function<void(const GitPreview&)> show) {
  const std::optional<QString> repo = currentRepo();
  if (!repo) return;
  onQueue<GitPreview>(
      [hash, stash, title, repo = *repo] {
        return GitPreview{title, patchPreviewText(patchText(hash, stash, repo)), true};
      },
      std::move(show));
}

// `repo` is the repository the caller started from; if another one is current by now, nothing is
// written.
void IslandGitBoard::savePatch(const QString& hash, bool stash, const QString& target,
                               const std::optional<QString>& repo) {
  if (!isStillCurrent(repo)) return;
  QPointer<IslandGitBoard> self(this);
  runOperation([hash, stash, target](const QString& path) { return writePatch(hash, stash, target, path); },
               [self, target](const GitOutput& output) {
                 if (self && output.ok())
                   self->setNote(text(git_texts::kPatchSavedBefore) + QFileInfo(target).fileName());
               });
}

}  // namespace zarp::native_island
