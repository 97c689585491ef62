/*
 * Picks the line by precedence: compacting, then a named tool, then any other working status, and
 * last a message the transcript does not show yet.
 */
#include "agents/session/thinking_line.h"

#include "shared/language.h"

namespace zarp::native_island {

std::optional<AgentThinkingLine> thinkingLine(const AgentSession& session, bool pendingMessage) {
  const QString thinking = QString::fromStdString(localized({"Thinking", "思考中"}));
  if (session.status == AgentStatus::compacting)
    return AgentThinkingLine{QString::fromStdString(localized({"Compacting", "压缩上下文"})), {}, session.turnStarted};
  if (session.status == AgentStatus::runningTool && !session.tool.isEmpty())
    return AgentThinkingLine{session.tool, session.detail, session.turnStarted};
  if (agentStatusIsWorking(session.status)) return AgentThinkingLine{thinking, {}, session.turnStarted};
  // Past this point the session is not working, so only a pending message can still give a line,
  // without a start time.
  if (!pendingMessage || agentStatusNeedsAttention(session.status) || session.status == AgentStatus::ended)
    return std::nullopt;
  return AgentThinkingLine{thinking, {}, std::nullopt};
}

}  // namespace zarp::native_island
