// Opening the island on a session by itself: first whether the user already
// looks at the session's terminal (a window-system question, so asked on
// the front queue, never on the main thread), then the island opened on the
// agents tab with the session first in a held order and open.
#include "agents/hub/agent_sessions_model.h"

namespace zarp::native_island {

void AgentSessionsModel::afterFrontProbe(const AgentSession& session, FrontAnswer then) {
  const bool alertInFront = host_.preferenceFlag("agentAlertInFront");
  AgentIslandHost* host = &host_;
  // The probe's inputs are read here, on the main thread; the worker only asks.
  const AgentFrontProbe probe = alertInFront ? AgentFrontProbe{} : host_.frontProbe(session);
  offMain(
      front_,
      [host, alertInFront, probe]() -> std::optional<bool> {
        if (alertInFront) return false;  // the user is alerted even while looking
        return host->sessionInFront(probe);
      },
      [then = std::move(then)](AgentSessionsModel& model, std::optional<bool> inFront) { then(model, inFront); });
}

void AgentSessionsModel::openIslandOnSession(const QString& id) {
  host_.selectAgentsTab();
  autoOpened_ = true;
  host_.autoOpenIsland();
  QStringList order{id};
  for (const AgentSession& shown : displayed())
    if (shown.id != id) order.append(shown.id);
  listFrozen_ = order;
  detail_ = id;
  host_.sizeChanged();
  notify();
}

}  // namespace zarp::native_island
