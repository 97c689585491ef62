// The one gateway of the application's agent tools, shared by the run's tool
// server and the in-app tool sessions: read tools in every chat mode,
// proposal tools only in "agent".
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"

namespace zarp::agent::mcp {

// A tool result (every read tool, every refusal), or an accepted proposal.
using ToolOutcome = std::variant<Json, AgentProposal>;

ToolOutcome call_tool(const std::string& snapshot, std::string_view mode, std::string_view name, const Json& arguments);

}  // namespace zarp::agent::mcp
