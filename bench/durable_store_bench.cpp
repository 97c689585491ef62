// One agent-runtime operation through the durable store: the statement check,
// the store lock, the epoch check, binding and reading rows back as JSON.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "zarp/durable_store/durable_store.h"

namespace {

namespace fs = std::filesystem;
using zarp::Json;
namespace durable = zarp::durable;

// Runs statements against a durable store kept in a fresh temporary folder, which the destructor
// deletes. The store finds its folder through a callback that captures this, so an instance has to
// stay at one address: a copied or moved store would still read the first object's folder.
struct BenchStore {
  fs::path folder;
  durable::DurableStore store{durable::StoreEnvironment{
      .data_folder = [this]() -> zarp::Result<fs::path> { return folder; },
      .active_owner = []() -> zarp::Result<std::string> { return std::string("local"); },
      .diagnostic = [](const std::string&) {},
      .retry = {},
  }};
  BenchStore() {
    // mkdtemp overwrites the six X characters in place, so the template needs a writable buffer,
    // and folder takes its value only afterwards. That assignment must precede the first must(),
    // since the callback returns whatever folder holds when called.
    std::string tmpl = (fs::temp_directory_path() / "zarp-durable-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = tmpl;
    must(durable::Op::exec,
         "PRAGMA journal_mode=WAL; CREATE TABLE steps(id INTEGER PRIMARY KEY, run TEXT, kind TEXT, body TEXT)");
  }
  ~BenchStore() {
    // Members are destroyed only after this body ends, so the connection is dropped by hand before
    // its folder is removed.
    store.connection.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // Turns a failed result into an exception, so a benchmark cannot go on timing statements that
  // fail.
  Json must(durable::Op op, std::string sql, Json params = Json::array()) {
    auto r = durable::durable_store_execute(store, durable::Request{op, std::move(sql), std::move(params), 0});
    if (!r.ok()) throw std::runtime_error(r.error());
    return *r;
  }
};

// An insert inside a transaction the runtime keeps open across calls.
void BM_RunInsideTransaction(benchmark::State& state) {
  BenchStore s;
  s.must(durable::Op::begin, "");
  std::int64_t id = 0;
  // Pre-increment makes the ids 1, 2, 3 and so on, which keeps the primary key unique across
  // iterations.
  for (auto _ : state)
    s.must(durable::Op::run, "INSERT INTO steps VALUES (?1, ?2, ?3, ?4)",
           Json::array({++id, "run-1", "tool_call", "{\"name\":\"search\",\"args\":{\"q\":\"standup\"}}"}));
  s.must(durable::Op::commit, "");
}
BENCHMARK(BM_RunInsideTransaction);

// Reading back a run's steps: state.range(0) rows per "all".
void BM_AllRows(benchmark::State& state) {
  BenchStore s;
  s.must(durable::Op::begin, "");
  for (std::int64_t i = 0; i < state.range(0); ++i)
    s.must(durable::Op::run, "INSERT INTO steps VALUES (?1, 'run-1', 'message', ?2)",
           Json::array({i, "step body " + std::to_string(i)}));
  s.must(durable::Op::commit, "");
  for (auto _ : state) {
    Json rows = s.must(durable::Op::all, "SELECT * FROM steps WHERE run = ?1 ORDER BY id", Json::array({"run-1"}));
    benchmark::DoNotOptimize(rows);
  }
  // Counts rows, not queries: 1,000 iterations over 100 rows report 100,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AllRows)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
