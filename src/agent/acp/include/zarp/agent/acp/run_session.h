// The driver of one agent-run turn over the Agent Client Protocol: set-up
// (resuming the conversation's earlier session when there is one), the
// prompt, every session update turned into a run output the user sees at
// once, and the agent's requests decided by the run's modes and the user.
// Runs on the run's own thread and returns when the turn ends, fails, or the
// agent's output ends (also how a stopped run ends).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/acp/config_options.h"
#include "zarp/agent/acp/permission_decision.h"
#include "zarp/agent/registry/agent_runs.h"
#include "zarp/agent/stream/agent_event.h"
#include "zarp/agent/stream/io.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

namespace errors {
inline constexpr std::string_view kModelConnectionLost = "Cursor 与模型服务的连接中断，请重试。";
}  // namespace errors

// Where a turn's outputs go; shared with the run thread, which reads the
// texts and the flag after the driver returned.
struct RunOutputSink {
  std::atomic<std::uint64_t> outputs{0};
  AgentRuns* runs = nullptr;  // its last-activity instant is refreshed per output
  std::string run_id;
  SharedText reply;    // every message chunk of the turn
  SharedText thought;  // every reasoning chunk
  // Set when one of the texts would pass kMaxAgentReplyBytes; what came
  // after is dropped and the turn counts as broken output.
  std::atomic<bool> overflowed{false};
  std::atomic<bool> tool_activity{false};
  std::function<void(const AgentEvent&)> emit;  // "agent-event" to the front end
  std::mutex session_lock;
  std::optional<std::string> last_session_id;
};

// The on_update of the run: counts, refreshes the run's activity, collects
// the texts and emits the event (a session only when it changed).
void run_output_emit(RunOutputSink& sink, const AcpUpdate& update);

struct AcpRunRequest {
  int write_fd = -1;                  // the agent's standard input; owned and closed here
  int read_fd = -1;                   // the agent's standard output; owned and closed here
  std::filesystem::path folder;       // cwd of the session (the run folder)
  std::string prompt;                 // the text block of the prompt
  std::optional<std::string> resume;  // the session of an earlier turn
  std::optional<std::string> auth_method;
  std::string agent_id;
  Json mcp_servers = Json::array();     // the in-app tool server's entry (acp_mcp_server)
  Json model_options = Json::object();  // option id -> wanted value
  std::vector<Json> image_blocks;
  ModelListSource full_model_list = opencode_model_list;
  std::chrono::milliseconds auth_retry_pause{500};
  std::chrono::milliseconds opencode_profile_wait{5000};
};

// The session id of the turn, or the first failure unchanged. Approval
// events go to `approvals.emit`, else to the sink's `emit`; the user's
// answers are awaited in `approvals.pending`, else in the table of the
// sink's run registry.
Result<std::string> acp_session_run(const AcpRunRequest& request, RunOutputSink& sink,
                                    const ApprovalContext& approvals);

// How the run reports a failed turn: nothing when the agent lost its model
// connection before it said, thought or did anything (a dropped turn the
// run may restart), else the error text the user sees.
std::optional<std::string> acp_run_failure_text(const std::string& failure, RunOutputSink& sink);

}  // namespace zarp::agent::acp
