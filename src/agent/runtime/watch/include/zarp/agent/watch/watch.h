// The threads that look after a run attempt beside its output reader: the
// side-channel watcher, which answers the run's tool server's approval
// requests and reports the proposals it records, and the exit watchdog,
// which decides when the agent's process is done and kills its group.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "zarp/agent/pending_permissions.h"
#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::watch {

namespace errors {
inline constexpr std::string_view kStopped = "已停止";
inline constexpr std::string_view kInterrupted = "Agent 运行中断";
inline constexpr std::string_view kBackgroundHoldsOutput =
    "Agent 已退出，但它启动的后台进程仍占用输出，已强制停止。请重新发送；如果反复出现，请检查这个 Agent "
    "的插件或后台任务。";
inline constexpr std::string_view kNoExitAfterReply =
    "Agent 回复后没有按时退出，已强制停止。请重新发送；如果反复出现，请检查这个 Agent 的插件或 MCP 配置。";
}  // namespace errors

// The signals the threads of one attempt share. Flags only go from false to
// true. `cancelled` is the run's own (the registry's stop sets it).
struct AttemptSignals {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> interrupted{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> output_done{false};
  std::atomic<bool> tool_used{false};
  std::atomic<std::uint64_t> activity{0};  // lines the output reader has read
};

using EventSink = std::function<void(AgentEvent)>;
using Sleeper = std::function<void(std::chrono::milliseconds)>;

// What the run's tool server knows about its own tools, handed in by the
// caller so the watcher judges a request the way the server will run it.
struct ToolServerRules {
  std::function<bool(std::string_view name)> is_read_tool;  // any of the server's name forms
  std::function<bool(std::string_view name)> is_app_tool;
  // Runs a read tool (name without prefix) on the run's snapshot; a result
  // object with "isError" true is a failed call too.
  std::function<Result<Json>(std::string_view tool, const Json& arguments)> read_tool_call;
  // Turns a proposal tool's arguments, or one recorded line of the
  // proposals file, into a proposal or the checks' failure text.
  std::function<Result<AgentProposal>(const Json& value)> proposal_from_json;
};

// The prefix the tool server gives its read tools in approval requests.
inline constexpr std::string_view kServerToolPrefix = "mcp__zarpcalendar__";

struct SideChannelInput {
  std::string run_id;
  // The run folder is its parent; answers go to its answers sub-folder,
  // which the agent can read but not write.
  std::filesystem::path proposals_file;
  EventSink emit;
  std::function<void(const std::string& run_id)> touch;  // a sign of life of the run
  PendingPermissions* pending = nullptr;
  std::shared_ptr<AttemptSignals> signals;
  ToolServerRules rules;
  Sleeper sleep;
};

// The watcher's state across passes; `run_side_channel_watch` drives it.
// The largest approval request file read: one tool call, which reached the
// tool server in one message of at most 64 MiB, and its envelope. A larger
// one is not the server's and is answered "false" without being read.
inline constexpr std::uint64_t kMaxRequestBytes = 65ull * 1024 * 1024;

// What a request file looked like when it was read: size and change time.
struct RequestStamp {
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const RequestStamp&) const = default;
};

class SideChannelWatcher {
 public:
  explicit SideChannelWatcher(SideChannelInput input);

  // Answers new approval requests (skipped once the attempt has ended) and
  // reads the proposals file's new lines. True when anything was done; a
  // refused proposal fails with the checks' text.
  Result<bool> pass();
  const std::vector<AgentProposal>& proposals() const { return proposals_; }

 private:
  bool answer_requests();
  bool answer_request(const std::filesystem::path& request, const std::string& name);
  bool ask_user(const Json& request);
  Result<bool> read_proposals();

  SideChannelInput in_;
  std::unordered_set<std::string> seen_;
  // Requests that did not parse, with how they looked then.
  std::unordered_map<std::string, RequestStamp> unparsed_;
  std::uint64_t offset_ = 0;
  std::string pending_text_;
  std::vector<AgentProposal> proposals_;
};

// Polls until the attempt ends (one last pass over the proposals file) or
// is interrupted (no last pass). Gives the accepted proposals, numbered from
// 0, or the failure text of a refused one.
Result<std::vector<AgentProposal>> run_side_channel_watch(SideChannelInput input);

// The agent's process as the watchdog sees it.
struct WatchedChild {
  std::function<Result<bool>()> has_ended;  // without reaping it
  std::function<Result<int>()> kill_group;  // SIGKILL to the group, reap; the wait status
};

struct WatchdogClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  Sleeper sleep;
};

inline constexpr std::chrono::seconds kExitGrace{3};

// The exit status of a normal end, or a failure text (the interrupted flag
// is then set). The group is killed in every case.
using WatchdogResult = std::variant<int, std::string>;

WatchdogResult run_exit_watchdog(const WatchedChild& child, AttemptSignals& signals, const WatchdogClock& clock,
                                 std::chrono::milliseconds grace = kExitGrace);

// The system's steady clock and real sleeps.
WatchdogClock system_clock();

}  // namespace zarp::agent::watch
