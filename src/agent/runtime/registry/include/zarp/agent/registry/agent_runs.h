// The registry of agent runs: which runs are alive and how to stop their
// process groups, each run's final outcome until someone collects it, and the
// wait that gives up on a run that has gone silent. One long-lived object
// shared by the command bodies and the run threads.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/agent/pending_permissions.h"
#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/result.h"

namespace zarp::agent {

namespace errors {
inline constexpr const char* kRunEnded = "这次运行已经结束";
inline constexpr const char* kRunStopped = "已停止";
inline constexpr const char* kRunIdle = "AI 助手超过 3 分钟没有输出，请重试";
}  // namespace errors

// A finished run's outcome, as agent_wait answers it.
struct RunOutput {
  std::string kind;  // "done" or "error"
  std::string message;
  std::optional<std::string> session_id;
  std::string reply;
  std::vector<AgentProposal> proposals;
};

// {"kind","message","sessionId" (null when none),"reply","proposals"}.
std::string run_output_json(const RunOutput& output);

// What a live run shares with its threads.
struct RunShared {
  std::mutex activity_mutex;
  std::chrono::steady_clock::time_point last_activity;

  std::mutex result_mutex;
  std::condition_variable result_filled;
  std::optional<RunOutput> result;
};

struct RunHandle {
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::shared_ptr<RunShared> shared;
  pid_t process_group = 0;  // 0: the run has no child process
};

struct RunRegistryLimits {
  std::size_t max_outputs = 64;
  std::chrono::seconds output_lifetime{600};
  std::chrono::seconds idle_limit{180};
  // How long one step of run_wait waits for the outcome before it looks at
  // the stop flag and the idle limit again.
  std::chrono::milliseconds wait_step{1000};
};

class AgentRuns {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The pending requests are the program's permission table unless a caller
  // brings its own; the clock is the monotonic one unless injected.
  AgentRuns();
  AgentRuns(PendingPermissions& pending, Clock clock, RunRegistryLimits limits = {});

  // Registers a live run, replacing (and dropping) a handle under the same id.
  // The flag and the shared state go to the run's threads.
  std::pair<std::shared_ptr<std::atomic<bool>>, std::shared_ptr<RunShared>> register_run(const std::string& run_id,
                                                                                         pid_t process_group);
  // A sign of life of a live run.
  void touch(const std::string& run_id);
  // The run's agent was started again (another model, a restart): stops
  // signal the new process group from now on.
  void set_process_group(const std::string& run_id, pid_t process_group);
  // Publishes the run's outcome and ends its life in the live table.
  void finish(const std::string& run_id, const RunOutput& output);
  // Sets the run's stop flag, then sends SIGTERM to its process group; does
  // not wait. False when no live run has the id.
  bool stop(const std::string& run_id);
  // Stops every live run (the program's exit); gives how many were found.
  std::size_t stop_all();
  std::vector<std::string> live_run_ids() const;
  std::optional<RunOutput> take_output(const std::string& run_id);
  // Blocks until the run's outcome is there (given once), the run is
  // stopped or it stays silent past the idle limit.
  Result<RunOutput> wait(const std::string& run_id);

  PendingPermissions& pending() { return pending_; }

 private:
  std::optional<RunHandle> live(const std::string& run_id) const;

  PendingPermissions& pending_;
  Clock clock_;
  RunRegistryLimits limits_;

  mutable std::mutex live_mutex_;
  std::map<std::string, RunHandle> live_;

  struct Stored {
    RunOutput output;
    std::chrono::steady_clock::time_point stored_at;
  };
  std::mutex outputs_mutex_;
  std::map<std::string, Stored> outputs_;
};

// The program's one registry.
AgentRuns& agent_runs();

// The names the run start, the run threads and the commands use.
inline auto run_registry_register(AgentRuns& runs, const std::string& run_id, pid_t process_group) {
  return runs.register_run(run_id, process_group);
}
inline void run_registry_touch(AgentRuns& runs, const std::string& run_id) { runs.touch(run_id); }
inline void run_registry_finish(AgentRuns& runs, const std::string& run_id, const RunOutput& output) {
  runs.finish(run_id, output);
}
inline bool run_registry_stop(AgentRuns& runs, const std::string& run_id) { return runs.stop(run_id); }
inline std::optional<RunOutput> run_registry_take_output(AgentRuns& runs, const std::string& run_id) {
  return runs.take_output(run_id);
}
inline Result<RunOutput> run_wait(AgentRuns& runs, const std::string& run_id) { return runs.wait(run_id); }

}  // namespace zarp::agent
