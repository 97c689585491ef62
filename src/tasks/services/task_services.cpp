/*
 * Keeps one process-wide set of task service addresses and client identifiers behind a mutex. The
 * set is built on first use from build constants and the network settings, and readers receive a
 * copy, so a later replacement does not alter values already in hand. A scoped object installs
 * other settings and puts the previous ones back when it is destroyed.
 */
#include "zarp/tasks/task_services.h"

#include <mutex>

#include "task_build_settings.h"
#include "zarp/net/net_settings.h"

#ifdef ZARP_TASKS_TEST_HOOKS
#include <cstdlib>
#endif

namespace zarp::tasks {
namespace {

// Created on first call, so it is usable even if settings are requested during static
// initialisation elsewhere.
std::mutex& settings_mutex() {
  static std::mutex mutex;
  return mutex;
}

#ifdef ZARP_TASKS_TEST_HOOKS
// Test builds only: an end-to-end test points the real program at a local
// fake (docs/tasks.md). The variables replace a service's API base; the CA
// file joins the trust anchors of every request.
void apply_test_hooks(TaskServiceSettings& settings) {
  auto replace = [](const char* name, std::string& target) {
    // A variable that is unset or empty leaves the built address in place.
    if (const char* value = std::getenv(name); value && *value) target = value;
  };
  replace("ZARP_TEST_ONLY_TASKS_TODOIST_URL", settings.addresses.todoist_api);
  replace("ZARP_TEST_ONLY_TASKS_DIDA_URL", settings.addresses.dida_api);
  replace("ZARP_TEST_ONLY_TASKS_GRAPH_URL", settings.addresses.graph);
  replace("ZARP_TEST_ONLY_TASKS_GOOGLE_URL", settings.addresses.google_tasks);
  if (const char* ca = std::getenv("ZARP_TEST_ONLY_TASKS_CA_FILE"); ca && *ca) {
    // The network settings are read whole, changed in one field and written back, so the others
    // keep their values.
    net::NetSettings net = net::net_settings();
    net.transport.ca_file = ca;
    net::set_net_settings(std::move(net));
  }
}
#endif

// Call with settings_mutex held, since the reference leads to the shared object itself. The
// initialiser runs once; changing the environment later has no effect.
TaskServiceSettings& current() {
  static TaskServiceSettings settings = [] {
    TaskServiceSettings built = build_task_service_settings();
#ifdef ZARP_TASKS_TEST_HOOKS
    apply_test_hooks(built);
#endif
    return built;
  }();
  return settings;
}

}  // namespace

TaskServiceSettings build_task_service_settings() {
  // Microsoft and Google sign-in addresses come from the network settings as built, not as
  // currently set, so replacing those at run time does not reach this set.
  const net::ServiceAddresses services = net::build_net_settings().services;
  TaskServiceSettings settings;
  TaskServiceAddresses& a = settings.addresses;
  a.graph = build::kGraphBase;
  a.google_tasks = build::kGoogleTasksBase;
  a.google_apis = build::kGoogleApisBase;
  a.todoist_api = build::kTodoistApiBase;
  a.dida_api = build::kDidaApiBase;
  a.microsoft_authorize = services.microsoft_oauth_authorize;
  a.microsoft_token = services.microsoft_oauth_token;
  a.google_authorize = services.google_oauth_authorize;
  a.google_token = services.google_oauth_token;
  a.todoist_authorize = build::kTodoistAuthorize;
  a.todoist_token = build::kTodoistToken;
  a.dida_authorize = build::kDidaAuthorize;
  a.dida_token = build::kDidaToken;
  // Filled by position, so the order must match the members; a swap would still compile because
  // all four are text.
  settings.clients = {build::kMicrosoftClientId, build::kGoogleClientId, build::kGoogleClientSecret,
                      build::kTodoistMetadata};
  return settings;
}

TaskServiceSettings task_service_settings() {
  std::lock_guard lock(settings_mutex());
  return current();
}

void set_task_service_settings(TaskServiceSettings settings) {
  std::lock_guard lock(settings_mutex());
  current() = std::move(settings);
}

// The previous settings are saved before the new ones go in. Nested scopes must end in reverse
// order, or an older set is put back over a newer one.
ScopedTaskServiceSettings::ScopedTaskServiceSettings(TaskServiceSettings settings)
    : previous_(task_service_settings()) {
  set_task_service_settings(std::move(settings));
}

ScopedTaskServiceSettings::~ScopedTaskServiceSettings() { set_task_service_settings(std::move(previous_)); }

}  // namespace zarp::tasks
