#include "agents/panel/session_lists.h"

#include <algorithm>

namespace zarp::native_island {

QList<AgentSession> visibleSessions(const AgentListInputs& in) {
  QList<AgentSession> out;
  for (const auto& [id, session] : in.agents)
    if (!in.archived.contains(id) && !isHiddenByRules(session, in.hiddenDirs, in.hiddenPrompts)) out.append(session);
  return out;
}

QList<AgentSession> listedSessions(const AgentListInputs& in) {
  QList<AgentSession> sessions = visibleSessions(in);
  std::sort(sessions.begin(), sessions.end(), sessionListOrder);
  return sortIdsByManualOrder(sessions, in.manualOrder);
}

QList<AgentSession> displayedSessions(const AgentListInputs& in) {
  return sortSessionsByManualOrder(listedSessions(in), in.frozen);
}

QStringList sessionIds(const QList<AgentSession>& sessions) {
  QStringList ids;
  for (const AgentSession& session : sessions) ids.append(session.id);
  return ids;
}

}  // namespace zarp::native_island
