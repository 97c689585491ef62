// The git tab's ties to the shell: the board on the views, the panel height
// that the island's layout follows, the folder dialog, the file manager and
// a repository chip's menu.
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QQmlContext>
#include <QQuickView>
#include <QStandardPaths>
#include <QTextCursor>
#include <QThreadPool>
#include <QTreeView>

#include <chrono>

#include "controller/island_controller.h"
#include "git/git_patch.h"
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

// A read-only window of monospaced text, its diff lines coloured; it goes
// when the user closes it.
void showPreview(const GitPreview& preview) {
  auto* window = new QPlainTextEdit;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName("git-preview");
  window->setWindowTitle(preview.title);
  window->setReadOnly(true);
  window->setLineWrapMode(QPlainTextEdit::NoWrap);
  window->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  window->document()->setDocumentMargin(12);
  window->setPlainText(preview.text);
  if (preview.colored) {
    QTextCursor cursor(window->document());
    for (const GitLineColor& line : previewLineColors(preview.text)) {
      QTextCharFormat format;
      format.setForeground(line.kind == GitLineKind::added     ? QColor("#248a3d")
                           : line.kind == GitLineKind::removed ? QColor("#d70015")
                                                               : QColor("#0a60d0"));
      cursor.setPosition(static_cast<int>(line.start));
      cursor.setPosition(static_cast<int>(line.start + line.length), QTextCursor::KeepAnchor);
      cursor.setCharFormat(format);
    }
  }
  window->resize(760, 520);
  window->move(180, 180);
  window->show();
  window->raise();
  window->activateWindow();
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

void IslandController::openGitPreview(const QString& changeId, bool headFile) {
  IslandGitBoard& board = IslandGitBoard::shared();
  if (!board.status()) return;
  for (const auto* list : {&board.status()->staged, &board.status()->changes}) {
    for (const GitFileChange& change : *list) {
      if (change.id() == changeId) return board.openPreview(change, headFile, showPreview);
    }
  }
}

void IslandController::showGitStashMenu(int index) {
  IslandGitBoard& board = IslandGitBoard::shared();
  const std::optional<QString> repo = board.currentRepo();
  if (!repo || index < 0 || index >= board.stashes().size()) return;
  const GitStash stash = board.stashes()[index];
  auto text = [](const Localized& pair) { return QString::fromStdString(localized(pair)); };
  QPointer<IslandGitBoard> self(&board);
  // Each item acts only while the same repository is on show and idle.
  auto item = [&](QMenu& menu, const Localized& label, GitStashAction::Kind kind) {
    QAction* action = menu.addAction(text(label), this, [self, repo, stash, kind] {
      IslandGitBoard::runIfStillCurrent(self, *repo, [self, stash, kind] { self->askStashAction(stash, kind); });
    });
    action->setEnabled(!board.working());
  };
  QMenu menu;
  menu.addAction(text(git_texts::kOpenChanges), this, [self, repo, stash] {
    IslandGitBoard::runIfStillCurrent(
        self, *repo, [self, stash] { self->openChanges(stash.hash, true, stash.message, showPreview); });
  });
  menu.addSeparator();
  item(menu, git_texts::kMenuApply, GitStashAction::Kind::apply);
  item(menu, git_texts::kMenuPop, GitStashAction::Kind::pop);
  item(menu, git_texts::kMenuRename, GitStashAction::Kind::rename);
  menu.addAction(text(git_texts::kSaveAsPatchMenu), this, [this, self, repo, hash = stash.hash] {
    IslandGitBoard::runIfStillCurrent(self, *repo, [this, hash] { saveGitPatch(hash, true); });
  });
  menu.addSeparator();
  item(menu, git_texts::kMenuDelete, GitStashAction::Kind::remove);
  menu.addSeparator();
  menu.addAction(text(git_texts::kCopySha), this, [hash = stash.hash] { QGuiApplication::clipboard()->setText(hash); });
  cancelHoverWork();
  contextMenuOpen_ = true;
  menu.exec(QCursor::pos());
  contextMenuOpen_ = false;
  if (!pointerOverBody()) hoverChanged(false);
}

void IslandController::openGitCommit(int index) {
  IslandGitBoard& board = IslandGitBoard::shared();
  if (index < 0 || index >= board.commits().size()) return;
  const GitCommit& commit = board.commits()[index];
  board.openChanges(commit.hash, false, commit.hash.left(7) + " · " + commit.subject, showPreview);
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
