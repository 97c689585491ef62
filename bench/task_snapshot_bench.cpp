// A task snapshot of 5,000 tasks read over 50 pages of 100 from a local
// HTTPS Google Tasks fake: requests, TLS, paging checks, mapping and the
// snapshot's JSON, as the "read" operation does it.
// The worst snapshots the read accepts, one each with the rise of the peak
// resident size: one list at the paging limit (1,000 pages of 100 tasks),
// and tasks whose title and notes are as long as the service allows (1,000
// and 10,000 bytes), whose cost per byte the 1,000 pages multiply.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fake_http_server.h"
#include "fake_task_services.h"
#include "peak_memory.h"
#include "zarp/credentials/store.h"
#include "zarp/net/net_settings.h"
#include "zarp/tasks/task_authorization.h"
#include "zarp/tasks/task_requests.h"

namespace {

namespace fs = std::filesystem;
using namespace zarp;

struct Shape {
  int tasks = 5000;
  std::size_t title_bytes = 0;  // 0: "Task <n>"
  std::size_t notes_bytes = 0;  // 0: a short note with the app's link
};

void google_snapshot(benchmark::State& state, Shape shape) {
  std::string tmpl = (fs::temp_directory_path() / "zarp-task-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return state.SkipWithError("mkdtemp failed");
  const fs::path folder = tmpl;
  const auto certificates = net::testing::make_test_certificates(folder);
  tasks::testing::FakeGoogleTasks google("bench-token");
  google.page_size = 100;
  google.add_list({{"id", "list"}, {"title", "Tasks"}});
  for (int i = 0; i < shape.tasks; ++i) {
    std::string title = "Task " + std::to_string(i);
    std::string notes = "Some notes\n\nzarp-calendar://task/app" + std::to_string(i);
    if (shape.title_bytes > title.size()) title.insert(0, shape.title_bytes - title.size(), 't');
    if (shape.notes_bytes > notes.size()) notes.insert(0, shape.notes_bytes - notes.size(), 'n');
    google.add_task("list", {{"title", title},
                             {"notes", notes},
                             {"status", i % 3 == 0 ? "completed" : "needsAction"},
                             {"due", "2026-02-01T00:00:00.000Z"},
                             {"etag", "\"e" + std::to_string(i) + "\""}});
  }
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
  long peak_rise_kib = 0;
  std::size_t snapshot_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long before = zarp::bench::reset_peak();
    state.ResumeTiming();
    Result<Json> snapshot = tasks::run_task_request(tasks::TaskProvider::google_tasks, "read", payload, env);
    if (!snapshot || (*snapshot)["items"].size() != static_cast<std::size_t>(shape.tasks))
      return state.SkipWithError(snapshot ? "snapshot incomplete" : snapshot.error().c_str());
    snapshot_bytes = snapshot->dump().size();
    peak_rise_kib = std::max(peak_rise_kib, zarp::bench::status_kib("VmHWM") - before);
  }
  state.counters["pages"] = static_cast<double>((shape.tasks + 99) / 100 + 1);  // of tasks, and 1 of lists
  state.counters["peak_rise_MiB"] = static_cast<double>(peak_rise_kib) / 1024.0;
  state.counters["snapshot_MiB"] = static_cast<double>(snapshot_bytes) / (1024.0 * 1024.0);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
void BM_GoogleSnapshot5000Over50Pages(benchmark::State& state) { google_snapshot(state, {}); }
BENCHMARK(BM_GoogleSnapshot5000Over50Pages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_WorstGoogleSnapshotAtThePagingLimit(benchmark::State& state) { google_snapshot(state, {.tasks = 100'000}); }
BENCHMARK(BM_WorstGoogleSnapshotAtThePagingLimit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_WorstGoogleSnapshotLongestTexts(benchmark::State& state) {
  google_snapshot(state, {.tasks = 5000, .title_bytes = 1000, .notes_bytes = 10'000});
}
BENCHMARK(BM_WorstGoogleSnapshotLongestTexts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
