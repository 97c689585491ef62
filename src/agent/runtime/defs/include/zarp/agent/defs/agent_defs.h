// The agent programs this system can run: a fixed table, looked up by id,
// and the search for an entry's executable on a search path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/runner.h"

namespace zarp::agent {

// How a run talks to the program. The labels are what detection reports.
enum class AgentTransport : std::uint8_t {
  claude_stream_json = 0,  // "claude-stream-json": JSON lines out, the prompt as JSON in
  codex_json = 1,          // "codex-json": the `exec` sub-command with JSON event lines
  acp_json_rpc = 2,        // "acp-json-rpc": the Agent Client Protocol over stdin/stdout
};

std::string_view agent_transport_label(AgentTransport transport);

struct AgentDef {
  std::string_view id;    // compared byte for byte, case matters
  std::string_view name;  // display name
  std::string_view program;
  std::vector<std::string_view> aliases;  // tried in order when `program` is not found
  std::vector<std::string_view> version_args;
  std::vector<std::string_view> run_args;  // appended to the protocol transport's command line
  std::vector<std::string_view> status_args;
  std::optional<std::string_view> auth_method;
  // A word an executable found under a generic name must be shown to belong
  // to: Cursor's "agent" is too common a name to be taken on trust.
  std::optional<std::string_view> identity_word;
  AgentTransport transport;
};

// The nine entries, in lookup order. Immutable; safe from any thread.
std::span<const AgentDef> agent_defs();

const AgentDef* agent_def_find(std::string_view id);

// The first executable found for the entry: `program`, then each alias, each
// searched through the folders of `search_path` (":"-separated, empty pieces
// skipped). The result joins folder and name without resolving links. An
// entry with an identity word may run a candidate once with "about" through
// `run` (3 seconds). Blocks; call it off the main thread.
std::optional<std::string> agent_program_locate(const AgentDef& def, std::string_view search_path,
                                                const BoundedRunner& run);

}  // namespace zarp::agent
