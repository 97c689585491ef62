/*
 * Builds the board's menus as lists of items whose actions run later, when the user picks one.
 * Titles, check marks and enabled states are taken from the board once, while the menu is built.
 * Since the board may be gone or show another repository by the time of the click, actions hold a
 * QPointer to it, and those tied to a repository compare it with the one noted at the start.
 * Commit and stash menus do this through whileCurrent, the file menu through its own `guarded`;
 * the settings and commit button menus only check that the board still exists.
 */
#include "git/git_menus.h"

#include <QDir>
#include <QPointer>

#include "git/git_board.h"
#include "git/git_localized.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

GitMenuItem line() {
  GitMenuItem made;
  made.separator = true;
  return made;
}

GitMenuItem item(const QString& title, bool enabled, std::function<void()> run) {
  GitMenuItem made;
  made.title = title;
  made.enabled = enabled;
  made.run = std::move(run);
  return made;
}
GitMenuItem item(const Localized& title, bool enabled, std::function<void()> run) {
  return item(text(title), enabled, std::move(run));
}

GitMenuItem checkItem(const QString& title, bool checked, std::function<void()> run) {
  GitMenuItem made = item(title, true, std::move(run));
  made.checkable = true;
  made.checked = checked;
  return made;
}

// An action that runs only while the repository the menu was built for is
// still on show and the board idle; otherwise the note says so.
std::function<void()> whileCurrent(IslandGitBoard& board, const std::optional<QString>& repo,
                                   std::function<void()> action) {
  // The pointer turns null when the board is destroyed, so a menu that outlives it does nothing.
  QPointer<IslandGitBoard> self(&board);
  return [self, repo, action = std::move(action)] {
    if (!self) return;
    // A menu built with no repository has nothing to compare, and `*repo` below would be invalid.
    if (!repo) {
      self->isStillCurrent(repo);  // sets the note
      return;
    }
    IslandGitBoard::runIfStillCurrent(self, *repo, action);
  };
}

GitMenuItem policyPicker(const Localized& title, GitFallbackPolicy current, const Localized (&labels)[3],
                         std::function<void(GitFallbackPolicy)> choose) {
  GitMenuItem picker = item(title, true, nullptr);
  // The labels are matched by position, so each caller's array must be in this order: ask, always,
  // never.
  const GitFallbackPolicy policies[] = {GitFallbackPolicy::ask, GitFallbackPolicy::always, GitFallbackPolicy::never};
  for (int i = 0; i < 3; ++i) {
    picker.submenu.append(
        checkItem(text(labels[i]), current == policies[i], [choose, policy = policies[i]] { choose(policy); }));
  }
  return picker;
}

}  // namespace

GitMenu gitCommitMenu(IslandGitBoard& board, const GitCommit& commit, const GitMenuHooks& hooks) {
  // Taken once and copied into the actions: this is the repository the commit belongs to, whatever
  // the board shows later.
  const std::optional<QString> repo = board.currentRepo();
  const bool working = board.working();
  const std::optional<GitStatus>& status = board.status();
  QPointer<IslandGitBoard> self(&board);
  GitMenu menu;
  for (const GitRef& ref : commit.refs) {
    // "HEAD -> main" is stored with the kind head and the name "main", so it counts as a local
    // branch; a detached "HEAD", tags and remote branches get no entry.
    const bool local = ref.kind == GitRef::Kind::branch || (ref.kind == GitRef::Kind::head && ref.name != "HEAD");
    if (!local) continue;
    // On a detached HEAD no branch is current, even if the names match. Without a status none is
    // either, so checkout stays offered.
    const bool current = status && !status->detached && status->branch == ref.name;
    GitMenuItem branch = item(ref.name, true, nullptr);
    // This action does not go through whileCurrent; it hands the noted repository to switchBranch
    // along with the name.
    branch.submenu.append(item(git_texts::kMenuCheckoutBranch, !working && !current, [self, repo, name = ref.name] {
      if (self && repo) self->switchBranch(name, *repo);
    }));
    menu.append(branch);
  }
  // The separator belongs to the branch entries; without them the menu would open with a line.
  if (!menu.isEmpty()) menu.append(line());
  const QString title = commit.hash.left(7) + " · " + commit.subject;
  // The commit and hooks are copied into the action, because the references passed in need not
  // live until the click.
  menu.append(item(git_texts::kOpenChanges, true, whileCurrent(board, repo, [self, commit, title, hooks] {
                     self->openChanges(commit.hash, false, title, hooks.show);
                   })));
  menu.append(item(git_texts::kMenuNewBranch, !working,
                   whileCurrent(board, repo, [self, commit] { self->askCreateBranch(commit); })));
  menu.append(line());
  // The commit HEAD already stands on cannot be checked out again.
  menu.append(item(git_texts::kMenuCheckoutCommit, !working && !commit.head,
                   whileCurrent(board, repo, [self, commit] { self->askCheckoutCommit(commit); })));
  menu.append(item(git_texts::kSaveAsPatchMenu, true,
                   whileCurrent(board, repo, [hooks, hash = commit.hash] { hooks.savePatch(hash, false); })));
  menu.append(line());
  menu.append(
      item(git_texts::kCopySha, true, whileCurrent(board, repo, [hooks, hash = commit.hash] { hooks.copy(hash); })));
  return menu;
}

GitMenu gitStashMenu(IslandGitBoard& board, const GitStash& stash, const GitMenuHooks& hooks) {
  using Kind = GitStashAction::Kind;
  const std::optional<QString> repo = board.currentRepo();
  const bool idle = !board.working();
  QPointer<IslandGitBoard> self(&board);
  // Capturing by reference is fine for this helper, as it runs only while the menu is built; the
  // action it returns holds its own copies.
  auto ask = [&](const Localized& title, Kind kind) {
    return item(title, idle, whileCurrent(board, repo, [self, stash, kind] { self->askStashAction(stash, kind); }));
  };
  // Viewing, saving a patch and copying the hash stay enabled while the board is working; the
  // entries that change stashes do not. The `true` passed with the hash tells openChanges and
  // savePatch that it is a stash, where the commit menu passes false.
  return GitMenu{
      item(git_texts::kOpenChanges, true,
           whileCurrent(board, repo,
                        [self, stash, hooks] { self->openChanges(stash.hash, true, stash.message, hooks.show); })),
      line(),
      ask(git_texts::kMenuApply, Kind::apply),
      ask(git_texts::kMenuPop, Kind::pop),
      ask(git_texts::kMenuRename, Kind::rename),
      item(git_texts::kSaveAsPatchMenu, true,
           whileCurrent(board, repo, [hooks, hash = stash.hash] { hooks.savePatch(hash, true); })),
      line(),
      ask(git_texts::kMenuDelete, Kind::remove),
      line(),
      item(git_texts::kCopySha, true, whileCurrent(board, repo, [hooks, hash = stash.hash] { hooks.copy(hash); })),
  };
}

GitMenu gitFileMenu(IslandGitBoard& board, const GitOutlineRow& row, const QList<GitFileChange>& targets,
                    const GitMenuHooks& hooks) {
  const std::optional<QString> repo = board.currentRepo();
  const bool working = board.working();
  QPointer<IslandGitBoard> self(&board);
  // Each action first checks that the menu's repository is still on show:
  // never act on files of another repository.
  auto guarded = [self, repo](std::function<void(const QString&)> action) {
    return [self, repo, action = std::move(action)] {
      if (!self) return;
      const std::optional<QString> now = self->currentRepo();
      // A missing repository on either side counts as changed, so `action` gets a valid root.
      if (!repo || !now || *now != *repo) {
        self->setNote(text(git_texts::kRepositoryChanged));
        return;
      }
      action(*repo);
    };
  };
  GitMenu menu;
  const std::optional<GitFileChange> file = row.file;
  // Only a row for a single file can be opened or shown; other rows get just the entries that act
  // on `targets`.
  if (file) {
    menu.append(item(git_texts::kOpenChanges, true, guarded([self, file = *file, hooks](const QString&) {
                       self->openPreview(file, false, hooks.show);
                     })));
    menu.append(item(git_texts::kOpenFile, true, guarded([file = *file, hooks](const QString& root) {
                       hooks.openFile(QDir(root).filePath(file.path));
                     })));
    // Before the first commit there is no HEAD version to open. A status not yet known does not
    // disable the entry.
    const bool unborn = board.status() && board.status()->unborn;
    menu.append(item(git_texts::kOpenFileHead, !unborn, guarded([self, file = *file, hooks](const QString&) {
                       self->openPreview(file, true, hooks.show);
                     })));
    menu.append(line());
  }
  if (row.staged) {
    menu.append(item(git_texts::kUnstageChanges, !working,
                     guarded([self, targets](const QString&) { self->stageChanges(targets, true); })));
  } else {
    bool conflicted = false;
    // One conflicted target disables discarding for all of them, in line with
    // discardWorkingChanges, which refuses the whole selection in that case.
    for (const GitFileChange& change : targets) conflicted = conflicted || change.code == "!";
    menu.append(item(git_texts::kDiscardEllipsis, !working && !conflicted,
                     guarded([self, targets](const QString&) { self->confirmDiscard(targets); })));
    menu.append(item(git_texts::kStageChanges, !working,
                     guarded([self, targets](const QString&) { self->stageChanges(targets, false); })));
    menu.append(item(git_texts::kAddToGitignore, !working,
                     guarded([self, targets](const QString&) { self->addToGitignore(targets); })));
  }
  if (file) {
    menu.append(line());
    menu.append(item(git_texts::kShowInFileManager, true, guarded([file = *file, hooks](const QString& root) {
                       hooks.reveal(QDir(root).filePath(file.path));
                     })));
  }
  return menu;
}

GitMenu gitSettingsMenu(IslandGitBoard& board) {
  QPointer<IslandGitBoard> self(&board);
  // Both arrays follow policyPicker's order of ask, always and never; swapping two labels would
  // make an entry set another policy than it names.
  static const Localized commitLabels[3] = {git_texts::kAskEachTime, git_texts::kAlwaysStageAll,
                                            git_texts::kStagedOnlyCommit};
  static const Localized aiLabels[3] = {git_texts::kAskEachTime, git_texts::kAlwaysSummarizeAll,
                                        git_texts::kStagedOnlySummary};
  return GitMenu{
      policyPicker(git_texts::kCommitWithoutStaged, board.smartCommitPolicy(), commitLabels,
                   [self](GitFallbackPolicy policy) {
                     if (self) self->setSmartCommitPolicy(policy);
                   }),
      policyPicker(git_texts::kAiWithoutStaged, board.aiUnstagedPolicy(), aiLabels,
                   [self](GitFallbackPolicy policy) {
                     if (self) self->setAiUnstagedPolicy(policy);
                   }),
  };
}

GitMenu gitCommitButtonMenu(IslandGitBoard& board) {
  QPointer<IslandGitBoard> self(&board);
  // Without a status nothing counts as staged, and the entry is disabled.
  const bool staged = board.status() && !board.status()->staged.isEmpty();
  return GitMenu{
      item(git_texts::kCommitStaged, board.canCommit() && staged,
           [self] {
             if (self) self->commit();
           }),
      line(),
      item(git_texts::kGenerate, true,
           [self] {
             if (self) self->generateCommitMessage();
           }),
      checkItem(text(git_texts::kGenerateFromAll), board.aiAllChanges(),
                [self, on = !board.aiAllChanges()] {
                  if (self) self->setAiAllChanges(on);
                }),
  };
}

}  // namespace zarp::native_island
