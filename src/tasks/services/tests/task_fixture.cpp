/*
 * Builds the surroundings the task tests run in: a private folder with a credential store, a TLS
 * server in front of each fake, and settings that lead requests to those servers. The servers
 * start before the settings are made, because the settings are filled from their addresses. Tests
 * then edit document and the fakes, call run() and look at what the fakes received; connect() and
 * saved() write and read the stored record directly, past the sign-in.
 */
#include "task_fixture.h"

#include <stdlib.h>

#include "zarp/credentials/store.h"

namespace zarp::tasks::testing {

namespace fs = std::filesystem;
using net::testing::FakeHttpServer;

const net::testing::TestCertificates& test_certificates() {
  // One throwaway CA per test process, removed when the process ends.
  struct Made {
    fs::path folder;
    net::testing::TestCertificates certificates;
    ~Made() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  };
  // The lambda's result is built straight into the static, so no temporary Made is destroyed on
  // the way and the folder survives until exit. If the lambda throws, the next call tries again.
  static const Made made = [] {
    std::string tmpl = (fs::temp_directory_path() / "zarp-task-certs-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return Made{tmpl, net::testing::make_test_certificates(tmpl)};
  }();
  return made.certificates;
}

TaskServicesFixture::TaskServicesFixture() {
  std::string tmpl = (fs::temp_directory_path() / "zarp-tasks-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder = tmpl;
  store = std::make_unique<credentials::CredentialStore>(folder / "credentials");
  env.store = store.get();
  env.credential_service = "app.zarp.calendar.test";
  // Looks at document at the time of the call, so a test's edits count from its next run(). An
  // empty document is a successful load that found nothing, not a failure.
  env.load_document = [this] { return Result<std::optional<Json>>(document); };
  env.open_browser = [](const std::string&) { return Status(fail("no browser in tests")); };

  const auto* tls = &test_certificates();
  // The handler holds a reference to the fake, so a fake has to outlive its server; the member
  // order in the class sees to that by destroying the servers first.
  auto serve = [tls](auto& fake) {
    return std::make_unique<FakeHttpServer>([&fake](const auto& request) { return fake.handle(request); }, tls);
  };
  todoist_server = serve(todoist);
  graph_server = serve(graph);
  google_server = serve(google);
  dida_server = serve(dida);
  microsoft_tokens = std::make_unique<FakeTokenEndpoint>([this](const std::string& t) { graph.set_token(t); });
  google_tokens = std::make_unique<FakeTokenEndpoint>([this](const std::string& t) { google.set_token(t); });
  microsoft_token_server = serve(*microsoft_tokens);
  google_token_server = serve(*google_tokens);

  net::NetSettings net = net::net_settings();
  net.transport.ca_file = tls->ca_file.string();
  net.transport.proxy = "";
  net_settings = std::make_unique<net::ScopedNetSettings>(net);

  TaskServiceSettings settings = build_task_service_settings();
  settings.addresses.todoist_api = todoist_server->url("/api/v1");
  settings.addresses.graph = graph_server->url("/v1.0");
  settings.addresses.google_tasks = google_server->url("/tasks/v1");
  settings.addresses.google_apis = google_server->url("");
  settings.addresses.dida_api = dida_server->url("/open/v1");
  settings.addresses.microsoft_token = microsoft_token_server->url("/common/oauth2/v2.0/token");
  settings.addresses.google_token = google_token_server->url("/token");
  task_settings = std::make_unique<ScopedTaskServiceSettings>(settings);
}

TaskServicesFixture::~TaskServicesFixture() {
  // Dropped newest first, while the servers the settings name are still running; the other members
  // go after this body.
  task_settings.reset();
  net_settings.reset();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

Result<Json> TaskServicesFixture::run(TaskProvider provider, std::string_view action, const Json& payload) {
  return run_task_request(provider, action, payload, env);
}

void TaskServicesFixture::connect(TaskProvider provider, std::string account, std::string access_token,
                                  int64_t expires_at, std::string refresh_token) {
  TaskAuthorization authorization;
  authorization.access_token = std::move(access_token);
  authorization.refresh_token = std::move(refresh_token);
  authorization.expires_at = expires_at;
  authorization.account = std::move(account);
  authorization.label = "Tester";
  authorization.client_id = authorization.refresh_token.empty() ? "" : "client-1";
  authorization.scope = "scope";
  // A failed ASSERT leaves this function but not the calling test, which goes on without the
  // record.
  ASSERT_TRUE(credentials::credential_write(*store, env.credential_service, calendar::tasks::provider_key(provider),
                                            task_authorization_to_json(authorization))
                  .ok());
}

std::optional<TaskAuthorization> TaskServicesFixture::saved(TaskProvider provider) {
  auto read = credentials::credential_read(*store, env.credential_service, calendar::tasks::provider_key(provider));
  // A failed read and an absent record both come back as nullopt, so a test cannot tell them apart
  // here.
  if (!read || !*read) return std::nullopt;
  return read_task_authorization(**read);
}

}  // namespace zarp::tasks::testing
