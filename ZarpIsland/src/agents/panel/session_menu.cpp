#include "agents/panel/session_menu.h"

#include "agents/panel/row_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

QList<RowMenuEntry> rowMenuEntries(const AgentSession& session) {
  using E = RowMenuEntry;
  const bool local = !session.host, own = session.isOwnAssistantSession();
  QList<E> entries{E::toggleDetail};
  if (local) entries.append(E::jump);
  if (!own) entries.append(E::revealTask);
  if (session.source == "claude" && session.permissionMode) entries.append(E::permissionMode);
  if (local && !own) entries.append(E::newSessionHere);
  entries.append({E::copyFolder, E::separator, E::archive, E::hide, E::separator, E::hideFolder});
  if (!promptPrefix(session).isEmpty()) entries.append(E::hidePrompt);
  return entries;
}

HideFolderEntry hideFolderEntry(const AgentSession& session, const AgentSessionMap& agents) {
  HideFolderEntry entry;
  if (session.root) {
    entry.path = *session.root;
    entry.title = pick("Hide all sessions in this project…", "隐藏整个项目的会话…");
  } else {
    entry.path = session.cwd;
    entry.title = pick("Hide sessions in this folder and subfolders…", "隐藏此目录及子目录的会话…");
  }
  entry.enabled = !entry.path.isEmpty();
  if (!entry.enabled) return entry;
  int count = 0;
  for (const auto& [id, other] : agents)
    if (other.cwd.contains(entry.path)) ++count;
  const QString n = QString::number(count);
  entry.info = {
      entry.path,
      islandEnglish() ? "All sessions whose working directory contains this path (" + n + " now)"
                      : "工作目录包含此路径的所有会话（当前 " + n + " 个）",
      pick("Includes subfolders and future sessions", "包含子目录，今后的新会话也会隐藏"),
      pick("Restore in Settings → AI sessions → Hidden folders", "恢复：设置 → AI 编程会话 → 隐藏这些目录的会话")};
  entry.confirm = pick("Confirm hiding all matching sessions", "确认隐藏匹配的全部会话");
  return entry;
}

Json revealAgentTaskMessage(const AgentSession& session) {
  Json message{{"action", "reveal-agent-task"}, {"session", session.id.toStdString()}};
  if (session.taskId) message["task"] = session.taskId->toStdString();
  return message;
}

}  // namespace zarp::native_island
