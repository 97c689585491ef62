/*
 * Turns the sessions map into one JSON message and holds its sending back with a restartable
 * timer. The message builder filters the sessions and has a helper write each remaining one as a
 * flat object, leaving out optional keys that have no value. The reporter knows nothing of that
 * message: it runs the callback it was given when the timer fires.
 */
#include "agents/hub/agent_state_report.h"

#include "agents/panel/row_texts.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

namespace {

Json agentStateObject(const AgentSession& session, const QString& home) {
  auto ms = [](const QDateTime& date) { return static_cast<double>(date.toMSecsSinceEpoch()); };
  Json object{{"id", session.id.toStdString()},
              {"source", session.source.toStdString()},
              {"project", sessionLabel(session, home).toStdString()},
              {"status", agentStatusName(session.status).toStdString()},
              {"updatedAt", ms(session.activityDate())},
              {"startedAt", ms(session.started)}};
  if (session.title) object["title"] = session.title->toStdString();
  if (session.host) object["host"] = session.host->toStdString();
  if (session.taskId) object["taskId"] = session.taskId->toStdString();
  if (session.model) object["model"] = session.model->toStdString();
  // Written only while the tool runs, so a session in another status reports no stale tool name.
  if (session.status == AgentStatus::runningTool && !session.tool.isEmpty())
    object["tool"] = session.tool.left(60).toStdString();
  if (agentStatusIsWorking(session.status) && session.turnStarted) object["turnStartedAt"] = ms(*session.turnStarted);
  const QString first = singleLine(displayFirstPrompt(session), 120);
  if (!first.isEmpty()) object["firstPrompt"] = first.toStdString();
  return object;
}

}  // namespace

Json agentStateMessage(const AgentSessionMap& sessions, const QString& home, const QString& hiddenDirs,
                       const QString& hiddenPrompts) {
  // Created as an array up front, so a map with nothing to show still gives "sessions": [].
  Json list = Json::array();
  for (const auto& [id, session] : sessions)
    if (!session.isOwnAssistantSession() && !isHiddenByRules(session, hiddenDirs, hiddenPrompts))
      list.push_back(agentStateObject(session, home));
  return Json{{"action", "agent-state"}, {"version", 1}, {"sessions", std::move(list)}};
}

AgentStateReporter::AgentStateReporter(std::function<void()> send, QObject* parent)
    : QObject(parent), send_(std::move(send)) {
  // Starting a running timer restarts it: changes at 0 ms and 1500 ms give one report at 3500 ms.
  timer_.setSingleShot(true);
  timer_.setInterval(kDelayMs);
  // A coarse timer may fire 5 % early: the report waits the whole delay.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { send_(); });
}

}  // namespace zarp::native_island
