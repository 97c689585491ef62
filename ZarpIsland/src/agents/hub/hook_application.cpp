// The road of one hook event into the sessions map, and what a changed
// session sets off: the memory of recent tool calls, un-archiving, the
// attention cue with its reveal and notice, the delayed check of tool calls
// that block on the user, title reads and the collapse of a revealed island.
#include <QTimer>

#include "agents/hub/agent_sessions_model.h"
#include "agents/requests/danger_guard.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents/sessions/reducer.h"
#include "agents/transcripts/transcript_title.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// Time a tool that may block on the user gets to finish before its session is marked as needing
// attention.
constexpr int kBlockingToolDelayMs = 1200;
// Counted per session, while the background limit below counts session ids in all.
constexpr qsizetype kRecentToolUsesKept = 8;
constexpr qsizetype kBackgroundRunsKept = 50;

// Compares the last non-empty part of the path, so a trailing slash does not matter:
// "/tmp/zarp-calendar-agent-42/" matches run "42". An empty run matches nothing, or a folder named
// with the bare prefix would count.
bool isQuietRun(const QString& cwd, const QString& run) {
  return !run.isEmpty() && cwd.section('/', -1, -1, QString::SectionSkipEmpty) == "zarp-calendar-agent-" + run;
}

}  // namespace

// Events pass the filters first, then settle open requests, then reduce the prior session to the
// next one, which is stored before any cue, title read or routing uses it. An event that fails a
// filter leaves the sessions as they were, except that an internal Codex prompt also removes its
// session. promoteBlockingTool calls this again with a payload it builds itself.
void AgentSessionsModel::handleHookEvent(const Json& envelope) {
  const QString source = agentSourceKey(envelope);
  const Json* payload = jsonMember(envelope, "payload");
  if (!payload || !payload->is_object()) return;
  const std::optional<NormalizedHookEvent> event = normalizeHookEvent(source, *payload);
  if (!event) return;
  const std::optional<QString> id = jsonText(event->payload, "session_id");
  if (!id) return;
  if (const auto cwd = jsonText(event->payload, "cwd"))
    for (const QString& run : quietRuns)
      if (isQuietRun(*cwd, run)) return;
  if (backgroundRuns_.contains(*id)) return;
  // Such a session may already be listed from an earlier event, so it is taken out, and its later
  // events stop at the check above.
  if (const auto prompt = jsonText(event->payload, "prompt"); prompt && isCodexInternalPrompt(source, *prompt)) {
    markBackgroundRun(*id);
    return;
  }
  // Comes before the reduction, so requests are settled even by an event for which the reducer
  // returns no session.
  settleRequestsForEvent(event->payload);

  if (event->name == "PreToolUse" && !jsonMember(event->payload, "agent_id")) {
    if (const auto toolUseId = jsonText(event->payload, "tool_use_id")) {
      const Json* input = jsonMember(event->payload, "tool_input");
      QList<AgentTranscriptToolCall>& calls = recentToolUses_[*id];
      // The newest call goes last; a ninth one pushes out the first.
      calls.append({*toolUseId, jsonText(event->payload, "tool_name").value_or(QString()),
                    input && input->is_object() ? *input : Json::object(), false});
      while (calls.size() > kRecentToolUsesKept) calls.removeFirst();
    }
  } else if (event->name == "SessionEnd") {
    recentToolUses_.remove(*id);
  }

  // A copy, because the map entry is overwritten by storeSession while the old status is still
  // needed for the comparisons and the routing below.
  std::optional<AgentSession> prior;
  if (auto found = agents_.find(*id); found != agents_.end()) prior = found->second;
  const bool neededAttention = prior && agentStatusNeedsAttention(prior->status);
  if (jsonText(envelope, "source") == QString("codex") && codexTrustPending_) verifyCodexTrustIfDue();

  std::optional<AgentSession> next = reduceHookEvent(envelope, prior, now(), dangerReason);
  if (!next) return;
  if (event->name == "UserPromptSubmit" && neededAttention && hasRequestOf(*id)) {
    // A follow-up queued behind the agent's own permission dialog: the
    // session still waits for that answer.
    next->status = prior->status;
    next->tool = prior->tool;
    next->detail = prior->detail;
    next->danger = prior->danger;
  }
  storeSession(*next);

  // Comes before hidden() is asked, so the answer already reflects the un-archiving.
  if (archived_.contains(*id) && (event->name == "UserPromptSubmit" || agentStatusNeedsAttention(next->status)))
    archived_.remove(*id);
  const bool isHidden = hidden(*next);
  // Once a title is known, the transcript is read again only at these three events, not on every
  // tool call.
  if (!next->title || event->name == "SessionStart" || event->name == "UserPromptSubmit" || event->name == "Stop")
    refreshSessionTitle(*next);

  // Only the step into a waiting status gives a cue. A second event that arrives while the session
  // still waits finds neededAttention true and stays silent.
  if (agentStatusNeedsAttention(next->status) && !neededAttention && host_.preferenceFlag("enabled") && !isHidden) {
    const bool question = next->status == AgentStatus::question;
    host_.playAgentSound(question ? "question" : "attention", question ? "question" : "approval");
    autoRevealSession(*next);
    notifyAgentAttention(*next, question);
    host_.pushAttentionAlert(*next, question);
  }

  // Starting such a tool does not prove that it blocks, since it may be allowed already. The check
  // therefore runs later and acts only if the same tool is still running.
  if (event->name == "PreToolUse" && !jsonMember(event->payload, "agent_id") && next->tool != "AskUserQuestion") {
    if (const auto status = toolAttentionStatus(next->tool, jsonMember(event->payload, "tool_input"))) {
      const QString tool = next->tool;
      const bool question = *status == AgentStatus::question;
      const std::optional<QString> cwd = jsonText(event->payload, "cwd");
      // Everything is captured by value because the timer fires after this call has returned. With
      // the model as context object, the timer is dropped if the model is destroyed first.
      QTimer::singleShot(kBlockingToolDelayMs, this, [this, sid = *id, tool, question, cwd, envelope] {
        promoteBlockingTool(sid, tool, question, cwd, envelope);
      });
    }
  }
  if (routeHookEvent) routeHookEvent(event->name, prior, *next);
  resized();
  autoCollapseIsland();
}

void AgentSessionsModel::markBackgroundRun(const QString& sessionId) {
  // Removing before appending keeps each id once and moves it to the newest end, so a run marked
  // again is the last to be forgotten.
  backgroundRuns_.removeAll(sessionId);
  backgroundRuns_.append(sessionId);
  while (backgroundRuns_.size() > kBackgroundRunsKept) backgroundRuns_.removeFirst();
  if (agents_.count(sessionId)) {
    AgentSessionMap next = agents_;
    next.erase(sessionId);
    setAgents(std::move(next));
  }
  recentToolUses_.remove(sessionId);
  unread_.remove(sessionId);
  // The open detail must not point to a session that was just removed, and the held list order
  // goes with it.
  if (detail_ == sessionId) {
    detail_.reset();
    listFrozen_.reset();
  }
  host_.sizeChanged();
}

// Runs when the delay is over. A tool that finished in time has left a different status or tool
// name, so nothing happens.
void AgentSessionsModel::promoteBlockingTool(const QString& sessionId, const QString& tool, bool question,
                                             const std::optional<QString>& cwd, const Json& envelope) {
  auto found = agents_.find(sessionId);
  if (found == agents_.end()) return;
  if (found->second.status != AgentStatus::runningTool || found->second.tool != tool) return;
  Json payload{{"hook_event_name", "Notification"},
               {"session_id", sessionId.toStdString()},
               {"notification_type", question ? "elicitation_dialog" : "permission_prompt"}};
  if (cwd) payload["cwd"] = cwd->toStdString();
  // Keeps the envelope's other members, such as its source, and replaces only the payload. As a
  // Notification it skips the PreToolUse branch, so no further timer is set.
  Json copy = envelope;
  copy["payload"] = std::move(payload);
  handleHookEvent(copy);
}

void AgentSessionsModel::autoRevealSession(const AgentSession& session) {
  if (isHiddenByRules(session, host_.preferenceText("agentHiddenDirs"), host_.preferenceText("agentHiddenPrompts")))
    return;
  if (host_.islandOpen()) return;  // an open island is left alone (no computer-use access cards here)
  if (!host_.preferenceFlag("enabled") || !host_.preferenceFlag("showAgents") || host_.popUpsPaused() ||
      host_.screenSleepingOrLocked())
    return;
  afterFrontProbe(session, [session](AgentSessionsModel& model, std::optional<bool> inFront) {
    // Undecided counts as in front: no pop-up on a guess.
    model.revealAfterFrontProbe(session, inFront.value_or(true));
  });
}

// The probe answers later, so the island and pause state are checked again and the session is
// looked up afresh: it may have been answered, hidden or removed meanwhile.
void AgentSessionsModel::revealAfterFrontProbe(const AgentSession& session, bool inFront) {
  if (inFront || host_.islandOpen() || host_.popUpsPaused()) return;
  auto found = agents_.find(session.id);
  if (found == agents_.end() || hidden(found->second) || !agentStatusNeedsAttention(found->second.status)) return;
  if (!host_.agentsTabVisible()) return;
  host_.selectAgentsTab();
  autoOpened_ = true;
  host_.autoOpenIsland();
  attentionOnly_ = true;
  notify();
}

// Closes only an island that opened by itself, and not while a request is open or a session needs
// attention.
void AgentSessionsModel::autoCollapseIsland() {
  if (!autoOpened_) return;
  if (!agentsListOpen()) {
    autoOpened_ = false;
    return;
  }
  if (doneReveal_ || !requests_.empty()) return;
  for (const auto& [id, session] : agents_)
    if (agentStatusNeedsAttention(session.status)) return;
  // Cleared even when the pointer is inside: the island then stays open, and later events no
  // longer collapse it.
  autoOpened_ = false;
  if (host_.pointerInsideBody()) return;
  host_.collapseIsland();
}

// File reading runs on the titles queue; only the result comes back to the model.
void AgentSessionsModel::refreshSessionTitle(const AgentSession& session) {
  if (!session.transcript) return;
  const QString path = *session.transcript;
  offMain(
      titles_, [path] { return std::make_pair(readTranscriptTitle(path), latestClaudeModel(path)); },
      [id = session.id](AgentSessionsModel& model, std::pair<std::optional<QString>, std::optional<QString>> found) {
        // Starts from the current entry, not from the session passed in, so changes made by events
        // during the read are kept.
        auto entry = model.agents_.find(id);
        if (entry == model.agents_.end()) return;
        AgentSession next = entry->second;
        // A value that was not found keeps the old one.
        if (found.second && found.second != next.model) next.model = found.second;
        if (found.first && found.first != next.title) next.title = found.first;
        if (next == entry->second) return;
        model.storeSession(next);
        model.resized();
      });
}

int AgentSessionsModel::activeSessionCount() const {
  if (!hooksInstalled_) return 0;
  int count = 0;
  for (const AgentSession& session : visible())
    if (session.status != AgentStatus::ended) ++count;
  return count;
}

// A waiting session decides the color at once, while a failed one is only remembered, so waiting
// wins whatever the order.
std::optional<AgentRgb> AgentSessionsModel::attentionColor() const {
  bool failed = false;
  for (const AgentSession& session : visible()) {
    if (agentStatusNeedsAttention(session.status)) return statusColor(AgentStatus::waiting);
    failed = failed || session.status == AgentStatus::failed;
  }
  if (failed) return statusColor(AgentStatus::failed);
  return std::nullopt;
}

void AgentSessionsModel::notifyAgentAttention(const AgentSession& session, bool question) {
  if (session.isOwnAssistantSession() || !host_.preferenceFlag("agentNotify")) return;
  const QString title =
      sessionLabel(session, home_) + (session.title && !session.title->isEmpty() ? " · " + *session.title : QString());
  // An approval for tool "Bash" with detail "npm test" reads "Needs approval: Bash npm test" in
  // English.
  const QString body = question ? QString::fromStdString(localized({"Has a question for you", "有问题等你回答"}))
                                : QString::fromStdString(localized({"Needs approval: ", "等你审批："})) + session.tool +
                                      " " + session.detail;
  host_.sendToCore(Json{{"action", "agent-notify"},
                        {"title", title.toStdString()},
                        {"body", singleLine(body, 240).toStdString()},
                        {"session", session.id.toStdString()}});
}

}  // namespace zarp::native_island
