/*
 * Decides how sessions are ordered, labelled, hidden and retired, and makes the changes to
 * subagents and turns that the event handling needs. The functions keep no state between calls:
 * they change the session handed to them or return a new value. Changes to one subagent go through
 * updateSubagent, so an unknown id changes nothing. The two manual orders differ in where unlisted
 * sessions land: first in sortIdsByManualOrder, last in sortSessionsByManualOrder.
 */
#include "agents/sessions/session_rules.h"

#include <QDir>
#include <QSet>

#include <algorithm>

#include "agents/sessions/display_text.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// Sessions that need the user come first, ended ones last.
int orderGroup(AgentStatus status) {
  if (agentStatusNeedsAttention(status)) return 0;
  if (status == AgentStatus::ended) return 2;
  return 1;
}

QString lastComponent(const QString& path) { return path.section('/', -1, -1, QString::SectionSkipEmpty); }

// The pointer leads into the session's own list and holds only until that list changes. Looping
// over the list as non-const first detaches it from copies that share its data, so a change
// through the pointer does not reach them.
AgentSubagent* findSubagent(AgentSession& session, const QString& id) {
  if (!session.subagents) return nullptr;
  for (AgentSubagent& subagent : *session.subagents)
    if (subagent.id == id) return &subagent;
  return nullptr;
}

}  // namespace

// Within a group the newest start comes first; the id settles equal times, so the order does not
// flicker between calls.
bool sessionListOrder(const AgentSession& a, const AgentSession& b) {
  const int ga = orderGroup(a.status), gb = orderGroup(b.status);
  if (ga != gb) return ga < gb;
  if (a.started != b.started) return a.started > b.started;
  return a.id < b.id;
}

std::optional<std::pair<QString, QString>> openDesignProjectName(const AgentSession& session, const QString& home) {
  if (session.isOwnAssistantSession() || session.host || !session.terminal.isEmpty()) return std::nullopt;
  if (!session.bundle.isEmpty() && session.bundle != kOpenDesignBundleId) return std::nullopt;
  // cleanPath drops a trailing slash, so it is added afterwards; without it a sibling such as
  // "namespaces-old" would match too.
  const QString prefix = QDir::cleanPath(home + "/Library/Application Support/Open Design/namespaces") + "/";
  const QString cwd = QDir::cleanPath(session.cwd);
  if (!cwd.startsWith(prefix)) return std::nullopt;
  const QStringList pieces = cwd.mid(prefix.size()).split('/', Qt::SkipEmptyParts);
  // Below the prefix, "work/runtime/x" matches and "work/x" does not.
  if (pieces.size() >= 2 && pieces[1] == "runtime")
    return std::pair<QString, QString>{QStringLiteral("Open Design"), QString(kOpenDesignBundleId)};
  return std::nullopt;
}

QString sourceProductName(const QString& source) {
  static const QHash<QString, QString> names{
      {"claude", "Claude Code"}, {"codex", "Codex"},         {"gemini", "Gemini CLI"},   {"cursor", "Cursor"},
      {"opencode", "OpenCode"},  {"codebuddy", "CodeBuddy"}, {"workbuddy", "WorkBuddy"}, {"pi", "pi"},
      {"kimi", "Kimi CLI"},
  };
  // An unlisted source is shown by its own key.
  return names.value(source, source);
}

// The first rule that fits wins. With root "/home/u/app" and folder "/home/u/app/src" the label is
// "app"; without a root it is "src".
QString sessionLabel(const AgentSession& session, const QString& home) {
  if (session.isOwnAssistantSession()) return QString::fromStdString(localized({"Zarp Assistant", "Zarp 助手"}));
  if (auto design = openDesignProjectName(session, home)) return design->first;
  if (!session.cwd.isEmpty()) return lastComponent(session.root ? *session.root : session.cwd);
  return sourceProductName(session.source);
}

bool isClaudeDesktopApp(const AgentSession& session) {
  return session.bundle == kClaudeDesktopBundleId && session.terminal.isEmpty();
}

QList<AgentSubagent> runningSubagents(const AgentSession& session) {
  QList<AgentSubagent> running;
  if (!session.subagents) return running;
  for (const AgentSubagent& subagent : *session.subagents)
    if (!subagent.ended) running.append(subagent);
  return running;
}

void updateSubagent(AgentSession& session, const QString& id, const std::function<void(AgentSubagent&)>& change) {
  if (AgentSubagent* subagent = findSubagent(session, id)) change(*subagent);
}

void setSubagentActivity(AgentSession& session, const QString& id, const QString& tool, const QString& detail) {
  updateSubagent(session, id, [&](AgentSubagent& s) {
    s.tool = tool;
    s.detail = detail;
  });
}

void clearSubagentActivity(AgentSession& session, const QString& id) {
  setSubagentActivity(session, id, QString(), QString());
}

// A start at 10:00:00 and an end at 10:01:30.5 add 90.5 seconds; just the last eight durations are
// kept. The start is then cleared, so a second stop in a row adds none and the next prompt begins
// a new turn.
void finishTurn(AgentSession& session, const QDateTime& at) {
  if (session.turnStarted) {
    QList<double> durations = session.turnDurations.value_or(QList<double>());
    durations.append(static_cast<double>(session.turnStarted->msecsTo(at)) / 1000.0);
    while (durations.size() > 8) durations.removeFirst();
    session.turnDurations = durations;
  }
  session.turnStarted.reset();
  if (session.subagents)
    for (AgentSubagent& subagent : *session.subagents)
      if (!subagent.ended) subagent.ended = at;
}

// A folder rule matches anywhere in the path, a prompt rule only at the beginning. Empty lines
// must be left out, as an empty rule would match every session.
bool isHiddenByRules(const AgentSession& session, const QString& folderRules, const QString& promptRules) {
  if (session.hidden.value_or(false)) return true;
  for (const QString& rule : nonEmptyLines(folderRules))
    if (session.cwd.contains(rule)) return true;
  const QString prompt = displayFirstPrompt(session);
  if (prompt.isEmpty()) return false;
  for (const QString& rule : nonEmptyLines(promptRules))
    if (prompt.startsWith(rule)) return true;
  return false;
}

QList<AgentSession> sortIdsByManualOrder(const QList<AgentSession>& sessions, const QStringList& manualOrder) {
  if (manualOrder.isEmpty()) return sessions;
  QHash<QString, qsizetype> position;
  // An id listed twice keeps its first place.
  for (qsizetype i = 0; i < manualOrder.size(); ++i)
    if (!position.contains(manualOrder[i])) position.insert(manualOrder[i], i);
  QList<AgentSession> fresh, placed;
  // With the order b, a and the sessions a, b, c the result is c, b, a.
  for (const AgentSession& session : sessions) (position.contains(session.id) ? placed : fresh).append(session);
  std::stable_sort(placed.begin(), placed.end(), [&](const AgentSession& a, const AgentSession& b) {
    return position.value(a.id) < position.value(b.id);
  });
  return fresh + placed;
}

// With the frozen order b, x, b and the sessions a, b the result is b, a: ids without a session
// and repeats are passed over.
QList<AgentSession> sortSessionsByManualOrder(const QList<AgentSession>& sessions,
                                              const std::optional<QStringList>& frozenOrder) {
  if (!frozenOrder) return sessions;
  QList<AgentSession> ordered;
  QSet<QString> taken;
  for (const QString& id : *frozenOrder) {
    if (taken.contains(id)) continue;
    for (const AgentSession& session : sessions) {
      if (session.id != id) continue;
      ordered.append(session);
      taken.insert(id);
      break;
    }
  }
  for (const AgentSession& session : sessions)
    if (!taken.contains(session.id)) ordered.append(session);
  return ordered;
}

// With heights 40 and 60 and a spacing of 8, the third row starts at 8 + 40 + 8 + 60 = 116 and the
// first at 0. A row without a known height adds its spacing alone, and an id not in the list gives
// the offset past all rows.
double rowTopOffset(const QStringList& ids, const QHash<QString, double>& heights, const QString& id, double spacing) {
  double offset = 0;
  for (const QString& each : ids) {
    if (each == id) break;
    offset += spacing + heights.value(each, 0);
  }
  return offset;
}

// The index must lie within `ids`. With the numbers above, the second row's middle is 48 + 30 =
// 78.
double rowMidpoint(qsizetype index, const QStringList& ids, const QHash<QString, double>& heights, double spacing) {
  const QString& id = ids.at(index);
  return rowTopOffset(ids, heights, id, spacing) + heights.value(id, 0) / 2;
}

AgentSessionMap sweepAgentSessions(AgentSessionMap sessions, const QDateTime& now, const TerminalProbe& probe) {
  for (auto it = sessions.begin(); it != sessions.end();) {
    AgentSession& session = it->second;
    if (isCodexInternalPrompt(session.source, session.firstPrompt.value_or(QString())) ||
        isCodexInternalPrompt(session.source, session.prompt)) {
      // erase already returns the next entry, so the step below is skipped.
      it = sessions.erase(it);
      continue;
    }
    // Steps on before the checks, so that each `continue` below can leave the entry early.
    ++it;
    if (session.status == AgentStatus::ended) continue;
    const bool local = !session.host;
    // A closed terminal ends the session at once, however recent its last event; one with a host
    // is never probed.
    if (local && !session.tty.isEmpty() && !probe(session.tty)) {
      session.status = AgentStatus::ended;
      session.tool.clear();
      session.detail.clear();
      session.updated = now;
      continue;
    }
    if (session.updated.msecsTo(now) <= kIdleAfterSeconds * 1000) continue;
    const bool quietBusy = agentStatusIsWorking(session.status);
    // A ready local session with a terminal stays ready however long it is quiet, since the probe
    // has just found that terminal.
    const bool quietReady = session.status == AgentStatus::ready && (!local || session.tty.isEmpty());
    if (quietBusy || quietReady) session.status = AgentStatus::idle;
  }
  return sessions;
}

}  // namespace zarp::native_island
