// Where the four task services live: one process-wide value filled from the
// build settings (cmake/BuildSettings.cmake), replaced by tests (and, in
// test builds, by the ZARP_TEST_ONLY_TASKS_* variables) to point every
// request at a local fake.
#pragma once

#include <string>

#include "zarp/calendar/tasks/task_provider.h"

namespace zarp::tasks {

using calendar::tasks::TaskProvider;

struct TaskServiceAddresses {
  // API bases, no trailing "/".
  std::string graph;         // Microsoft Graph, ".../v1.0"
  std::string google_tasks;  // Google Tasks API, ".../tasks/v1"
  std::string google_apis;   // Google APIs host (the profile: "/oauth2/v3/userinfo")
  std::string todoist_api;   // Todoist API, ".../api/v1"
  std::string dida_api;      // Dida365 open API, ".../open/v1"
  // Sign-in: authorization pages and token endpoints, whole addresses.
  std::string microsoft_authorize, microsoft_token;
  std::string google_authorize, google_token;
  std::string todoist_authorize, todoist_token;
  std::string dida_authorize, dida_token;
};

// Browser sign-in clients (build settings; empty when not configured).
struct TaskClients {
  std::string microsoft_client_id;
  std::string google_client_id;
  std::string google_client_secret;
  std::string todoist_metadata_url;  // empty: Todoist connects with an API token only
};

struct TaskServiceSettings {
  TaskServiceAddresses addresses;
  TaskClients clients;
};

TaskServiceSettings build_task_service_settings();
// A copy of the current value; any thread.
TaskServiceSettings task_service_settings();
void set_task_service_settings(TaskServiceSettings settings);

// Replaces the settings for its lifetime (tests).
class ScopedTaskServiceSettings {
 public:
  explicit ScopedTaskServiceSettings(TaskServiceSettings settings);
  ~ScopedTaskServiceSettings();
  ScopedTaskServiceSettings(const ScopedTaskServiceSettings&) = delete;
  ScopedTaskServiceSettings& operator=(const ScopedTaskServiceSettings&) = delete;

 private:
  TaskServiceSettings previous_;
};

}  // namespace zarp::tasks
