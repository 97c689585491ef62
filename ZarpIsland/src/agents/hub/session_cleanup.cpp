// The manual clean-up of stale sessions: who is a candidate, the alert
// that asks, and the removal that checks each candidate again, since the
// alert may have been open while sessions changed.
#include <syslog.h>

#include "agents/hub/agent_sessions_model.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// The limits are strict: an ended session last updated 1800 seconds ago stays and one at 1801
// goes, and for ready, failed and idle sessions the limit is 7200. An update time later than `at`
// gives a negative count, which is not stale.
bool stale(const AgentSession& session, const QDateTime& at) {
  const qint64 quiet = session.updated.secsTo(at);
  switch (session.status) {
    case AgentStatus::ended: return quiet > 1800;
    case AgentStatus::ready:
    case AgentStatus::failed:
    case AgentStatus::idle: return quiet > 7200;
    default: return false;
  }
}

}  // namespace

// A session with a pending request is left out whatever its status says. The list holds copies,
// which removeStaleSessions later compares with the live sessions.
QList<AgentSession> AgentSessionsModel::cleanUpCandidates(const QDateTime& at) const {
  QSet<QString> asking;
  for (const AgentPendingRequest& request : requests_) asking.insert(request.sessionId);
  QList<AgentSession> candidates;
  for (const auto& [id, session] : agents_)
    if (!asking.contains(id) && stale(session, at)) candidates.append(session);
  return candidates;
}

AgentSessionsModel::CleanUpAlert AgentSessionsModel::cleanUpAlert(int candidates) const {
  CleanUpAlert alert;
  alert.informative = pick(
      "Clean up sessions that are idle with no new activity for over 2 hours, or ended over 30 minutes ago.\n\n"
      "Working sessions and those awaiting approval or an answer stay. Only Island entries are removed; "
      "conversations and sessions stay open.",
      "清扫范围：\n• 闲置且超过 2 小时无新活动\n• 已结束超过 30 分钟\n\n工作中、待授权或待回答的会话会保留。\n"
      "仅移除 Island 条目，不删除对话或关闭会话。");
  // With nothing to remove, the single button also has index 0, the index that means Clean up
  // below, so cleanUpSessions tests for an empty list as well.
  if (candidates == 0) {
    alert.message = pick("No sessions to clean up", "没有可清扫的会话");
    alert.buttons = {pick("OK", "知道了")};
    return alert;
  }
  alert.warning = true;
  alert.message = islandEnglish() ? "Clean up " + QString::number(candidates) + " sessions?"
                                  : "清扫 " + QString::number(candidates) + " 个会话？";
  alert.buttons = {pick("Clean up", "清扫"), pick("Cancel", "取消")};
  alert.defaultButton = 1;  // Return cancels
  return alert;
}

void AgentSessionsModel::cleanUpSessions(const std::function<int(const CleanUpAlert&)>& present) {
  const QList<AgentSession> candidates = cleanUpCandidates(now());
  const int chosen = present ? present(cleanUpAlert(static_cast<int>(candidates.size()))) : -1;
  // Only button 0 removes, and a missing `present` counts as -1. The clock is read again so that
  // the limits are judged at the time of the answer.
  if (!candidates.isEmpty() && chosen == 0) removeStaleSessions(candidates, now());
}

int AgentSessionsModel::removeStaleSessions(const QList<AgentSession>& candidates, const QDateTime& at) {
  QSet<QString> asking;
  for (const AgentPendingRequest& request : requests_) asking.insert(request.sessionId);
  // The erasures go into a copy, and setAgents gets the finished map once at the end.
  AgentSessionMap next = agents_;
  int removed = 0;
  for (const AgentSession& candidate : candidates) {
    auto found = next.find(candidate.id);
    // A session that no longer equals its copy stays, for example one idle for three hours that
    // got a prompt while the alert was open. So does one that has gained a request.
    if (found == next.end() || !(found->second == candidate) || asking.contains(candidate.id) || !stale(candidate, at))
      continue;
    next.erase(found);
    unread_.remove(candidate.id);
    unreadSince_.remove(candidate.id);
    recentToolUses_.remove(candidate.id);
    transcriptStamps_.remove(candidate.id);
    archived_.remove(candidate.id);
    if (detail_ == candidate.id) {
      detail_.reset();
      listFrozen_.reset();
      composerFocus_.reset();
    }
    if (doneReveal_ == candidate.id) doneReveal_.reset();
    const QString line = QString("Zarp Island session removed: id=%1 reason=manual-cleanup").arg(candidate.id);
    if (removalLog) removalLog(line);
    else syslog(LOG_INFO, "%s", line.toUtf8().constData());
    ++removed;
  }
  if (removed > 0) {
    setAgents(std::move(next));
    host_.sizeChanged();
  }
  return removed;
}

}  // namespace zarp::native_island
