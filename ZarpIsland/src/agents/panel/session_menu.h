// Entries of a session's context menu as data: the hide-by-folder entry
// with its submenu's lines, and the message that asks the core to show the
// session's task. The controller builds the native menu from them.
#pragma once

#include <QString>
#include <QStringList>

#include "agents/agent_session.h"
#include "agents/sessions/session_rules.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

struct HideFolderEntry {
  QString title;
  QString path;          // the project root, else the working folder
  bool enabled = false;  // false (and no submenu) without a path
  QStringList info;      // the submenu's disabled lines, the path first
  QString confirm;       // the item that adds the folder rule
};

// The entries of a session's context menu, in order, as far as the
// session offers them: no jump or new session for a remote one, no task
// board or new session for the program's own assistant, the permission
// modes only for Claude Code once its mode is known, the prompt rule only
// with a prompt prefix.
enum class RowMenuEntry {
  toggleDetail,
  jump,
  revealTask,
  permissionMode,
  newSessionHere,
  copyFolder,
  separator,
  archive,
  hide,
  hideFolder,
  hidePrompt
};
QList<RowMenuEntry> rowMenuEntries(const AgentSession& session);

HideFolderEntry hideFolderEntry(const AgentSession& session, const AgentSessionMap& agents);
// {"action": "reveal-agent-task", "session": id} plus "task" when linked.
Json revealAgentTaskMessage(const AgentSession& session);

}  // namespace zarp::native_island
