// Agent detection: a cold call (empty cache) detects the nine agents on a
// thread each, so it should take about as long as the slowest single
// detection rather than their sum. Also the warm call answered from the
// cache, which starts no program. The agents are the shell-script stand-ins
// of the detection tests (version and status answers at once).
#include <benchmark/benchmark.h>

#include "stand_ins.h"
#include "zarp/agent/detect/detection.h"

namespace {

using namespace zarp::agent;

testing::StandInFolder& folder() {
  static testing::StandInFolder stand_ins;
  static bool installed = (stand_ins.install_all(), true);
  (void)installed;
  return stand_ins;
}

DetectionSources sources() {
  std::string path = folder().search_path();
  return DetectionSources{
      .search_path = [path] { return path; },
      .search_path_refresh = [path] { return path; },
      .now = [] { return MonotonicClock::now(); },
  };
}

void BM_DetectAllCold(benchmark::State& state) {
  for (auto _ : state) {
    AgentDetector detector(sources());
    benchmark::DoNotOptimize(detector.detect_all(false));
  }
  folder().take_log();
}

// One agent detected alone; the slowest of the nine is the figure to compare
// the cold call with.
void BM_DetectOne(benchmark::State& state) {
  const AgentDef& def = agent_defs()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(def.id));
  for (auto _ : state) {
    AgentDetector detector(sources());
    benchmark::DoNotOptimize(detector.detect_one(def));
  }
  folder().take_log();
}

void BM_DetectAllWarm(benchmark::State& state) {
  AgentDetector detector(sources());
  detector.detect_all(false);
  for (auto _ : state) benchmark::DoNotOptimize(detector.detect_all(false));
  folder().take_log();
}

BENCHMARK(BM_DetectAllCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectOne)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectAllWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
