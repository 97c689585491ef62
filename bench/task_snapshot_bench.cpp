// A task snapshot of 5,000 tasks read over 50 pages of 100 from a local
// HTTPS Google Tasks fake: requests, TLS, paging checks, mapping and the
// snapshot's JSON, as the "read" operation does it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "fake_http_server.h"
#include "fake_task_services.h"
#include "zarp/credentials/store.h"
#include "zarp/net/net_settings.h"
#include "zarp/tasks/task_authorization.h"
#include "zarp/tasks/task_requests.h"

namespace {

namespace fs = std::filesystem;
using namespace zarp;

void BM_GoogleSnapshot5000Over50Pages(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "zarp-task-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return state.SkipWithError("mkdtemp failed");
  const fs::path folder = tmpl;
  const auto certificates = net::testing::make_test_certificates(folder);
  tasks::testing::FakeGoogleTasks google("bench-token");
  google.page_size = 100;
  google.add_list({{"id", "list"}, {"title", "Tasks"}});
  for (int i = 0; i < 5000; ++i)
    google.add_task("list", {{"title", "Task " + std::to_string(i)},
                             {"notes", "Some notes\n\nzarp-calendar://task/app" + std::to_string(i)},
                             {"status", i % 3 == 0 ? "completed" : "needsAction"},
                             {"due", "2026-02-01T00:00:00.000Z"},
                             {"etag", "\"e" + std::to_string(i) + "\""}});
  net::testing::FakeHttpServer server([&](const auto& r) { return google.handle(r); }, &certificates);
  net::NetSettings net = net::net_settings();
  net.transport.ca_file = certificates.ca_file.string();
  net.transport.proxy = "";
  net::ScopedNetSettings scoped_net(net);
  tasks::TaskServiceSettings settings = tasks::build_task_service_settings();
  settings.addresses.google_tasks = server.url("/tasks/v1");
  tasks::ScopedTaskServiceSettings scoped(settings);

  credentials::CredentialStore store(folder / "credentials");
  tasks::TaskAuthorization authorization{"bench-token", "", tasks::kNeverExpires, "acct", "", "", "", ""};
  if (!credentials::credential_write(store, "bench", "google-tasks", tasks::task_authorization_to_json(authorization)))
    return state.SkipWithError("credential write failed");
  tasks::TaskEnv env;
  env.store = &store;
  env.credential_service = "bench";
  const Json payload = {{"account", "acct"}};
  for (auto _ : state) {
    Result<Json> snapshot = tasks::run_task_request(tasks::TaskProvider::google_tasks, "read", payload, env);
    if (!snapshot || (*snapshot)["items"].size() != 5000) return state.SkipWithError("snapshot failed");
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["pages"] = 51;  // 50 of tasks, 1 of lists
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
BENCHMARK(BM_GoogleSnapshot5000Over50Pages)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
