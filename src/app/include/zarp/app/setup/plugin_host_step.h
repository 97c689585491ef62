// The program's one plugin host. The first set-up step makes it, before any
// page of `main` loads (the page-load hook starts it afresh) and before the
// native module may report sleep or a card press; it lives until the process
// ends. The 30-second wake ticker stays a step of its own: the host adds no
// second one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "zarp/app/main_window/page_load.h"
#include "zarp/app/setup/setup_hook.h"
#include "zarp/plugin_webview/plugin_host.h"
#include "zarp/plugin_webview/plugin_tasks.h"
#include "zarp/shell/shell.h"

namespace zarp::setup {

struct PluginHostWiring {
  // The plugin web views; bound once, to the program's shell.
  std::function<plugin_webview::PluginViewEngine(shell::App&)> engine;
  plugin_webview::PluginClock clock = plugin_webview::system_plugin_clock();
  bool development_features = false;
  // Between the end of one watchdog (or reload) pass and the next.
  std::chrono::milliseconds pass_period{1000};
  // What the program does with the new host before any page loads: binds
  // the engine's views to it and registers the plugin commands.
  std::function<void(plugin_webview::PluginWebviews&)> host_ready;
};

// The host with its background work: the power task, the watchdog and
// development reload passes, and the native module's two callbacks, which
// reach this host until it is destroyed.
class PluginHostService final : public main_window::PluginHostPage {
 public:
  PluginHostService(shell::App& app, PluginHostWiring wiring);
  ~PluginHostService() override;
  PluginHostService(const PluginHostService&) = delete;
  PluginHostService& operator=(const PluginHostService&) = delete;

  plugin_webview::PluginWebviews& host() { return host_; }
  void reset_for_new_page() override;
  // Detaches the native callbacks and ends the passes and the power task
  // (waiting for a pass under way); the host itself stays. Idempotent.
  void stop();

 private:
  plugin_webview::PluginWebviews host_;
  std::mutex stop_mutex_;
  std::unique_ptr<plugin_webview::PowerQueue> power_;
  std::unique_ptr<plugin_webview::PeriodicPass> watchdog_;
  std::unique_ptr<plugin_webview::PeriodicPass> reload_;
};

// Makes the process's host (never destroyed: its threads and callbacks serve
// until the process ends), registers its commands, installs the native
// callbacks and hands the host to the page-load hook.
SetupStep plugin_host_step(PluginHostWiring wiring);
// The exit's stop of the host the step made (nothing before the step ran).
void stop_program_plugin_host();

// The engine's program-wide half: events to `main`, the main thread, the
// blocking pool and the native card list. The program hands these to the
// WebKitGTK views (webkit_plugin_engine); on its own this half makes no
// plugin window: opening one fails with "plugin_dev_webview_failed".
plugin_webview::PluginViewEngine shell_plugin_engine(shell::App& app);

}  // namespace zarp::setup
