// Which Claude Code sessions of the Claude desktop app the user has seen
// there: the app's unread list in its Local Storage, its session records
// (app session id → Claude Code session id, archived or not) and, when the
// unread list cannot be read, the session last focused according to its
// log. Only ever read as plain files; every failure is silent. The app's
// folders are those of its Linux build (Electron's user data folder under
// $XDG_CONFIG_HOME/Claude); Linux has no such app, so on this desktop they
// are absent and nothing is cleared. Pure functions, any thread.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace zarp::native_island {

// The web origin under which the app keeps its Local Storage.
inline constexpr const char* kClaudeWebOrigin = "https://claude.ai";
inline constexpr double kClaudeUnreadGraceSeconds = 15;

struct ClaudeDesktopFolders {
  QString localStorage;  // .../Claude/Local Storage/leveldb
  QString sessions;      // .../Claude/claude-code-sessions
  QString log;           // .../Claude/logs/main.log
};
ClaudeDesktopFolders claudeDesktopFolders(const QString& home);

// name ":" size ":" modified (seconds since 2001) of every ".log" and ".ldb"
// file, sorted by name, joined with "|"; empty for an unreadable folder.
QString claudeLocalStorageStamp(const QString& folder);
// "epitaxy-unread-v1" → state → unreadIds; none when any piece is missing.
std::optional<QSet<QString>> readClaudeUnreadIds(const QString& folder);
// Adds the records not yet mapped: "local_*.json" anywhere below the
// folder, its name without extension → the "cliSessionId" of its head.
QHash<QString, QString> updateClaudeSessionMap(QHash<QString, QString> map, const QString& folder);
// The "cliSessionId" of every record whose "isArchived" is not the Boolean
// true; none when any record cannot be read or parsed.
std::optional<QSet<QString>> activeClaudeSessionIds(const QString& folder);
// The session the app's log names last in "setFocusedSession".
std::optional<QString> claudeFocusedSessionFromLog(const QString& log);

struct ClaudeSeenContext {
  QHash<QString, QString> inverted;  // Claude Code id → app session id (first pair wins)
  std::optional<QSet<QString>> unread;
  std::optional<QString> focused;
  QDateTime now;
  QHash<QString, QDateTime> unreadSince;
};
QHash<QString, QString> invertClaudeSessionMap(const QHash<QString, QString>& map);
bool seenInClaudeDesktop(const QString& id, const ClaudeSeenContext& context);

}  // namespace zarp::native_island
