// The git tab's ties to the shell: the board on the views, the panel height
// that the island's layout follows, the folder and save dialogs, previews and
// a repository chip's menu.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QTimer>

#include "controller/git_desktop.h"
#include "controller/island_controller.h"
#include "git/git_patch.h"
#include "git/git_paths.h"
#include "git/git_texts.h"
#include "shared/language.h"
#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::native_island {

void IslandController::setUpGitBoard() {
  // The hub may start after the board (it waits for the hooks' switch), so
  // its sessions are looked up at each refresh.
  gitHost_ = std::make_unique<IslandGitHost>(*model_, [this] {
    QList<AgentSession> sessions;
    if (agents_ == nullptr) return sessions;
    for (const auto& [id, session] : agents_->agents()) sessions.append(session);
    return sessions;
  });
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
  // The panel runs GTK's loop until it closes: not inside the click handler
  // of the button that asked for it (see popUpGitMenu).
  QTimer::singleShot(0, this, [this] {
    // GTK's panel, as the notes' folder picks use, standing above the island.
    const bool x11 = QGuiApplication::platformName() == "xcb";
    const folder_chooser::FolderRequest request{
        .start_folder = QFile::encodeName(QDir::homePath()).toStdString(),
        .message = localized(git_texts::kAddRepositoriesMessage),
        .prompt = localized(git_texts::kAddRepositories),
        .above_x11_window = x11 ? static_cast<unsigned long>(view_->winId()) : 0,
    };
    std::vector<std::string> chosen;
    keepOpenWhile([&] { chosen = folder_chooser::system_folder_chooser().choose_folders(request); });
    QStringList folders;
    for (const std::string& folder : chosen) folders << QFile::decodeName(folder.c_str());
    if (!folders.isEmpty()) IslandGitBoard::shared().addRepositoryFolders(folders);
  });
}

void IslandController::keepOpenWhile(const std::function<void()>& show) {
  cancelHoverWork();
  contextMenuOpen_ = true;  // the island stays open while the window shows
  show();
  contextMenuOpen_ = false;
  if (!pointerOverBody()) hoverChanged(false);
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
  bool chosen = false;
  keepOpenWhile([&] { chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty(); });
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
