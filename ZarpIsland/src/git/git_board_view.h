// The board as the QML views read it: plain lists and maps of what the
// panel draws, the panel's texts in the island's language, and the actions
// of its controls. One `changed` signal, following the board's.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "git/git_board.h"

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
  Q_PROPERTY(QVariantMap prompt READ prompt NOTIFY changed)
  Q_PROPERTY(double panelHeight READ panelHeight NOTIFY changed)
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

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
  QVariantMap prompt() const;
  double panelHeight() const { return board_.panelHeight(); }
  QVariantMap texts() const;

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

 signals:
  void changed();

 private:
  QList<GitFileChange> selection(const QString& id, bool staged) const;

  IslandGitBoard& board_;
  GitBoardHost* host_;
  bool attached_ = false;
};

}  // namespace zarp::native_island
