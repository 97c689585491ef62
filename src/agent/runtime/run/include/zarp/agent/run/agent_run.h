// Agent runs: a chat turn handed to an installed agent program. The start
// checks the turn, prepares the run folder (schedule snapshot, proposals
// file, the tool server's configuration, the run's search socket), and hands
// everything to a run thread of its own, which starts the agent, turns its
// output into run events, falls back to another model or restarts a dropped
// connection when that applies, and publishes the outcome to the registry.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/agent/oneshot/once.h"
#include "zarp/agent/registry/agent_runs.h"
#include "zarp/agent/run/start_request.h"
#include "zarp/agent/stream/agent_event.h"
#include "zarp/agent/stream/io.h"
#include "zarp/agent/watch/watch.h"
#include "zarp/base/result.h"

namespace zarp::search_index {
class SearchIndexRegistry;
}

namespace zarp::agent::run {

namespace errors {
inline constexpr std::string_view kStartFailed = "AI 启动失败";
inline constexpr std::string_view kCannotWriteTemp = "无法写入临时文件";
inline constexpr std::string_view kInterrupted = "Agent 运行中断";
inline constexpr std::string_view kCannotReadOutput = "无法读取 Agent 输出";
inline constexpr std::string_view kCannotConnectAcp = "无法连接 ACP";
inline constexpr std::string_view kExited = "Agent 退出 ";  // + exit code
inline constexpr std::string_view kConnectionDropped = "Cursor 与模型服务的连接中断，请重试。";
inline constexpr std::string_view kStopped = "已停止";
}  // namespace errors

// Everything a run takes from the program around it.
struct RunEnvironment {
  oneshot::OnceEnvironment once;  // the sandbox's places, the runtime folder, the search path
  AgentRuns* runs = nullptr;
  search_index::SearchIndexRegistry* search = nullptr;  // null: runs have no search socket
  watch::EventSink emit;                                // "agent-event" to the application's pages
  std::function<Result<std::string>()> own_program;     // this executable, the agents' tool server
  // Where the agents' usage limits are kept (the data folder).
  std::function<Result<std::filesystem::path>()> data_folder;
};

// The turn's OpenCode agent definition and Codex fallback list are decided
// here too. Gives the run id; the run's events follow. Blocking.
Result<std::string> agent_run_start(const RunEnvironment& env, const StartRequest& request);

}  // namespace zarp::agent::run
