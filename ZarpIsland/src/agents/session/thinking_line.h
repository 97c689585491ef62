// The thinking line: what a session is busy with (compacting, a tool, or
// thinking), shown as the transcript's last row and reported by the
// session bridge; none while it waits for the user or has ended.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "agents/agent_session.h"

namespace zarp::native_island {

struct AgentThinkingLine {
  QString text;
  QString detail;
  std::optional<QDateTime> since;
  bool operator==(const AgentThinkingLine&) const = default;
};

// `pendingMessage`: the user sent a message that the transcript does not
// show yet.
std::optional<AgentThinkingLine> thinkingLine(const AgentSession& session, bool pendingMessage);

}  // namespace zarp::native_island
