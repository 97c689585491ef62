#include "zarp/agent/mcp/tool_gateway.h"

#include "zarp/agent/mcp/read_tools.h"
#include "zarp/agent/mcp/tool_catalogue.h"
#include "zarp/agent/propose/proposal_tools.h"

namespace zarp::agent::mcp {

ToolOutcome call_tool(const std::string& snapshot, std::string_view mode, std::string_view name,
                      const Json& arguments) {
  if (auto result = mcp_read_tool_call(snapshot, name, arguments)) return std::move(*result);
  // The name before the mode: an unknown tool learns the list in every mode.
  if (!is_proposal_tool(name)) return make_tool_result(propose::kUnknownTool, true);
  if (mode != "agent") return make_tool_result(propose::kProposalsNeedAgentMode, true);
  auto proposal = propose::proposal_tool_call(arguments, snapshot);
  if (!proposal) return make_tool_result(proposal.error(), true);
  return std::move(*proposal);
}

}  // namespace zarp::agent::mcp
