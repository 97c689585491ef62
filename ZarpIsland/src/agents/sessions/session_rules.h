// The rules around one session that several places share: the list's default
// order, the name a row shows, the product name of an agent key, the
// subagent and turn updates, the user's hide rules, the manual and frozen
// orders, the row offsets of a drag, and the liveness sweep.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "agents/agent_session.h"

namespace zarp::native_island {

// The sessions map, keyed by session id (ordered, so a file written from it
// comes out the same for the same sessions).
using AgentSessionMap = std::map<QString, AgentSession>;

inline constexpr char kClaudeDesktopBundleId[] = "com.anthropic.claudefordesktop";
inline constexpr char kOpenDesignBundleId[] = "io.open-design.desktop";
// More quiet seconds than this and a busy session is taken as idle.
inline constexpr qint64 kIdleAfterSeconds = 600;

// Waiting sessions first, ended ones last, newest first within a group, ids
// break ties.
bool sessionListOrder(const AgentSession& a, const AgentSession& b);
QString sessionLabel(const AgentSession& session, const QString& home);
std::optional<std::pair<QString, QString>> openDesignProjectName(const AgentSession& session, const QString& home);
QString sourceProductName(const QString& source);

bool isClaudeDesktopApp(const AgentSession& session);
QList<AgentSubagent> runningSubagents(const AgentSession& session);
void setSubagentActivity(AgentSession& session, const QString& id, const QString& tool, const QString& detail);
void clearSubagentActivity(AgentSession& session, const QString& id);
void updateSubagent(AgentSession& session, const QString& id, const std::function<void(AgentSubagent&)>& change);
// Records the running turn's length (the last 8 kept), clears it and ends
// every open subagent at `at`.
void finishTurn(AgentSession& session, const QDateTime& at);

bool isHiddenByRules(const AgentSession& session, const QString& folderRules, const QString& promptRules);
QList<AgentSession> sortIdsByManualOrder(const QList<AgentSession>& sessions, const QStringList& manualOrder);
QList<AgentSession> sortSessionsByManualOrder(const QList<AgentSession>& sessions,
                                              const std::optional<QStringList>& frozenOrder);
double rowTopOffset(const QStringList& ids, const QHash<QString, double>& heights, const QString& id, double spacing);
double rowMidpoint(qsizetype index, const QStringList& ids, const QHash<QString, double>& heights, double spacing);

// Ends sessions whose agent left its terminal, idles long-quiet ones and
// drops Codex's background sessions.
using TerminalProbe = std::function<bool(const QString& ttyPath)>;
AgentSessionMap sweepAgentSessions(AgentSessionMap sessions, const QDateTime& now, const TerminalProbe& probe);

}  // namespace zarp::native_island
