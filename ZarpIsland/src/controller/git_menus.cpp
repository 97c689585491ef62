// The git tab's menus on screen: the board's menu data made into the
// island's context menus (the island stays open while one shows), and the
// desktop services their items use.
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include "controller/git_desktop.h"
#include "controller/island_controller.h"
#include "git/git_paths.h"

namespace zarp::native_island {
namespace {

void fill(QMenu& menu, const GitMenu& items) {
  for (const GitMenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
    } else if (!item.submenu.isEmpty()) {
      QMenu* sub = menu.addMenu(item.title);
      sub->setEnabled(item.enabled);
      fill(*sub, item.submenu);
    } else {
      QAction* action = menu.addAction(item.title);
      action->setEnabled(item.enabled);
      action->setCheckable(item.checkable);
      action->setChecked(item.checked);
      // Runs after the menu closed, so a question or dialog it opens finds
      // the island as it was.
      if (item.run) QObject::connect(action, &QAction::triggered, action, [run = item.run] { run(); });
    }
  }
}

}  // namespace

GitMenuHooks IslandController::gitMenuHooks() {
  GitMenuHooks hooks;
  hooks.show = showGitPreview;
  hooks.savePatch = [this](const QString& hash, bool stash) { saveGitPatch(hash, stash); };
  hooks.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  hooks.openFile = openForUser;
  hooks.reveal = revealInFileManager;
  return hooks;
}

void IslandController::popUpGitMenu(const GitMenu& items) {
  if (items.isEmpty()) return;
  // The menu runs its own event loop until it closes. Started from the
  // view's click handler, that loop would run inside the handler, and the
  // list row that holds it is destroyed when the board redraws the list
  // meanwhile (an item's operation, the 2 s refresh): QML aborts the program
  // then. So the handler returns first and the menu, built from the board
  // as it was at the click, opens right after. The island's own menu does
  // not open for the same click meanwhile (its body sees the click too).
  gitMenuPending_ = true;
  QTimer::singleShot(0, this, [this, items] {
    gitMenuPending_ = false;
    QMenu menu;
    fill(menu, items);
    runMenu(menu);
    // The menu had the keyboard: a question its item opened is typed into next.
    if (model_->isOpen() && model_->tab() == gitTabIndex) focusIslandWindow();
  });
}

void IslandController::showGitStashMenu(int index) { popUpGitMenu(gitView_->stashMenu(index, gitMenuHooks())); }
void IslandController::showGitCommitMenu(int index) { popUpGitMenu(gitView_->commitMenu(index, gitMenuHooks())); }
void IslandController::showGitOutlineMenu(int index) { popUpGitMenu(gitView_->outlineMenu(index, gitMenuHooks())); }
void IslandController::showGitSettingsMenu() { popUpGitMenu(gitSettingsMenu(IslandGitBoard::shared())); }
void IslandController::showGitCommitButtonMenu() { popUpGitMenu(gitCommitButtonMenu(IslandGitBoard::shared())); }

void IslandController::openGitFile(int index) {
  const QString file = gitView_->outlineFile(index);
  if (!file.isEmpty()) openForUser(file);
}

}  // namespace zarp::native_island
