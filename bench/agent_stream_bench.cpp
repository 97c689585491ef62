// The agents' output line readers over 100,000 recorded Claude Code and
// Codex lines, beside the strict JSON parse of the same lines alone: what
// the readers add on top of parsing each line once.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "zarp/agent/stream/stream.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

namespace {

using zarp::agent::AgentStreamState;

constexpr size_t kLines = 100000;

struct RecordedLine {
  // Decides which of the two reader states the line is fed to.
  uint8_t transport;
  std::string text;
};

// getline drops the newline, so each entry is the bare line text. A file that cannot be opened
// gives an empty list.
std::vector<std::string> read_lines(const std::string& name) {
  std::ifstream in(zarp::checkout::source_path(ZARP_STREAM_LINES_DIR).string() + "/" + name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recorded runs one after the other, repeated up to kLines lines.
const std::vector<RecordedLine>& recorded() {
  // Built on the first call and then shared, so both benchmarks measure the same lines. They call
  // this before their loops, which keeps file reading out of the timings.
  static const std::vector<RecordedLine> lines = [] {
    std::vector<RecordedLine> runs;
    for (const char* name : {"claude_tool_run.jsonl", "claude_partial_run.jsonl"})
      for (std::string& line : read_lines(name))
        runs.push_back({zarp::agent::kTransportClaudeStreamJson, std::move(line)});
    for (std::string& line : read_lines("codex_run.jsonl"))
      runs.push_back({zarp::agent::kTransportCodexJson, std::move(line)});
    std::vector<RecordedLine> out;
    out.reserve(kLines);
    while (!runs.empty() && out.size() < kLines) out.push_back(runs[out.size() % runs.size()]);
    return out;
  }();
  return lines;
}

void BM_AgentStreamParse(benchmark::State& state) {
  const std::vector<RecordedLine>& lines = recorded();
  for (auto _ : state) {
    // Fresh states for each pass, so nothing carries over from one pass to the next. Within a
    // pass, one state per transport sees all its lines in order, including the repeats.
    AgentStreamState claude(zarp::agent::kTransportClaudeStreamJson);
    AgentStreamState codex(zarp::agent::kTransportCodexJson);
    size_t updates = 0;
    for (const RecordedLine& line : lines)
      updates += zarp::agent::agent_stream_parse(line.transport == zarp::agent::kTransportCodexJson ? codex : claude,
                                                 line.text)
                     .size();
    // Using the sum keeps the compiler from dropping the parsing as unused work.
    benchmark::DoNotOptimize(updates);
  }
  // Counts lines rather than passes, so the reported rate is lines per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_AgentStreamParse)->Unit(benchmark::kMillisecond);

void BM_StrictJsonParseAlone(benchmark::State& state) {
  const std::vector<RecordedLine>& lines = recorded();
  for (auto _ : state) {
    size_t objects = 0;
    for (const RecordedLine& line : lines) {
      zarp::Result<zarp::Json> value = zarp::parse_json(line.text, zarp::DuplicateKeys::keep_last);
      // The result is tested before it is dereferenced, so a line that fails to parse adds 0, as
      // does one that is not an object.
      objects += value && value->is_object();
    }
    benchmark::DoNotOptimize(objects);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_StrictJsonParseAlone)->Unit(benchmark::kMillisecond);

}  // namespace
