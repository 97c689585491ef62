// The board's repository tabs: repositories of the agent sessions, the ones
// added by hand and the recent ones, merged into one ordered list.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "agents/agent_session.h"

namespace zarp::native_island {

// In order of precedence when several sessions share a repository.
enum class GitRepoState { none, finished, needsYou, working };

struct GitRepo {
  QString path;
  GitRepoState state = GitRepoState::none;
  std::optional<QDateTime> updated;  // latest session activity; none without sessions
  bool operator==(const GitRepo&) const = default;
};

struct GitRepoSession {
  QString root;
  AgentStatus status = AgentStatus::ready;
  QDateTime updated;
};

// Session and recent tabs, hand-added tabs and the recent list are capped here.
inline constexpr int kGitRepoLimit = 8;

// "~" expanded, "." and ".." pieces and doubled slashes folded, no trailing
// slash (except the root itself).
QString standardizeRepoPath(const QString& path);

// The sessions that count: local, not the application's own assistant,
// with a working folder.
QList<AgentSession> boardSessions(const QList<AgentSession>& sessions);

// Session repositories (latest activity first, then by path), then recent
// entries not already there; the first `limit`.
QList<GitRepo> reposFromSessions(const QList<GitRepoSession>& sessions, const QStringList& recent, int limit);

// Hand-added repositories first (with their sessions' state when they have
// any), then `list`; closed paths and repeats dropped.
QList<GitRepo> mergeRepos(const QList<GitRepo>& list, const QStringList& manual, const QSet<QString>& closed);

// `path` at the front of the recent list, without repeats, at most `limit`.
QStringList recentAdding(const QString& path, const QStringList& recent, int limit);

}  // namespace zarp::native_island
