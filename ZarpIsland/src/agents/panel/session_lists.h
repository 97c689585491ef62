// The three lists of sessions that the panel, its height estimate and the
// reveal logic share, derived afresh from the sessions each time: visible
// (not archived, not hidden by the rules; map order), listed (default order
// with the user's manual order laid over it) and displayed (listed, held in
// the frozen order while one is set).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

struct AgentListInputs {
  const AgentSessionMap& agents;
  const QHash<QString, QDateTime>& archived;
  QString hiddenDirs, hiddenPrompts;
  const QStringList& manualOrder;
  const std::optional<QStringList>& frozen;
};

QList<AgentSession> visibleSessions(const AgentListInputs& in);
QList<AgentSession> listedSessions(const AgentListInputs& in);
QList<AgentSession> displayedSessions(const AgentListInputs& in);
QStringList sessionIds(const QList<AgentSession>& sessions);

}  // namespace zarp::native_island
