// The usage-limit summary that `agent_rate_limits` answers: the reader of
// the agent id, run on a blocking thread, its record in the JSON form of the
// limits files, or null.
#pragma once

#include <optional>
#include <string_view>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage {

// "claude", "codex", "cursor" and "kimi" (byte for byte) run their reader;
// any other id gives none.
std::optional<RateLimits> rate_limits_for_agent(const UsageContext& context, std::string_view agent_id);

// The blocking body of `agent_rate_limits`: null or the record's JSON form.
// Its task dying is answered with kRateLimitsTaskFailed by the caller.
Json agent_rate_limits_answer(const UsageContext& context, std::string_view agent_id);

}  // namespace zarp::agent::usage
