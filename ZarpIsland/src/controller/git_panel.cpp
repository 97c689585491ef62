// The git tab's ties to the shell: the board on the views, the panel height
// that the island's layout follows, the folder and save dialogs, previews and
// a repository chip's menu.
#include <QFileDialog>
#include <QListView>
#include <QQmlContext>
#include <QQuickView>
#include <QTreeView>

#include "controller/git_desktop.h"
#include "controller/island_controller.h"
#include "git/git_patch.h"
#include "git/git_paths.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

void IslandController::setUpGitBoard() {
  gitHost_ = std::make_unique<IslandGitHost>(*model_);
  gitView_ = std::make_unique<GitBoardView>(IslandGitBoard::shared(), gitHost_.get());
  view_->rootContext()->setContextProperty("git", gitView_.get());
  gitPanelHeight_ = IslandGitBoard::shared().panelHeight();
  // The island measures its panel again when the board's height changes.
  connect(gitView_.get(), &GitBoardView::changed, this, [this] {
    const double height = IslandGitBoard::shared().panelHeight();
    if (height == gitPanelHeight_) return;
    gitPanelHeight_ = height;
    if (model_->isOpen() && model_->tab() == gitTabIndex) applyLayout();
  });
}

void IslandController::addGitRepositories() {
  QFileDialog dialog;
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Qt's own dialog, so that several folders can be chosen at once.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowTitle(QString::fromStdString(localized(git_texts::kAddRepositoriesMessage)));
  dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(localized(git_texts::kAddRepositories)));
  for (auto* list : dialog.findChildren<QListView*>()) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (auto* tree : dialog.findChildren<QTreeView*>()) tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cancelHoverWork();
  contextMenuOpen_ = true;  // the island stays open while the dialog shows
  const bool chosen = dialog.exec() == QDialog::Accepted;
  contextMenuOpen_ = false;
  if (!pointerOverBody()) hoverChanged(false);
  if (chosen) IslandGitBoard::shared().addRepositoryFolders(dialog.selectedFiles());
}

void IslandController::showGitRecoveryCopies() {
  const QString folder = gitView_->recoveryPath();
  if (!folder.isEmpty()) openForUser(folder);
}

void IslandController::openGitPreview(const QString& changeId, bool headFile) {
  IslandGitBoard& board = IslandGitBoard::shared();
  if (!board.status()) return;
  for (const auto* list : {&board.status()->staged, &board.status()->changes}) {
    for (const GitFileChange& change : *list) {
      if (change.id() == changeId) return board.openPreview(change, headFile, showGitPreview);
    }
  }
}

void IslandController::openGitCommit(int index) {
  IslandGitBoard& board = IslandGitBoard::shared();
  if (index < 0 || index >= board.commits().size()) return;
  const GitCommit& commit = board.commits()[index];
  board.openChanges(commit.hash, false, commit.hash.left(7) + " · " + commit.subject, showGitPreview);
}

void IslandController::openGitStash(int index) {
  IslandGitBoard& board = IslandGitBoard::shared();
  if (index < 0 || index >= board.stashes().size()) return;
  const GitStash& stash = board.stashes()[index];
  board.openChanges(stash.hash, true, stash.message, showGitPreview);
}

void IslandController::saveGitPatch(const QString& hash, bool stash) {
  IslandGitBoard& board = IslandGitBoard::shared();
  const std::optional<QString> repo = board.currentRepo();
  if (!repo || board.working()) return;
  QFileDialog dialog;
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setWindowTitle(QString::fromStdString(localized(git_texts::kSaveAsPatch)));
  dialog.selectFile(patchFileName(hash, stash));
  cancelHoverWork();
  contextMenuOpen_ = true;  // the island stays open while the dialog shows
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  contextMenuOpen_ = false;
  if (!pointerOverBody()) hoverChanged(false);
  if (chosen) board.savePatch(hash, stash, dialog.selectedFiles().first(), repo);
}

void IslandController::showGitChipMenu(const QString& path) {
  GitMenuItem close;
  close.title = QString::fromStdString(localized(git_texts::kCloseProjectTab));
  close.enabled = !IslandGitBoard::shared().working();
  close.run = [path] { IslandGitBoard::shared().closeRepository(path); };
  popUpGitMenu({close});
}

}  // namespace zarp::native_island
