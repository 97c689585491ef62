// The argument lists agent programs are started with, and the in-app MCP
// tool server ("zarpcalendar", this executable's `mcp-serve`) registered on
// the command line of the agents that cannot be told about it otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent {

namespace errors {
inline constexpr const char* kOwnProgramUnknown = "无法定位 Zarp Calendar 程序";
}  // namespace errors

inline constexpr std::string_view kMcpServerName = "zarpcalendar";

struct AgentInvocation {
  std::vector<std::string> args;       // without the program itself
  std::optional<Json> opencode_agent;  // OpenCode's agent definition; OpenCode only
  bool full_access = false;            // set by the run start for a full-access turn
  // A sign-in the person answers: on this process's own terminal, in a
  // session of its own (no keys pushed into the terminal from inside).
  bool on_terminal = false;
};

// What an agent needs to start this executable as its MCP server.
struct McpServeEntry {
  std::string program;   // absolute path of this executable
  std::string snapshot;  // the run's snapshot.json
  std::string out;       // the run's proposals.jsonl
  std::string mode;      // the chat mode
};

// The read tools, then the proposal tools, in the order they are listed.
const std::vector<std::string_view>& mcp_read_tools();
const std::vector<std::string_view>& mcp_proposal_tools();

// The absolute path of the running executable.
Result<std::string> own_program_path();

// `"` + text with `\` doubled and `"` escaped + `"`: a string value of a
// "-c key=value" override.
std::string config_value_quote(std::string_view text);

// mcp.json for the stream-json transport, compact.
std::string claude_mcp_config_json(const std::string& program, const std::string& snapshot,
                                   const std::string& proposals, const std::string& chat_mode,
                                   const std::string& approval_mode);

// The MCP server entry handed to protocol agents with each session request.
Json acp_mcp_server(const std::string& program, const std::string& snapshot, const std::string& proposals,
                    const std::string& chat_mode, const std::string& approval_mode);

// OpenCode's agent definition: mode "primary" and the permission map.
Json opencode_agent_definition(std::string_view chat_mode, std::string_view approval_mode);

// The argument list by the entry's transport. Only "agent" among the chat
// modes lets the agent propose changes. Never fails: a model the agent would
// misread is left out.
AgentInvocation agent_command_args(const AgentDef& def, const std::optional<std::string>& resume,
                                   const std::optional<std::string>& mcp_config_path,
                                   const std::optional<McpServeEntry>& mcp_entry,
                                   const std::optional<std::string>& model, std::string_view chat_mode);

// Codex's approval settings, for every approval mode.
void codex_approval_args(std::vector<std::string>& args, std::string_view approval_mode);
// Cursor with full access: no sandbox, MCP servers and workspace trusted.
void cursor_full_access_args(std::vector<std::string>& args);
// CodeBuddy and Claude Code with full access.
void bypass_permissions_args(std::vector<std::string>& args);

}  // namespace zarp::agent
