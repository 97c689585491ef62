#include "zarp/app/builder/app_context.h"
#include "zarp/usage/usage_watcher.h"

#include <cstdio>

#include "zarp/acl/command_catalog.h"
#include "zarp/agent/registry/agent_runs.h"
#include "zarp/app/setup/plugin_host_step.h"
#include "zarp/cloud_workspace/workspace_switch.h"
#include "zarp/db/main_database.h"
#include "zarp/external_mcp/gateway.h"
#include "zarp/island/zarp_island.h"
#include "zarp/recording/recording_session.h"
#include "zarp/semantic_search/jobs.h"
#include "zarp/shell/assets.h"
#ifdef ZARP_SERVICE_TEST_HOOKS
#include "zarp/app/config/service_test_hooks.h"
#include "zarp/net/net_settings.h"
#endif

namespace zarp::builder {

Result<AppContext> build_app_context() {
  AppContext context;
  context.config = ZARP_TRY(config::build_app_config());
#ifdef ZARP_SERVICE_TEST_HOOKS
  net::NetSettings services = net::net_settings();
  config::apply_service_test_hooks(services);
  net::set_net_settings(std::move(services));
#endif
  context.command_count = acl::command_catalog().size();
  context.asset_count = shell::embedded_assets().size();
  if (context.asset_count == 0) return fail("the front-end assets are missing from this build");
  return context;
}

// The island's compact bar and a little air under it.
constexpr int kIslandBandPoints = 36;

shell::WindowConfig to_shell_window(const config::WindowRecord& record) {
  shell::WindowConfig w;
  w.label = record.label;
  w.url = record.url;
  w.title = record.title;
  w.width = record.width;
  w.height = record.height;
  w.min_width = record.min_width;
  w.min_height = record.min_height;
  w.visible = record.visible;
  w.resizable = record.resizable;
  w.decorations = record.decorations;
  w.transparent = record.transparent;
  w.drag_drop_enabled = record.drag_drop_enabled;
  // The overlay title bar: our own window buttons over the page.
  w.window_buttons = record.title_bar_style == "overlay";
  // The island's compact bar holds the top 30 points at the centre of the
  // screen: `main` and its menu bar open below it.
  if (record.label == "main") w.top_clearance = kIslandBandPoints;
  return w;
}

acl::OriginKind to_acl_origin(shell::OriginKind origin) {
  switch (origin) {
    case shell::OriginKind::app: return acl::OriginKind::app;
    case shell::OriginKind::dev_server: return acl::OriginKind::dev_server;
    case shell::OriginKind::app_scheme: return acl::OriginKind::app_scheme;
    case shell::OriginKind::remote: return acl::OriginKind::remote;
  }
  return acl::OriginKind::remote;
}

run_events::TeardownServices teardown_services() {
  run_events::TeardownServices services;
  services.report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  services.database_open = []() -> Result<bool> {
    auto handle = ZARP_TRY(db::db_current_handle());
    return handle.has_value();
  };
  // The active owner's older queue copy, rewritten when the queue marked it stale.
  services.exit_refresh = [] { return cloud_workspace::cloud_queue_exit_refresh(); };
  // Live agent runs are stopped (their whole process groups) before the program goes.
  services.live_agent_runs = [] { return agent::agent_runs().live_run_ids(); };
  services.stop_agent_run = [](const std::string& id) { agent::agent_runs().stop(id); };
  // A recording in progress is stopped and its audio deleted; no record.
  services.take_recording = [] { return recording::process_recording_session().take_recording(); };
  services.cancel_recorder = [] { zarp_recorder_cancel(); };
  services.stop_plugin_host = setup::stop_program_plugin_host;
  services.signal_usage_watcher = [] {
    usage::signal_watcher_stop(usage::process_tracker(), usage::process_watcher_signals());
  };
  services.usage_watcher_stopped = [] { return usage::process_watcher_signals().stopped.load(); };
  services.stop_external_gateway = [] { external_mcp::process_gateway().stop(); };
  services.stop_semantic_worker = [] {
    if (auto runtime = semantic_search::process_runtime())
      (void)semantic_search::stop_semantic_worker(*runtime, std::chrono::seconds(5));
  };
  return services;
}

}  // namespace zarp::builder
