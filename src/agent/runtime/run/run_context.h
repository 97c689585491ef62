// What one agent run owns from its start to its end. Dropping it stops the
// search socket, kills whatever is left of the agent's process group and
// removes the run folder with everything in it.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/command_line.h"
#include "zarp/agent/run/agent_run.h"
#include "zarp/agent/socket/run_search_socket.h"
#include "zarp/base/child_process.h"

namespace zarp::agent::run {

struct RunContext {
  RunContext() = default;
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;
  ~RunContext();

  RunEnvironment env;
  std::string run_id;
  const AgentDef* def = nullptr;
  std::filesystem::path program;
  std::filesystem::path folder;
  std::filesystem::path snapshot_file;
  std::filesystem::path proposals_file;
  std::string snapshot;  // the schedule as sent, for the proposal checks
  watch::ToolServerRules tool_rules;
  std::unique_ptr<socket::RunSearchSocket> search_socket;

  std::string full_prompt;
  std::string resume_prompt;   // the full prompt unless a session is resumed
  std::string current_prompt;  // what the stream transports send next
  std::optional<std::string> resume;
  std::vector<AgentImage> images;
  std::string chat_mode;
  std::string approval_mode;  // the effective one
  Json model_options = Json::object();
  std::deque<std::string> fallback_models;  // Codex only
  bool model_fallback = false;
  McpServeEntry mcp_entry;
  AgentInvocation invocation;
  std::optional<ChildProcess> child;

  std::shared_ptr<std::atomic<bool>> cancelled;
  std::shared_ptr<RunShared> shared;

  std::mutex session_mutex;
  std::optional<std::string> session_slot;  // the last session the front end was told of
};

// The run thread's body: attempts until the turn has an outcome, then the
// outcome is published and the context dropped.
void agent_run_thread(std::unique_ptr<RunContext> context);

// Starts the run's agent (again) from the calling thread, which must outlive
// the process: the sandbox ends with the thread that started it.
Status run_agent_start(RunContext& run);

}  // namespace zarp::agent::run
