// The git tab's menus as plain data: titles, enabled and check states,
// submenus and what each item runs. The island controller turns them into
// its own context menus (the island stays open while one shows); tests read
// them as they are.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

#include "git/git_outline.h"
#include "git/git_preview.h"
#include "git/git_records.h"

namespace zarp::native_island {

class IslandGitBoard;

struct GitMenuItem {
  QString title;
  bool separator = false;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  QList<GitMenuItem> submenu;
  std::function<void()> run;
};
using GitMenu = QList<GitMenuItem>;

// What the menus ask of the desktop: a preview window, the save dialog of a
// patch, the clipboard, opening a file and showing it in the file manager.
struct GitMenuHooks {
  std::function<void(const GitPreview&)> show;
  std::function<void(const QString& hash, bool stash)> savePatch;
  std::function<void(const QString& text)> copy;
  std::function<void(const QString& file)> openFile;
  std::function<void(const QString& file)> reveal;
};

// A history row's menu: its local branches (each with "Checkout"), open and
// save its patch, a new branch, a detached checkout, copy its hash.
GitMenu gitCommitMenu(IslandGitBoard& board, const GitCommit& commit, const GitMenuHooks& hooks);

// A stash row's menu.
GitMenu gitStashMenu(IslandGitBoard& board, const GitStash& stash, const GitMenuHooks& hooks);

// An outline row's menu; `targets` are the changes its actions apply to.
GitMenu gitFileMenu(IslandGitBoard& board, const GitOutlineRow& row, const QList<GitFileChange>& targets,
                    const GitMenuHooks& hooks);

// The header's settings: what a commit and an AI summary do with nothing staged.
GitMenu gitSettingsMenu(IslandGitBoard& board);

// The commit button's menu: commit the staged changes, generate a message,
// and whether it is generated from all changes.
GitMenu gitCommitButtonMenu(IslandGitBoard& board);

}  // namespace zarp::native_island
