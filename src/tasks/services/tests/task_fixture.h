// One HTTPS fake per service, the task settings pointed at them, a private
// credential store and a saved workspace document the test controls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "fake_http_server.h"
#include "fake_task_services.h"
#include "fake_todoist.h"
#include "zarp/net/net_settings.h"
#include "zarp/tasks/task_authorization.h"
#include "zarp/tasks/task_env.h"
#include "zarp/tasks/task_requests.h"
#include "zarp/tasks/task_services.h"

namespace zarp::tasks::testing {

const net::testing::TestCertificates& test_certificates();

struct TaskServicesFixture : ::testing::Test {
  TaskServicesFixture();
  ~TaskServicesFixture() override;

  // Runs one tasks_request operation as the command's job would.
  Result<Json> run(TaskProvider provider, std::string_view action, const Json& payload);
  // Saves an authorization for the service (the fakes' tokens by default).
  void connect(TaskProvider provider, std::string account, std::string access_token, int64_t expires_at = kNeverExpires,
               std::string refresh_token = "");
  std::optional<TaskAuthorization> saved(TaskProvider provider);

  std::filesystem::path folder;
  std::unique_ptr<credentials::CredentialStore> store;
  std::optional<Json> document;  // the saved workspace document
  TaskEnv env;

  FakeTodoist todoist{"todoist-token-000000000000"};
  FakeGraphTodo graph{"graph-token"};
  FakeGoogleTasks google{"google-token"};
  FakeDida dida{"dida-token-0000000000000"};
  std::unique_ptr<FakeTokenEndpoint> microsoft_tokens, google_tokens;
  std::unique_ptr<net::testing::FakeHttpServer> todoist_server, graph_server, google_server, dida_server,
      microsoft_token_server, google_token_server;
  std::unique_ptr<net::ScopedNetSettings> net_settings;
  std::unique_ptr<ScopedTaskServiceSettings> task_settings;
};

}  // namespace zarp::tasks::testing
