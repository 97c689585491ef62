// The board as the QML views read it: plain lists and maps of what the
// panel draws, the panel's texts in the island's language, and the actions
// of its controls. One `changed` signal, following the board's.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "git/git_board.h"
#include "git/git_menus.h"
#include "git/git_outline_state.h"

namespace zarp::native_island {

class GitBoardView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList repos READ repos NOTIFY changed)
  Q_PROPERTY(QVariantMap branch READ branch NOTIFY changed)
  Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed)
  Q_PROPERTY(QVariantList staged READ staged NOTIFY changed)
  Q_PROPERTY(QVariantList changes READ changes NOTIFY changed)
  Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
  Q_PROPERTY(QString note READ note NOTIFY changed)
  Q_PROPERTY(bool recoveryShown READ recoveryShown NOTIFY changed)
  Q_PROPERTY(bool working READ working NOTIFY changed)
  Q_PROPERTY(bool canCommit READ canCommit NOTIFY changed)
  Q_PROPERTY(bool generating READ generating NOTIFY changed)
  Q_PROPERTY(bool showsHistory READ showsHistory WRITE setShowsHistory NOTIFY changed)
  Q_PROPERTY(QVariantList commits READ commits NOTIFY changed)
  Q_PROPERTY(int lanes READ lanes NOTIFY changed)
  Q_PROPERTY(QVariantList stashes READ stashes NOTIFY changed)
  // The one selected row of the history and the stashes (a hash or a stash key).
  Q_PROPERTY(QString selectedHistory READ selectedHistory WRITE setSelectedHistory NOTIFY changed)
  Q_PROPERTY(QVariantMap prompt READ prompt NOTIFY changed)
  Q_PROPERTY(double panelHeight READ panelHeight NOTIFY changed)
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
  Q_PROPERTY(bool treeView READ treeView WRITE setTreeView NOTIFY changed)
  Q_PROPERTY(bool canStash READ canStash NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The outline's rows; they change only when the tree does, so a refresh
  // that touches nothing else keeps the list where it is.
  Q_PROPERTY(QVariantList outlineRows READ outlineRows NOTIFY outlineChanged)
  Q_PROPERTY(QStringList outlineSelection READ outlineSelection NOTIFY selectionChanged)

 public:
  GitBoardView(IslandGitBoard& board, GitBoardHost* host, QObject* parent = nullptr);

  QVariantList repos() const;
  QVariantMap branch() const;
  QString bodyText() const;
  QVariantList staged() const;
  QVariantList changes() const;
  QString message() const { return board_.message(); }
  void setMessage(const QString& message) { board_.setMessage(message); }
  QString note() const { return board_.note().value_or(QString()); }
  bool recoveryShown() const { return board_.recoveryPath().has_value(); }
  bool working() const { return board_.working(); }
  bool canCommit() const { return board_.canCommit(); }
  bool generating() const { return board_.generating().has_value(); }
  bool showsHistory() const { return board_.showsHistory(); }
  void setShowsHistory(bool shows) { board_.setShowsHistory(shows); }
  QVariantList commits() const;
  int lanes() const { return board_.lanes(); }
  QVariantList stashes() const;
  QString selectedHistory() const { return board_.selectedHistory().value_or(QString()); }
  void setSelectedHistory(const QString& key) { board_.setSelectedHistory(key); }
  QVariantMap prompt() const;
  double panelHeight() const { return board_.panelHeight(); }
  QVariantMap texts() const;
  bool treeView() const { return board_.treeView(); }
  void setTreeView(bool on) { board_.setTreeView(on); }
  // The stash button: something to stash, a commit to stash on, nothing running.
  bool canStash() const;
  // An operation runs or a question is on show.
  bool busy() const { return board_.working() || board_.prompt() != nullptr; }
  QVariantList outlineRows() const { return outlineRows_; }
  // One row, without copying the others into the views.
  Q_INVOKABLE QVariantMap outlineRow(int index) const { return outlineRows_.value(index).toMap(); }
  QStringList outlineSelection() const;

  // The panel came on screen / left it.
  Q_INVOKABLE void attachPanel();
  Q_INVOKABLE void detachPanel();
  Q_INVOKABLE void select(const QString& path) { board_.select(path); }
  Q_INVOKABLE void closeRepository(const QString& path) { board_.closeRepository(path); }
  Q_INVOKABLE void refresh() { board_.refresh(); }
  // A change by its id ("i:" or "w:" and the path); an empty id: the group.
  Q_INVOKABLE void stage(const QString& id);
  Q_INVOKABLE void unstage(const QString& id);
  Q_INVOKABLE void discard(const QString& id);
  Q_INVOKABLE void commit() { board_.commit(); }
  Q_INVOKABLE void stashChanges() { board_.askStashPush(); }
  Q_INVOKABLE void generate() { board_.generateCommitMessage(); }
  // "yes", "always", "never" or "cancel".
  Q_INVOKABLE void answerPrompt(const QString& choice);
  Q_INVOKABLE void setPromptText(const QString& text);
  Q_INVOKABLE void setPromptFlag(bool flag);
  Q_INVOKABLE QString recoveryPath() const { return board_.recoveryPath().value_or(QString()); }

  // The outline: a click (Qt's keyboard modifiers, the number of taps), a
  // row's stage button, Control+A.
  Q_INVOKABLE void outlineClick(int index, int modifiers, int tapCount);
  Q_INVOKABLE void outlineStage(int index);
  Q_INVOKABLE void outlineSelectAll();
  // Up or Down (`step` -1 or 1), with Shift extending: the row now current,
  // or -1.
  Q_INVOKABLE int outlineMove(int step, bool extend);
  // Where the list must scroll to show row `index` whole below the pinned
  // headers (rows `rowHeight` tall, the view `height` tall at `contentY`).
  Q_INVOKABLE double outlineRevealY(int index, double contentY, double height, double rowHeight) const;
  // The group rows pinned above the list scrolled to `contentY` (rows are
  // `rowHeight` tall): their row indexes, top to bottom.
  Q_INVOKABLE QVariantList pinnedGroups(double contentY, double rowHeight) const;
  // A row's working-tree file ("" for folders and groups).
  Q_INVOKABLE QString outlineFile(int index) const;
  // The menus of an outline row (the right-click selection rule applied),
  // a history entry and a stash, by their places.
  GitMenu outlineMenu(int index, const GitMenuHooks& hooks);
  GitMenu commitMenu(int index, const GitMenuHooks& hooks);
  GitMenu stashMenu(int index, const GitMenuHooks& hooks);
  const GitOutlineState& outline() const { return outline_; }

 signals:
  void changed();
  void outlineChanged();
  void selectionChanged();

 private:
  QList<GitFileChange> selection(const QString& id, bool staged) const;
  void syncOutline();
  void publishRows();

  GitOutlineState outline_;
  QVariantList outlineRows_;

  IslandGitBoard& board_;
  GitBoardHost* host_;
  bool attached_ = false;
};

}  // namespace zarp::native_island
