// Holds the first quit back so that the front end can save, with a two-second
// fallback, and tears the process down in a fixed order with fixed limits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/shell/shell.h"

namespace zarp::run_events {

inline constexpr int kRestartStatus = 2147483647;
inline constexpr const char* kExitRequestedEvent = "app-exit-requested";
inline constexpr const char* kFlushFailedPrefix = "Cloud queue copy not refreshed: ";

// The services that the teardown stops, each optional: a service that this
// build does not have yet is simply left out.
struct TeardownServices {
  // Whether the main database is open; a failure skips the flush.
  std::function<Result<bool>()> database_open;
  // The change queue's last step; runs on its own thread.
  std::function<Status()> exit_refresh;
  // Usage watcher: ask it to stop, then poll whether it has.
  std::function<void()> signal_usage_watcher;
  std::function<bool()> usage_watcher_stopped;
  // Takes the running recording out of the core's record; true when there was one.
  std::function<bool()> take_recording;
  std::function<void()> cancel_recorder;
  // The plugin host's passes and power task, ended before the island whose
  // callbacks reach them.
  std::function<void()> stop_plugin_host;
  std::function<void()> destroy_island;
  std::function<std::vector<std::string>()> live_agent_runs;
  std::function<void(const std::string&)> stop_agent_run;
  // The outside-MCP gateway: its threads deliver through the shell, so they
  // are ended while the shell is still there.
  std::function<void()> stop_external_gateway;
  // Semantic search's embedding worker, let finish its batch: it must not
  // run the model's library while the process's statics are torn down.
  std::function<void()> stop_semantic_worker;
  // Where diagnostic lines go (standard error in the program).
  std::function<void(const std::string&)> report;
};

struct Timings {
  std::chrono::milliseconds exit_grace{2000};
  std::chrono::milliseconds flush_wait{1500};
  std::chrono::milliseconds watcher_wait{1000};
  std::chrono::milliseconds watcher_poll{10};
};

class ExitCoordinator {
 public:
  explicit ExitCoordinator(TeardownServices services, Timings timings = {});
  ~ExitCoordinator();

  void on_run_event(shell::App& app, const shell::RunEvent& event);

  // The front end has finished its exit work: let the exit through and quit with 0.
  void allow_exit_and_quit(shell::App& app);

  bool exit_allowed() const { return exit_allowed_.load(std::memory_order_acquire); }
  bool exit_requested() const { return exit_requested_.load(); }

 private:
  void on_exit_requested(shell::App& app, const shell::RunEvent& event);
  void teardown();

  TeardownServices services_;
  Timings timings_;
  std::atomic<bool> exit_allowed_{false};
  std::atomic<bool> exit_requested_{false};
};

// Shows, un-minimises and focuses `main`; each failure is ignored.
void present_main_window(shell::App& app);

}  // namespace zarp::run_events
