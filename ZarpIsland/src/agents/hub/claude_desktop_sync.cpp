// The unread marks of the Claude desktop app's sessions cleared once the app
// shows the user has seen them there: one read at a time on the titles
// queue, the Local Storage read again only when its files changed, the
// session records only when an unread session is not mapped yet.
#include "agents/hub/agent_sessions_model.h"
#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

void AgentSessionsModel::refreshClaudeDesktopUnread() {
  QStringList candidates;
  for (const QString& id : unread_) {
    auto found = agents_.find(id);
    if (found != agents_.end() && found->second.bundle == kClaudeDesktopBundleId) candidates.append(id);
  }
  if (candidates.isEmpty() || claudeUnreadBusy_) return;
  claudeUnreadBusy_ = true;
  const ClaudeDesktopFolders folders = claudeFolders ? *claudeFolders : claudeDesktopFolders(home_);
  struct Read {
    QString stamp;
    std::optional<QSet<QString>> unread;
    QHash<QString, QString> sessions;
    std::optional<QString> focused;
  };
  offMain(
      titles_,
      [folders, candidates, stamp = claudeUnreadStamp_, unread = claudeUnread_, sessions = claudeSessions_] {
        Read read;
        read.stamp = claudeLocalStorageStamp(folders.localStorage);
        read.unread = read.stamp == stamp ? unread : readClaudeUnreadIds(folders.localStorage);
        read.sessions = sessions;
        const QList<QString> mapped = sessions.values();
        if (!std::all_of(candidates.begin(), candidates.end(), [&](const QString& id) { return mapped.contains(id); }))
          read.sessions = updateClaudeSessionMap(sessions, folders.sessions);
        if (!read.unread) read.focused = claudeFocusedSessionFromLog(folders.log);
        return read;
      },
      [](AgentSessionsModel& model, Read read) {
        model.claudeUnreadBusy_ = false;
        model.claudeUnreadStamp_ = read.stamp;
        model.claudeUnread_ = read.unread;
        model.claudeSessions_ = read.sessions;
        const ClaudeSeenContext context{invertClaudeSessionMap(read.sessions), read.unread, read.focused, model.now(),
                                        model.unreadSince_};
        bool cleared = false;
        for (const QString& id : QStringList(model.unread_.values()))
          if (seenInClaudeDesktop(id, context)) {
            model.markSessionSeen(id);
            cleared = true;
          }
        if (cleared) model.notify();
      });
}

}  // namespace zarp::native_island
