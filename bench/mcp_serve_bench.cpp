// The run's tool server: the program's `mcp-serve` from its start to its
// answer to `initialize`, beside a minimal C program answering the same line;
// and `read_schedule` on a snapshot of 10,000 schedule items (with task and
// note libraries) beside the strict JSON parse of the same text alone.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zarp/agent/mcp/read_tools.h"
#include "zarp/base/child_process.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

namespace {

namespace fs = std::filesystem;
using zarp::ChildProcess;
using zarp::ChildSpec;
using zarp::Json;

// The closing newline ends the request. The minimal server sits in fgets until it sees one, and
// its input stays open for as long as the answer is timed, so a line without it would leave both
// sides waiting.
constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},)"
    R"("clientInfo":{"name":"bench","version":"1"}}})"
    "\n";

// A private folder for one benchmark: an empty home and a snapshot with no items, so the start is
// measured without the cost of a large schedule. The destructor removes it.
struct RunFolder {
  fs::path root;
  RunFolder() {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zarp-mcp-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    fs::create_directories(root / "home");
    std::ofstream(root / "snapshot.json") << R"({"items":[]})";
  }
  ~RunFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Starts the program, writes the initialize line and waits for the whole
// answer line; then ends its input and reaps it (outside the timing).
void until_answer(benchmark::State& state, const ChildSpec& spec) {
  for (auto _ : state) {
    // The start lies inside the timing, so creating the process counts as part of the result.
    auto child = ChildProcess::start(spec);
    if (!child.ok()) {
      state.SkipWithError(child.error().c_str());
      return;
    }
    // A write may take only part of the line; the view shrinks by what was taken until nothing is
    // left. EAGAIN means the pipe has no room yet and the same bytes are tried again.
    std::string_view rest = kInitialize;
    while (!rest.empty()) {
      const ssize_t n = ::write(child->input_fd(), rest.data(), rest.size());
      if (n <= 0) {
        if (errno == EAGAIN) continue;
        state.SkipWithError("write failed");
        return;
      }
      rest.remove_prefix(static_cast<size_t>(n));
    }
    std::string answer;
    char buffer[4096];
    while (answer.find('\n') == std::string::npos) {
      // Waits up to ten seconds for output before the read, which keeps the loop from spinning.
      // The answer may come in several pieces and is joined until it holds a newline.
      pollfd p{child->output_fd(), POLLIN, 0};
      ::poll(&p, 1, 10000);
      const ssize_t n = ::read(child->output_fd(), buffer, sizeof buffer);
      // Zero means the child closed its output before finishing the line. The check after the loop
      // then reports "no answer".
      if (n == 0) break;
      if (n > 0) answer.append(buffer, static_cast<size_t>(n));
    }
    // Shutdown is left out of the timing. The input is closed before finish() because the minimal
    // server leaves its read loop only at the end of its input.
    state.PauseTiming();
    if (answer.find("\"protocolVersion\":\"2024-11-05\"") == std::string::npos) state.SkipWithError("no answer");
    ::close(child->release_input());
    (void)child->finish();
    state.ResumeTiming();
  }
}

void BM_McpServeStartToInitialize(benchmark::State& state) {
  RunFolder run;
  ChildSpec spec{.program = zarp::checkout::build_path(ZARP_PROGRAM).string(),
                 .args = {"mcp-serve", "--snapshot", (run.root / "snapshot.json").string(), "--out",
                          (run.root / "proposals.jsonl").string(), "--mode", "agent"}};
  spec.environment = std::vector<std::string>{"HOME=" + (run.root / "home").string()};
  until_answer(state, spec);
}
// Real time is reported because the work happens in the child, which this process's own CPU time
// would not show.
BENCHMARK(BM_McpServeStartToInitialize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalServerStartToInitialize(benchmark::State& state) {
  ChildSpec spec{.program = zarp::checkout::build_path(ZARP_MINIMAL_SERVER).string(), .args = {}};
  until_answer(state, spec);
}
BENCHMARK(BM_MinimalServerStartToInitialize)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 schedule items, and libraries of 2,000 tasks and 1,000 notes that
// read_schedule takes out.
const std::string& large_snapshot() {
  // Built once, on the first call, which both benchmarks make before their loops. The building is
  // therefore never timed and both work on the same text.
  static const std::string text = [] {
    Json items = Json::array();
    for (int i = 0; i < 10000; ++i) {
      items.push_back({{"id", "local-" + std::to_string(i)},
                       {"kind", "timebox"},
                       {"title", "专注时段 " + std::to_string(i)},
                       {"date", "2026-03-" + std::to_string(10 + i % 18)},
                       {"startMin", (i * 15) % 1380},
                       {"endMin", (i * 15) % 1380 + 60},
                       {"canUpdate", true},
                       {"canDelete", i % 3 == 0}});
    }
    Json tasks = Json::array();
    for (int i = 0; i < 2000; ++i) tasks.push_back({{"id", "t" + std::to_string(i)}, {"title", "任务"}, {"body", "x"}});
    Json notes = Json::array();
    for (int i = 0; i < 1000; ++i) notes.push_back({{"id", "n" + std::to_string(i)}, {"title", "笔记"}, {"body", "y"}});
    Json snapshot = {
        {"timeZone", "Asia/Shanghai"}, {"schedulingStyle", "上午专注"}, {"items", items},
        {"taskLibrary", tasks},        {"noteLibrary", notes},          {"workspace", {{"projects", Json::array()}}}};
    return zarp::dump_json(snapshot);
  }();
  return text;
}

void BM_ReadScheduleOf10000Items(benchmark::State& state) {
  const std::string& snapshot = large_snapshot();
  for (auto _ : state) {
    auto result = zarp::agent::mcp::mcp_read_tool_call(snapshot, "read_schedule", Json::object());
    benchmark::DoNotOptimize(result);
  }
  // Both benchmarks count the snapshot's size per round, which makes their bytes per second
  // directly comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * snapshot.size()));
}
BENCHMARK(BM_ReadScheduleOf10000Items)->Unit(benchmark::kMillisecond);

void BM_StrictParseOf10000Items(benchmark::State& state) {
  const std::string& snapshot = large_snapshot();
  for (auto _ : state) {
    auto parsed = zarp::parse_json(snapshot);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * snapshot.size()));
}
BENCHMARK(BM_StrictParseOf10000Items)->Unit(benchmark::kMillisecond);

}  // namespace
