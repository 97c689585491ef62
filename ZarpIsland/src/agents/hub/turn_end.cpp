// A finished turn: the unread mark, the done sound unless the user already
// looks at the session (asked off the main thread), and the done card that
// opens the island when the preferences allow and nothing is in the way;
// the card's Return (to the session's terminal) and the island's collapse,
// which takes the card away.
#include "agents/hub/agent_sessions_model.h"
#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

void AgentSessionsModel::handleTurnEnded(const AgentSession& session, const std::optional<QString>& sound,
                                         bool markUnread, std::optional<bool> showCard) {
  if (hidden(session)) return;
  if (markUnread) {
    unread_.insert(session.id);
    unreadSince_[session.id] = now();
    notify();
  }
  const bool reveal = showCard.value_or(markUnread) && host_.preferenceFlag("enabled") &&
                      host_.preferenceFlag("showAgents") && host_.preferenceFlag("agentRevealOnDone") &&
                      !host_.screenSleepingOrLocked();
  if (!reveal && !sound) return;
  afterFrontProbe(session, [id = session.id, sound, reveal](AgentSessionsModel& model, std::optional<bool> inFront) {
    model.revealDoneSession(id, sound, reveal, inFront);
  });
}

void AgentSessionsModel::revealDoneSession(const QString& id, const std::optional<QString>& sound, bool reveal,
                                           std::optional<bool> inFront) {
  auto found = agents_.find(id);
  if (found == agents_.end() || hidden(found->second)) return;
  // Undecided still plays; only a sure "in front" keeps quiet.
  if (sound && inFront != true) host_.playAgentSound(*sound, *sound);
  if (!reveal) return;
  // From here an undecided answer counts as in front: no pop-up on a guess.
  if (inFront.value_or(true)) return;
  if (!host_.agentsTabVisible() || !host_.preferenceFlag("agentRevealOnDone") || host_.islandOpen() ||
      host_.popUpsPaused())
    return;
  doneReveal_ = id;
  attentionOnly_ = true;
  openIslandOnSession(id);
}

void AgentSessionsModel::revealDangerSession(const AgentSession& session) {
  if (hidden(session) || host_.islandOpen()) return;
  if (!host_.preferenceFlag("enabled") || !host_.preferenceFlag("showAgents") || host_.popUpsPaused() ||
      host_.screenSleepingOrLocked())
    return;
  afterFrontProbe(session, [id = session.id](AgentSessionsModel& model, std::optional<bool> inFront) {
    // A user who looks at the session sees the danger there already.
    if (inFront == true || model.host_.islandOpen() || model.host_.popUpsPaused()) return;
    auto found = model.agents_.find(id);
    if (found == model.agents_.end() || model.hidden(found->second) || !found->second.danger) return;
    if (!model.host_.agentsTabVisible()) return;
    model.openIslandOnSession(id);
  });
}

std::optional<AgentSession> AgentSessionsModel::doneRevealSession() const {
  if (!doneReveal_) return std::nullopt;
  auto found = agents_.find(*doneReveal_);
  if (found == agents_.end()) return std::nullopt;
  return found->second;
}

bool AgentSessionsModel::jumpFromDoneCard() {
  const std::optional<AgentSession> session = doneRevealSession();
  if (!session) return false;
  setAgentLastVisited(session->id);
  markSessionSeen(session->id);
  host_.jumpToSession(*session);
  doneReveal_.reset();
  host_.collapseIsland();
  notify();
  return true;
}

void AgentSessionsModel::islandCollapsed(bool keepExpanded) {
  const bool had = doneReveal_.has_value() || (!keepExpanded && detail_.has_value());
  doneReveal_.reset();
  if (!keepExpanded) {
    detail_.reset();
    listFrozen_.reset();
  }
  if (had) notify();
}

}  // namespace zarp::native_island
