#include "zarp/agent/inspection/rate_limits_for_agent.h"

#include "zarp/agent/inspection/claude_usage.h"
#include "zarp/agent/inspection/cursor_usage.h"
#include "zarp/agent/usage/codex_usage.h"
#include "zarp/agent/usage/kimi_usage.h"

namespace zarp::agent::usage {

std::optional<RateLimits> rate_limits_for_agent(const UsageContext& context, std::string_view agent_id) {
  if (agent_id == "claude") return claude_rate_limits(context);
  if (agent_id == "codex") return codex_rate_limits(context);
  if (agent_id == "cursor") return cursor_rate_limits(context);
  if (agent_id == "kimi") return kimi_rate_limits(context);
  return std::nullopt;
}

Json agent_rate_limits_answer(const UsageContext& context, std::string_view agent_id) {
  return rate_limits_answer(rate_limits_for_agent(context, agent_id));
}

}  // namespace zarp::agent::usage
