#include "zarp/commands/agent_tool_commands.h"

#include "zarp/agent/mcp/tool_catalogue.h"

namespace zarp::commands {

void register_agent_tool_commands(dispatch::CommandRegistry& registry) {
  registry.add("agent_tool_catalog", dispatch::Kind::main_thread, [](dispatch::CommandCall&) -> Result<Json> {
    return agent::mcp::list_agent_tools("agent", agent::mcp::kFullCatalogueSnapshot);
  });
}

}  // namespace zarp::commands
