#include "zarp/app/run_events/exit_coordinator.h"

#include <future>
#include <thread>

#include "zarp/runtime/contained.h"

namespace zarp::run_events {

ExitCoordinator::ExitCoordinator(TeardownServices services, Timings timings)
    : services_(std::move(services)), timings_(timings) {}

ExitCoordinator::~ExitCoordinator() = default;

void present_main_window(shell::App& app) {
  if (!app.has_window("main")) return;
  app.show_window("main");
  app.unminimize_window("main");
  app.focus_window("main");
}

void ExitCoordinator::on_run_event(shell::App& app, const shell::RunEvent& event) {
  switch (event.kind) {
    case shell::RunEvent::Kind::exit_requested: on_exit_requested(app, event); break;
    case shell::RunEvent::Kind::exit: teardown(); break;
    case shell::RunEvent::Kind::reopen:
      if (!event.has_visible_windows) present_main_window(app);
      break;
    case shell::RunEvent::Kind::ready: break;
  }
}

void ExitCoordinator::on_exit_requested(shell::App& app, const shell::RunEvent& event) {
  if (exit_allowed()) return;
  if (!app.has_window("main")) return;
  if (event.exit_status != kRestartStatus && event.prevent_exit) event.prevent_exit();
  if (exit_requested_.exchange(true)) return;
  app.emit_to("main", kExitRequestedEvent, nullptr);
  int status = event.exit_status.value_or(0);
  // The timer holds only the application handle; it is never cancelled.
  runtime::start_thread("exit-grace", [this, &app, status] {
    std::this_thread::sleep_for(timings_.exit_grace);
    exit_allowed_.store(true, std::memory_order_release);
    app.request_exit(status);
  }).detach();
}

void ExitCoordinator::allow_exit_and_quit(shell::App& app) {
  exit_allowed_.store(true, std::memory_order_release);
  app.request_exit(0);
}

void ExitCoordinator::teardown() {
  // 1. Change-queue flush, only when the main database is open.
  if (services_.database_open && services_.exit_refresh) {
    Result<bool> open = services_.database_open();
    if (open.ok() && open.value()) {
      auto done = std::make_shared<std::promise<void>>();
      auto finished = done->get_future();
      runtime::start_thread("exit-flush", [refresh = services_.exit_refresh, report = services_.report, done] {
        Status status =
            runtime::catch_everything(refresh, [] { return Status(fail(runtime::current_exception_text())); });
        if (!status.ok() && report) report(std::string(kFlushFailedPrefix) + status.error());
        done->set_value();
      }).detach();
      finished.wait_for(timings_.flush_wait);
    }
  }
  // 2. Usage watcher, polled until it acknowledges or the deadline passes.
  if (services_.signal_usage_watcher) {
    services_.signal_usage_watcher();
    auto deadline = std::chrono::steady_clock::now() + timings_.watcher_wait;
    while (services_.usage_watcher_stopped && !services_.usage_watcher_stopped() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(timings_.watcher_poll);
  }
  // 3. A recording in progress is aborted and deleted.
  if (services_.take_recording && services_.take_recording() && services_.cancel_recorder) services_.cancel_recorder();
  // 4. The plugin host's background work, then the island, whether or not it was installed.
  if (services_.stop_plugin_host) services_.stop_plugin_host();
  if (services_.destroy_island) services_.destroy_island();
  // 5. Every live agent run with its process group.
  if (services_.live_agent_runs && services_.stop_agent_run)
    for (const auto& id : services_.live_agent_runs()) services_.stop_agent_run(id);
  // 6. The outside-MCP gateway and every one of its threads.
  if (services_.stop_external_gateway) services_.stop_external_gateway();
  // 7. The embedding worker, once nothing hands it more items.
  if (services_.stop_semantic_worker) services_.stop_semantic_worker();
}

}  // namespace zarp::run_events
