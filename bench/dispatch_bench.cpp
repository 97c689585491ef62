// 64 concurrent document_patch calls through the dispatcher on a runtime of
// eight asynchronous workers, each moving one block of a 10,000-block
// workspace, by two roads:
// - waiting: the body hands the database work to the blocking pool and waits
//   for it on its worker (the road before blocking jobs);
// - job: the body hands one blocking job to the dispatcher, which answers
//   from the blocking pool when the job ends; no worker waits.
// Each round also times a quick command sent right after the 64 patches: how
// long a person's click waits behind them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "fake_app.h"
#include "focus_block.h"
#include "zarp/cloud_workspace/projection.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/commands/workspace_document_commands.h"
#include "zarp/db/main_database.h"
#include "zarp/document/document_commands.h"
#include "zarp/runtime/runtime.h"

namespace {

namespace fs = std::filesystem;
using zarp::Json;
using zarp::Result;
using namespace zarp::dispatch;

constexpr int kBlocks = 10000;
constexpr int kCalls = 64;

// The process's main database in a temporary folder, holding the workspace.
struct Workspace {
  fs::path folder;
  Workspace() {
    std::string tmpl = (fs::temp_directory_path() / "zarp-dispatch-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder = tmpl;
    zarp::db::set_data_folder_resolver([f = folder] { return std::optional<fs::path>(f); });
    Json doc = Json::object();
    Json blocks = Json::array();
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(zarp::bench::focus_block(i, "Focus block " + std::to_string(i)));
    doc["blocks"] = std::move(blocks);
    auto saved = zarp::document::run_document_save(doc, std::nullopt, std::nullopt, std::nullopt);
    if (!saved.ok()) throw std::runtime_error(saved.error());
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// Counts answers and wakes the round when the last one comes.
struct Countdown {
  std::mutex mutex;
  std::condition_variable cv;
  int left = 0;
  void done() {
    std::lock_guard lock(mutex);
    if (--left == 0) cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return left == 0; });
  }
};

class CountingResponder final : public zarp::shell::Responder {
 public:
  explicit CountingResponder(Countdown& countdown) : countdown_(countdown) {}
  void resolve(Json) override { countdown_.done(); }
  void reject(Json value) override {
    failed = value.dump();
    countdown_.done();
  }
  std::string failed;

 private:
  Countdown& countdown_;
};

Result<Json> patch_waiting(CommandCall& call) {
  Json patch = ZARP_TRY(arg<Json>(call, "patch"));
  auto result =
      zarp::runtime::global_runtime()
          .spawn_blocking([&] {
            return zarp::document::run_document_patch(patch, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
          })
          .get();
  if (!result.ok()) return zarp::fail(result.error());
  return zarp::cloud_workspace::save_result_json(*result);
}

void run_round(benchmark::State& state, const CommandRegistry& registry, zarp::runtime::Runtime& runtime, int round) {
  zarp::testing::FakeApp app;
  Countdown patches;
  patches.left = kCalls;
  std::vector<std::shared_ptr<CountingResponder>> responders;
  for (int i = 0; i < kCalls; ++i) {
    auto responder = std::make_shared<CountingResponder>(patches);
    responders.push_back(responder);
    Json moved = zarp::bench::focus_block(i, "Moved " + std::to_string(round));
    zarp::shell::Call c;
    c.command = "document_patch";
    c.args = Json{{"patch", Json{{"blocks", Json{{"upsert", Json::array({moved})}, {"delete", Json::array()}}}}}};
    c.window_label = c.webview_label = "main";
    c.responder = responder;
    invoke_dispatch(registry, runtime, app, std::move(c));
  }
  Countdown quick;
  quick.left = 1;
  const auto sent = std::chrono::steady_clock::now();
  zarp::shell::Call q;
  q.command = "quick";
  q.responder = std::make_shared<CountingResponder>(quick);
  invoke_dispatch(registry, runtime, app, std::move(q));
  quick.wait();
  state.counters["quick_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
  patches.wait();
  for (const auto& r : responders)
    if (!r->failed.empty()) throw std::runtime_error(r->failed);
}

void concurrent_patches(benchmark::State& state, bool blocking_job) {
  workspace();
  zarp::runtime::Runtime runtime{zarp::runtime::Runtime::Options{.async_workers = 8}};
  CommandRegistry registry;
  if (blocking_job) zarp::commands::register_workspace_document_commands(registry);
  else registry.add("document_patch", Kind::async, patch_waiting);
  registry.add("quick", Kind::async, [](CommandCall&) -> Result<Json> { return Json(true); });
  int round = 0;
  for (auto _ : state) run_round(state, registry, runtime, ++round);
}

void BM_64PatchesWaitingOnWorkers(benchmark::State& state) { concurrent_patches(state, false); }
void BM_64PatchesAsBlockingJobs(benchmark::State& state) { concurrent_patches(state, true); }

BENCHMARK(BM_64PatchesWaitingOnWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_64PatchesAsBlockingJobs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
