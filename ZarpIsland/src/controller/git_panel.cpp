// The git tab's ties to the shell: the board on the views, the panel height
// that the island's layout follows, the folder dialog, the file manager and
// a repository chip's menu.
#include <QCursor>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QQmlContext>
#include <QQuickView>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTreeView>

#include <chrono>

#include "controller/island_controller.h"
#include "git/git_paths.h"
#include "git/git_texts.h"
#include "shared/language.h"
#include "zarp/base/child_process.h"

namespace zarp::native_island {
namespace {

// Opens `target` with the desktop's handler, as the user would: the user's
// umask, no input, reaped on a worker so the island never waits for it.
void openForUser(const QString& target) {
  const QString program = QStandardPaths::findExecutable("xdg-open");
  if (program.isEmpty()) return;
  auto child = ChildProcess::start(ChildSpec{.program = program.toStdString(),
                                             .args = {target.toStdString()},
                                             .input_from_null = true,
                                             .own_group = true,
                                             .user_umask = true});
  if (!child) return;
  auto shared = std::make_shared<ChildProcess>(std::move(child).value());
  QThreadPool::globalInstance()->start([shared] {
    (void)shared->finish(ChildDeadline{.at = std::chrono::steady_clock::now() + std::chrono::seconds(30)});
  });
}

}  // namespace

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

void IslandController::showGitChipMenu(const QString& path) {
  QMenu menu;
  QAction* close = menu.addAction(QString::fromStdString(localized(git_texts::kCloseProjectTab)), this,
                                  [path] { IslandGitBoard::shared().closeRepository(path); });
  close->setEnabled(!IslandGitBoard::shared().working());
  cancelHoverWork();
  contextMenuOpen_ = true;
  menu.exec(QCursor::pos());
  contextMenuOpen_ = false;
  if (!pointerOverBody()) hoverChanged(false);
}

}  // namespace zarp::native_island
