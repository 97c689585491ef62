// Saving and loading a large workspace document through the main database's
// row writers and loader: 10,000 blocks and 5,000 tasks, each save one
// immediate transaction, each load one deferred transaction.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <stdexcept>

#include "focus_block.h"
#include "temp_main_database.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/main_database.h"

namespace {

using zarp::Json;
namespace db = zarp::db;

// Builds the same document on each call, so saves and loads are measured on equal data.
Json large_document() {
  Json doc = Json::object();
  doc["view"] = "week";
  Json blocks = Json::array();
  for (int i = 0; i < 10000; ++i) {
    Json block = zarp::bench::focus_block(i, "Focus block " + std::to_string(i));
    block["remoteEventId"] = "evt-" + std::to_string(i);
    blocks.push_back(std::move(block));
  }
  doc["blocks"] = std::move(blocks);
  Json tasks = Json::array();
  for (int i = 0; i < 5000; ++i) {
    // The remainders spread the tasks evenly: 100 tasks for each of 50 projects, and every third
    // one done, which makes 1,667 done and 3,333 unscheduled.
    tasks.push_back(Json{{"id", "task-" + std::to_string(i)},
                         {"projectId", "project-" + std::to_string(i % 50)},
                         {"title", "Task " + std::to_string(i)},
                         {"hours", 1.5},
                         {"status", i % 3 == 0 ? "done" : "unscheduled"},
                         {"labels", Json::array({"a", "b"})}});
  }
  doc["tasks"] = std::move(tasks);
  return doc;
}

struct Store : zarp::bench::TempMainDatabase {
  Store() : TempMainDatabase("zarp-db-bench") {}
  // Replaces the stored rows inside one transaction. A failure at any step throws, so a save that
  // did not commit is not counted as a timing.
  void save(const Json& doc) {
    auto tx = conn->begin();
    if (!tx.ok()) throw std::runtime_error(tx.error());
    auto s = db::replace_document_rows(*conn, doc);
    if (!s.ok()) throw std::runtime_error(s.error());
    if (auto c = tx->commit(); !c.ok()) throw std::runtime_error(c.error());
  }
};

void peak_memory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, so 204,800 shows as 200 MiB. It is the peak of the whole process
  // and never falls, so a later benchmark's figure includes what earlier ones reached.
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SaveDocument(benchmark::State& state) {
  Store store;
  const Json doc = large_document();
  // Only the first save meets the new store; later ones replace the rows of the save before.
  for (auto _ : state) store.save(doc);
  peak_memory(state);
}
// Each repetition runs the function again with a new store and document, and only the aggregates
// of the five are printed.
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadDocument(benchmark::State& state) {
  Store store;
  store.save(large_document());
  for (auto _ : state) {
    auto tx = store.conn->begin(db::BeginKind::deferred);
    auto doc = db::document_load_rows(*store.conn);
    // Two layers to check: the load itself may fail, or it may succeed and find no document.
    if (!doc.ok() || !doc->has_value()) throw std::runtime_error("load failed");
    benchmark::DoNotOptimize(doc);
    (void)tx->commit();
  }
  peak_memory(state);
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
