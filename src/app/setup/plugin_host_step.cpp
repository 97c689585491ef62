/*
 * Brings the plugin host up at start-up and takes it down again. The step builds a
 * PluginHostService, which joins the host to its power queue, two periodic passes and the
 * callbacks of the native module, then gives it to the main window and keeps a pointer for the
 * stop at program end. Stopping clears the callback targets before the objects behind them go.
 * shell_plugin_engine() supplies an engine whose web view calls fail or find nothing, while
 * events, main-thread tasks, background work and surface updates are passed on.
 */
#include "zarp/app/setup/plugin_host_step.h"

#include <atomic>
#include <utility>

#include "zarp/island/zarp_island.h"
#include "zarp/plugin_webview/dev_reload.h"
#include "zarp/plugin_webview/local_commands.h"
#include "zarp/plugin_webview/process_limits.h"
#include "zarp/runtime/runtime.h"

namespace zarp::setup {

namespace pw = plugin_webview;

namespace {
// Null until the step has run, which makes stop_program_plugin_host() do nothing before that.
std::atomic<PluginHostService*> g_program_service{nullptr};
}

PluginHostService::PluginHostService(shell::App& app, PluginHostWiring wiring)
    : host_(wiring.engine(app), std::move(wiring.clock), wiring.development_features),
      power_(std::make_unique<pw::PowerQueue>(host_)),
      watchdog_(std::make_unique<pw::PeriodicPass>("plugin-watchdog", wiring.pass_period,
                                                   [this] { pw::watchdog_pass(host_); })),
      reload_(
          std::make_unique<pw::PeriodicPass>("plugin-reload", wiring.pass_period, [this] { pw::reload_pass(host_); })) {
  // Targets first: the native module may call as soon as a callback is in.
  pw::set_plugin_callback_targets(&host_, power_.get());
  zarp_plugin_power_install(pw::plugin_power_callback);
  zarp_plugin_surfaces_install(pw::plugin_surface_callback);
}

PluginHostService::~PluginHostService() { stop(); }

void PluginHostService::stop() {
  // An explicit stop and the destructor can both get here. The mutex puts them in turn, and a
  // later run finds the pointers already empty.
  std::lock_guard lock(stop_mutex_);
  // The callbacks stay installed with the native module; they drop what
  // comes once their targets are gone.
  pw::set_plugin_callback_targets(nullptr, nullptr);
  reload_.reset();
  watchdog_.reset();
  power_.reset();
}

void PluginHostService::reset_for_new_page() { pw::reset_plugin_scope(host_); }

SetupStep plugin_host_step(PluginHostWiring wiring) {
  return {"plugin-host", [wiring = std::move(wiring)](SetupContext& context) mutable -> Status {
            // Taken out first, because the next line moves the rest of the wiring into the
            // service. The wiring is used up here, so the step is good for one run.
            auto host_ready = std::move(wiring.host_ready);
            // Not freed here: the main window and g_program_service both hold the raw pointer from
            // now on.
            auto* service = new PluginHostService(context.app, std::move(wiring));
            if (host_ready) host_ready(service->host());
            main_window::set_plugin_host_page(service);
            g_program_service = service;
            return ok();
          }};
}

void stop_program_plugin_host() {
  if (PluginHostService* service = g_program_service.load()) service->stop();
}

pw::PluginViewEngine shell_plugin_engine(shell::App& app) {
  pw::PluginViewEngine engine;
  engine.open = [](const std::string&, const std::string&) -> Result<Status> {
    return fail(std::string(pw::errors::kWebviewFailed));
  };
  engine.navigate = [](const std::string&, const std::string&) -> Status {
    return fail(std::string(pw::errors::kNavigationFailed));
  };
  engine.close = [](const std::string&) {};
  engine.kill_process = [](const std::string&) {};
  engine.exists = [](const std::string&) { return false; };
  engine.run_script = [](const std::string&, const std::string&) -> Status {
    return fail(std::string(pw::errors::kSessionClosed));
  };
  engine.evaluate = [](const std::string&, const std::string&, std::function<void()>) -> Status {
    return fail(std::string(pw::errors::kSessionClosed));
  };
  engine.window_labels = [] { return std::vector<std::string>{}; };
  engine.sample = [](const std::string&) -> Result<pw::ProcessSample> {
    return fail(std::string(pw::errors::kProcessUnavailable));
  };
  // The reply comes at once, on the caller's own stack, so the caller must not hold a lock that
  // its reply takes.
  engine.current_url = [](const std::string&, std::function<void(std::optional<std::string>)> reply) {
    reply(std::nullopt);
  };
  // The engine holds app by reference here and in post_to_main, so app must outlive it.
  engine.emit_to_main = [&app](const std::string& event) { app.emit_to("main", event, nullptr); };
  engine.post_to_main = [&app](std::function<void()> task) { app.post_to_main(std::move(task)); };
  engine.background = [](std::function<void()> task) {
    runtime::global_runtime().spawn_blocking_detached(std::move(task));
  };
  engine.surfaces_update = [](const std::string& cards) { zarp_plugin_surfaces_update(cards.c_str()); };
  return engine;
}

}  // namespace zarp::setup
