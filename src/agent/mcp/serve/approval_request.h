// The tool server's side of an approval request: a request file in the run
// folder, and the application's answer read from the run folder's answers
// folder, which the agent cannot write (an answer the agent could write
// itself would approve anything).
#pragma once

#include <filesystem>
#include <string_view>

#include "zarp/agent/mcp/mcp_serve.h"
#include "zarp/base/json.h"

namespace zarp::agent::mcp {

// True only when the application answered `true` in time. `raw_input` is the
// call's arguments, or null when it had none.
bool request_approval(const std::filesystem::path& proposals_file, std::string_view tool, const Json& raw_input,
                      const ApprovalWait& wait);

}  // namespace zarp::agent::mcp
