// One hook event applied to one session: the pure half of the event
// application. Only outside access: the ".git" lookup of the project root.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

#include "agents/agent_session.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// The danger guard's reason for a tool call, or none.
using DangerReason = std::function<std::optional<QString>(const QString& tool, const Json* input)>;

// The session after the envelope's event, or none when the event is ignored.
std::optional<AgentSession> reduceHookEvent(const Json& envelope, const std::optional<AgentSession>& prior,
                                            const QDateTime& now, const DangerReason& danger = {});
// The nearest folder, this one first and at most 12 up, holding ".git".
std::optional<QString> repositoryRoot(const QString& folder);
// The system's own probe and model-list runs.
bool isInternalRunFolder(const QString& folder);

}  // namespace zarp::native_island
