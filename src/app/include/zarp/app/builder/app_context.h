// The compiled-in application context: configuration, permission data and
// the front-end assets, built once at start-up on its own thread.
#pragma once

#include "zarp/acl/authorize.h"
#include "zarp/acl/opener_scope.h"
#include "zarp/app/config/app_config.h"
#include "zarp/app/run_events/exit_coordinator.h"
#include "zarp/shell/shell.h"

namespace zarp::builder {

struct AppContext {
  config::AppConfig config;
  std::size_t command_count = 0;
  std::size_t asset_count = 0;
};

Result<AppContext> build_app_context();

shell::WindowConfig to_shell_window(const config::WindowRecord& record);
acl::OriginKind to_acl_origin(shell::OriginKind origin);

// The teardown services that exist in this build.
run_events::TeardownServices teardown_services();

}  // namespace zarp::builder
