// Keeping the sessions in line with their transcripts: the 2-second poll
// reads the tail of each changed local transcript and applies it (Codex
// turns and questions, requests the user settled in the terminal, the last
// reply), and the 30-second heartbeat removes sessions whose transcript or
// desktop conversation has gone.
#include <syslog.h>

#include <QFileInfo>

#include "agents/hub/agent_sessions_model.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents/sessions/session_json.h"
#include "agents/transcripts/transcript_tail.h"

namespace zarp::native_island {

namespace {

// The limit is strict: a session updated 60 seconds ago is left alone, one at 61 may go.
constexpr qint64 kQuietBeforeRemovalSeconds = 60;

// Both times go in, so a written transcript or an updated session makes a new stamp and with it a
// new read. Seventeen significant digits are enough to tell any two doubles apart.
QString stampOf(const QDateTime& modified, const QDateTime& updated) {
  return QString::number(secondsSinceReferenceDate(modified), 'g', 17) + "|" +
         QString::number(secondsSinceReferenceDate(updated), 'g', 17);
}

}  // namespace

void AgentSessionsModel::pollTranscripts() {
  if (!hooksInstalled_) return;
  if (hub_) hub_->reclaimSocketIfNeeded();
  // Stamps of sessions that have gone are dropped first. The loop has no step of its own because
  // erase already returns the next valid iterator.
  for (auto it = transcriptStamps_.begin(); it != transcriptStamps_.end();)
    it = agents_.count(it.key()) ? std::next(it) : transcriptStamps_.erase(it);
  for (const auto& [id, session] : agents_) {
    if (session.host || session.status == AgentStatus::ended || !session.transcript) continue;
    const QFileInfo info(*session.transcript);
    const QDateTime modified = info.lastModified().toUTC();
    if (!info.exists() || !modified.isValid()) continue;
    const QString stamp = stampOf(modified, session.updated);
    if (transcriptStamps_.value(id) == stamp) continue;
    // Stored before the read starts, so the next poll does not queue the same tail again while the
    // worker is busy. The worker gets a copy of the path and the result is matched by id, since
    // the session may have gone by then.
    transcriptStamps_[id] = stamp;
    offMain(
        titles_, [path = *session.transcript] { return readTranscriptTail(path); },
        [id](AgentSessionsModel& model, AgentTranscriptTail tail) { model.applyTranscriptTail(id, tail); });
  }
}

// The steps build on each other: synthetic events, then the question, then settled requests, then
// the reply. Each may store or drop the session, so it is looked up again by id instead of keeping
// an iterator across them.
void AgentSessionsModel::applyTranscriptTail(const QString& sessionId, const AgentTranscriptTail& tail) {
  auto found = agents_.find(sessionId);
  if (found == agents_.end()) return;
  if (!found->second.active && tail.at) {
    AgentSession next = found->second;
    // The earlier of the two times is taken, so `active` does not start out later than `updated`.
    next.active = std::min(next.updated, *tail.at);
    storeSession(next);
    resized();
  }
  if (auto again = agents_.find(sessionId); again != agents_.end())
    for (const Json& envelope : codexSyntheticEvents(tail, again->second)) handleHookEvent(envelope);
  applyCodexQuestion(sessionId, tail);
  // Only this session's requests are matched, as the tail tells nothing about others. They are
  // copied because settleRequests erases from requests_.
  std::vector<AgentPendingRequest> own;
  for (const AgentPendingRequest& request : requests_)
    if (request.sessionId == sessionId) own.push_back(request);
  settleRequests(settledRequestIds(own, tail.toolCalls), sessionId);
  auto current = agents_.find(sessionId);
  if (current == agents_.end()) return;
  if (const auto reply = replyFromTail(tail, current->second); reply && reply != current->second.reply) {
    AgentSession next = current->second;
    next.reply = reply;
    storeSession(next);
    resized();
  }
}

// A question whose id is new is sent through handleHookEvent as a Notification, the same way as a
// hook's own event. When the tail no longer holds a question, the stored one is cleared.
void AgentSessionsModel::applyCodexQuestion(const QString& sessionId, const AgentTranscriptTail& tail) {
  auto found = agents_.find(sessionId);
  if (found == agents_.end() || found->second.source != "codex") return;
  const AgentSession& session = found->second;
  if (tail.question) {
    if (session.status == AgentStatus::ended) return;
    if (codexQuestions_.value(sessionId) != tail.question->id && session.status != AgentStatus::question) {
      // Recorded before the event goes out, so the same id in a later tail takes the other branch
      // and is not announced twice.
      codexQuestions_[sessionId] = tail.question->id;
      Json payload{{"hook_event_name", "Notification"},
                   {"session_id", sessionId.toStdString()},
                   {"notification_type", "elicitation_dialog"},
                   {"message", tail.question->text.toStdString()}};
      if (!session.cwd.isEmpty()) payload["cwd"] = session.cwd.toStdString();
      handleHookEvent(Json{{"v", 2}, {"source", "codex"}, {"mode", "send"}, {"payload", std::move(payload)}});
      // The event may have replaced or dropped the entry that `session` refers to, so the question
      // is put on a freshly found one.
      auto again = agents_.find(sessionId);
      if (again == agents_.end()) return;
      AgentSession next = again->second;
      next.codexQuestion = tail.question;
      storeSession(next);
    } else {
      // The id was announced before, or the session already has the question status: no event is
      // sent, only the stored question and status are brought up to date.
      AgentSession next = session;
      next.codexQuestion = tail.question;
      next.status = AgentStatus::question;
      storeSession(next);
    }
    resized();
  } else if (session.codexQuestion) {
    AgentSession next = session;
    next.codexQuestion.reset();
    // Any other status was set by something else and is kept. From the question status, a
    // `working` of true or unset leads to working, and false leads to ready.
    if (next.status == AgentStatus::question)
      next.status = tail.working.value_or(true) ? AgentStatus::working : AgentStatus::ready;
    storeSession(next);
    resized();
  }
}

// The tool use id decides when the tail knows it: a done call settles the request, an open one
// keeps it, and nothing else is compared. Without an id, or with one the tail lacks, calls with
// the same tool name and equal input stand in.
QStringList AgentSessionsModel::settledRequestIds(const std::vector<AgentPendingRequest>& requests,
                                                  const QList<AgentTranscriptToolCall>& calls) {
  QStringList settled;
  for (const AgentPendingRequest& request : requests) {
    if (request.toolUseId) {
      bool seen = false, done = false;
      for (const AgentTranscriptToolCall& call : calls) {
        if (call.id != *request.toolUseId) continue;
        seen = true;
        done = done || call.done;
      }
      if (seen) {
        if (done) settled.append(request.id);
        continue;
      }
    }
    // Equal calls cannot be told apart, so every match must be done: with one done and one open
    // the request stays. No match also leaves it pending.
    bool any = false, allDone = true;
    for (const AgentTranscriptToolCall& call : calls) {
      if (call.name != request.tool || !json_equal(call.input, request.input)) continue;
      any = true;
      allDone = allDone && call.done;
    }
    if (any && allDone) settled.append(request.id);
  }
  return settled;
}

void AgentSessionsModel::settleRequests(const QStringList& ids, const QString& sessionId) {
  // Without this return, a session that needs attention but has no pending request would be set to
  // working below although nothing was settled.
  if (ids.isEmpty()) return;
  for (auto it = requests_.begin(); it != requests_.end();) {
    if (ids.contains(it->id)) {
      // The channel gets an empty answer before the request that holds it is erased.
      if (it->channel) it->channel->reply(std::nullopt);
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
  auto found = agents_.find(sessionId);
  if (found == agents_.end() || !agentStatusNeedsAttention(found->second.status)) return;
  // One request left for this session keeps it in its attention state.
  for (const AgentPendingRequest& request : requests_)
    if (request.sessionId == sessionId) return;
  AgentSession next = found->second;
  next.status = AgentStatus::working;
  storeSession(next);
  resized();
}

// When both prompts are known they must match, or the reply belongs to a different turn. The
// tail's prompt goes through promptForDisplay first so that both are compared in the same form. If
// either is empty, the reply is taken without this check.
std::optional<QString> AgentSessionsModel::replyFromTail(const AgentTranscriptTail& tail, const AgentSession& session) {
  if (tail.reply.isEmpty()) return std::nullopt;
  if (tail.prompt.isEmpty() || session.prompt.isEmpty()) return singleLine(tail.reply, 600);
  if (promptForDisplay(tail.prompt, session.isOwnAssistantSession()) == session.prompt)
    return singleLine(tail.reply, 600);
  return std::nullopt;
}

void AgentSessionsModel::agentHeartbeat() {
  if (codexTrustPending_) refreshAgentHooks();
  if (hooksInstalled_ && hub_) hub_->reclaimSocketIfNeeded();
  checkExternalRemovals();
  notify();  // relative times in the rows
}

void AgentSessionsModel::checkExternalRemovals() {
  // The worker gets copies, because agents_ may change on the main thread while it runs.
  QList<AgentSession> sessions;
  QStringList terminals;
  for (const auto& [id, session] : agents_) {
    sessions.append(session);
    if (!session.host && !session.tty.isEmpty() && session.status != AgentStatus::ended &&
        !terminals.contains(session.tty))
      terminals.append(session.tty);
  }
  // The terminal probe walks /proc for every tty: milliseconds each on a
  // busy machine, so it runs with the file checks on the worker and the
  // sweep on the main thread only looks its answers up.
  offMain(
      titles_,
      [this, sessions, terminals, probe = terminalProbe] {
        // Without a probe the set stays empty, so no terminal is reported as gone.
        QSet<QString> gone;
        for (const QString& tty : terminals)
          if (probe && !probe(tty)) gone.insert(tty);
        return std::make_pair(externalRemovalCandidates(sessions), gone);
      },
      [](AgentSessionsModel& model, std::pair<QList<AgentSession>, QSet<QString>> found) {
        model.applyExternalRemovals(found.first, found.second);
      });
}

QList<AgentSession> AgentSessionsModel::externalRemovalCandidates(const QList<AgentSession>& sessions) const {
  // Runs on the titles queue: reads only its arguments, the clock and files.
  const QDateTime at = now();
  const auto ofTheApp = [](const AgentSession& session) {
    return session.source == "claude" && !session.isOwnAssistantSession() && session.bundle == kClaudeDesktopBundleId &&
           session.terminal.isEmpty();
  };
  // The Claude desktop app's sessions that it has not archived, read once
  // when any session is the app's (none: its records cannot be read).
  std::optional<QSet<QString>> appSessions;
  if (std::any_of(sessions.begin(), sessions.end(), ofTheApp))
    appSessions =
        activeClaudeSessionIds(claudeFolders ? claudeFolders->sessions : claudeDesktopFolders(home_).sessions);
  QList<AgentSession> candidates;
  for (const AgentSession& session : sessions) {
    if (session.host || session.updated.secsTo(at) <= kQuietBeforeRemovalSeconds) continue;
    using S = AgentStatus;
    if (session.status != S::ready && session.status != S::failed && session.status != S::idle &&
        session.status != S::ended)
      continue;
    // A session of the app goes once the app no longer lists it (archived
    // there); without a list to go by, it stays.
    if (ofTheApp(session)) {
      if (appSessions && !appSessions->isEmpty() && !appSessions->contains(session.id)) candidates.append(session);
      continue;
    }
    // A session that has no prompt yet is kept even when its transcript file does not exist.
    if (session.transcript && !session.prompt.isEmpty() && !QFileInfo::exists(*session.transcript))
      candidates.append(session);
  }
  return candidates;
}

void AgentSessionsModel::applyExternalRemovals(const QList<AgentSession>& candidates,
                                               const QSet<QString>& goneTerminals) {
  // A terminal the worker did not look at (new since) counts as alive.
  const TerminalProbe probed = [&goneTerminals](const QString& tty) { return !goneTerminals.contains(tty); };
  // The sweep works on the live sessions, and the worker's findings are then taken out of its
  // result.
  AgentSessionMap next = sweepAgentSessions(agents_, now(), probed);
  QSet<QString> unchanged;
  for (const AgentSession& candidate : candidates) {
    auto current = agents_.find(candidate.id);
    // A session that changed after the snapshot is not removed on the worker's older evidence.
    if (current == agents_.end() || !(current->second == candidate)) continue;
    unchanged.insert(candidate.id);
    next.erase(candidate.id);
  }
  // agents_ still holds the old map here, so an id missing from `next` is a removed session. One
  // dropped by both the sweep and the worker is logged as external-removal.
  for (const auto& [id, session] : agents_) {
    if (next.count(id)) continue;
    const QString line = QString("Zarp Island session removed: id=%1 reason=%2")
                             .arg(id, unchanged.contains(id) ? "external-removal" : "background-filter");
    if (removalLog) removalLog(line);
    else syslog(LOG_INFO, "%s", line.toUtf8().constData());
    recentToolUses_.remove(id);
    unread_.remove(id);
    if (detail_ == id) {
      detail_.reset();
      listFrozen_.reset();
    }
  }
  if (next != agents_) {
    setAgents(std::move(next));
    resized();
  }
}

}  // namespace zarp::native_island
