// The catalogue of the application's ten agent tools: names, descriptions
// (the texts the agent's model reads), argument schemas and annotations. The
// texts live in data/tool_catalogue.json, compiled in.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/json.h"

namespace zarp::agent::mcp {

// The name the run's agent knows the tool server by.
inline constexpr std::string_view kServerName = "zarpcalendar";
// How the agent programs name a tool of that server: this, then the tool.
inline constexpr std::string_view kServerToolPrefix = "mcp__zarpcalendar__";

// The four tools that propose changes.
bool is_proposal_tool(std::string_view name);

// A tool name as the agent programs write it in approval requests: the bare
// name or kServerToolPrefix and the name. For the run's approval watcher.
bool is_server_read_tool(std::string_view name);
bool is_server_tool(std::string_view name);  // any of the ten

// The repeat rule's schema inside propose_blocks.
Json build_repeat_rule_schema();

// The tools 1 to 9 for "agent"; the five read tools among them for any
// other mode text.
Json build_tool_catalogue(std::string_view mode);

// build_tool_catalogue, and read_focus last when the snapshot offers focus
// records (in every mode).
Json list_agent_tools(std::string_view mode, std::string_view snapshot);

// The fixed snapshot with which the front end's catalogue command lists all
// ten tools.
inline constexpr std::string_view kFullCatalogueSnapshot = R"({"pluginContext":{"zarp.pomodoro":{}}})";

}  // namespace zarp::agent::mcp
