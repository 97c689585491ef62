// Pending requests in the sessions' model: a "wait" envelope listed as a
// request, the decisions the cards make written back exactly once, the
// requests a later hook event or the agent's hang-up settles, and the
// island's attention for a new one.
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include "agents/hub/agent_sessions_model.h"
#include "agents/sessions/hook_events.h"

namespace zarp::native_island {

namespace {

// Turns a hook envelope that waits for an answer into an entry in requests_, and takes that entry
// out again by a decision, a settling event or a hang-up. Decisions from the cards meet in
// resolveAgentRequest, which replies on the channel, unlists the request and sets a waiting
// session back to working. An empty reply means the island made no decision. Removal goes by
// request id, so callers may pass copies. Changes to the list are followed by resizing, a collapse
// check and notify.
bool handledOnTheIsland(const QString& source) { return source == "claude" || source == "codex"; }

}  // namespace

// The envelope is first applied as an ordinary hook event, so it still counts when the request is
// refused below. Each refusal replies with no decision instead of leaving the channel waiting.
void AgentSessionsModel::handleAgentRequest(const Json& envelope, ReplyChannelPtr channel) {
  handleHookEvent(envelope);
  const QString id = newRequestId ? newRequestId() : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  std::optional<AgentPendingRequest> request = pendingRequestFromEnvelope(envelope, id, now());
  auto unanswered = [&] { channel->reply(std::nullopt); };
  if (!request) return unanswered();
  if (!host_.preferenceFlag("enabled") || !host_.preferenceFlag("agentApprovals")) return unanswered();
  auto session = agents_.find(request->sessionId);
  if (session == agents_.end() || session->second.isOwnAssistantSession()) return unanswered();
  if (!handledOnTheIsland(request->source)) return unanswered();
  request->toolUseId = matchToolUse(recentToolUses_.value(request->sessionId), request->tool, request->input);
  request->channel = channel;

  // The callback may run after the model is gone, so it goes through a guarded pointer and its own
  // copy of the request.
  QPointer<AgentSessionsModel> self(this);
  channel->onHangup = [self, copy = *request] {
    if (self) self->agentHungUp(copy);
  };
  requests_.push_back(*request);
  resized();
  autoCollapseIsland();
  // The request must be listed before it is announced. The pointer refers into requests_ and holds
  // only until that vector changes.
  announceAgentRequest(&requests_.back());
  notify();
}

// The result points into requests_ and is invalid once the list changes; null for an unknown id.
const AgentPendingRequest* AgentSessionsModel::request(const QString& id) const {
  for (const AgentPendingRequest& request : requests_)
    if (request.id == id) return &request;
  return nullptr;
}

void AgentSessionsModel::resolveAgentRequest(const AgentPendingRequest& given,
                                             const std::optional<std::string>& reply) {
  // The caller's reference may point into the list this changes.
  const AgentPendingRequest request = given;
  if (request.channel) request.channel->reply(reply);
  std::erase_if(requests_, [&](const AgentPendingRequest& listed) { return listed.id == request.id; });
  // Only a real decision moves the session on; with an empty reply its status stays. A session
  // that no longer needs attention is not overwritten either.
  if (reply) {
    auto found = agents_.find(request.sessionId);
    if (found != agents_.end() && agentStatusNeedsAttention(found->second.status)) {
      AgentSession next = found->second;
      next.status = AgentStatus::working;
      next.updated = now();
      storeSession(next);
    }
  }
  resized();
  autoCollapseIsland();
  notify();
}

void AgentSessionsModel::approveAgentRequest(const AgentPendingRequest& request, bool remember,
                                             const std::optional<Json>& updatedInput) {
  const AllowDecision decision = allowDecision(request, remember, updatedInput);
  resolveAgentRequest(request,
                      permissionReply(true, request.source, decision.updatedInput, decision.updatedPermissions, {}));
}

void AgentSessionsModel::approveAndAcceptEdits(const AgentPendingRequest& request) {
  resolveAgentRequest(request, permissionReply(true, request.source, request.input,
                                               std::vector<Json>{acceptEditsPermissionUpdate()}, {}));
}

void AgentSessionsModel::approvePlan(const AgentPendingRequest& request) {
  resolveAgentRequest(request, permissionReply(true, request.source, request.input, std::nullopt, {}));
}

void AgentSessionsModel::denyAgentRequest(const AgentPendingRequest& request, const QString& message) {
  resolveAgentRequest(request, permissionReply(false, request.source, std::nullopt, std::nullopt, message));
}

// The answers travel as the updated input of an allow reply.
void AgentSessionsModel::answerQuestions(const AgentPendingRequest& request, const QMap<QString, QString>& answers) {
  resolveAgentRequest(request,
                      permissionReply(true, request.source, answersInput(request.input, answers), std::nullopt, {}));
}

// Unlists without writing to the channel, which suits a peer that has hung up.
void AgentSessionsModel::removeAgentRequest(const QString& id) {
  if (!request(id)) return;
  std::erase_if(requests_, [&](const AgentPendingRequest& listed) { return listed.id == id; });
  resized();
  autoCollapseIsland();
  notify();
}

void AgentSessionsModel::dismissAllRequests() {
  // A copy is walked, so requests_ may change during the loop.
  const std::vector<AgentPendingRequest> all = requests_;
  for (const AgentPendingRequest& request : all) dismissAgentRequest(request);
}

void AgentSessionsModel::agentHungUp(const AgentPendingRequest& request) {
  removeAgentRequest(request.id);
  // The delay leaves time for a later event to show what the session does. With this as context,
  // the timer does not fire on a destroyed model.
  QTimer::singleShot(hangUpIdleDelayMs, this, [this, request] {
    auto found = agents_.find(request.sessionId);
    if (found == agents_.end() || !agentStatusNeedsAttention(found->second.status)) return;
    // For a request created at 12:00:00, an update at 12:00:03 keeps the session's status, while
    // one at 12:00:00.4 still lets it go idle.
    if (found->second.updated > request.created.addSecs(1)) return;
    for (const AgentPendingRequest& other : requests_)
      if (other.sessionId == request.sessionId) return;
    AgentSession next = found->second;
    next.status = AgentStatus::idle;
    storeSession(next);
    resized();
    notify();
  });
}

void AgentSessionsModel::settleRequestsForEvent(const Json& payload) {
  const QStringList settled = requestsSettledByEvent(requests_, payload);
  if (settled.isEmpty()) return;
  for (auto it = requests_.begin(); it != requests_.end();) {
    if (settled.contains(it->id)) {
      if (it->channel) it->channel->reply(std::nullopt);
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
  resized();
  autoCollapseIsland();
  notify();
}

void AgentSessionsModel::openRequestSession(const AgentPendingRequest& request) {
  openAgentDetail(request.sessionId);
  // openAgentDetail has just frozen the displayed order, so the move to the front must come after
  // it: A, B, C with a request for B becomes B, A, C.
  QStringList order = listFrozen_.value_or(QStringList());
  order.removeAll(request.sessionId);
  order.prepend(request.sessionId);
  listFrozen_ = order;
  notify();
}

void AgentSessionsModel::announceAgentRequest(const AgentPendingRequest* request) {
  if (!host_.preferenceFlag("enabled") || !host_.preferenceFlag("showAgents")) return;
  if (host_.screenSleepingOrLocked()) return;
  if (!host_.agentsTabVisible()) return;
  const bool listedSession = request && sessionIds(listed()).contains(request->sessionId);
  if (host_.islandOpen()) {
    if (host_.islandTab() == kAgentsTab) {
      // A detail view or composer already in use is not replaced by the new request.
      if (request && !detail_ && !composerFocus_ && listedSession) {
        openRequestSession(*request);
        host_.sizeChanged();
      }
    } else {
      host_.sizeChanged();
    }
    return;
  }
  if (host_.popUpsPaused()) return;
  host_.selectAgentsTab();
  autoOpened_ = true;
  host_.autoOpenIsland();
  // listedSession is true only for a non-null request, so the dereference holds. Otherwise the
  // island opens on the attention list.
  if (listedSession) openRequestSession(*request);
  else attentionOnly_ = true;
  notify();
}

}  // namespace zarp::native_island
