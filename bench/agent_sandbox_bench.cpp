// What the sandbox costs an agent start: the full start (isolation check,
// then the agent inside bubblewrap) against a bare spawn of the same
// stand-in, each until the stand-in's one line has arrived and it has ended.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "sandbox_net_helper.h"
#include "zarp/agent/sandbox/agent_start.h"

namespace {

namespace fs = std::filesystem;
using namespace zarp;
using namespace zarp::agent::sandbox;

struct World {
  fs::path root, data, runtime, run, agent;
  StartPlaces places;

  World() {
    char pattern[] = "/tmp/zarp-sandbox-bench-XXXXXX";
    // mkdtemp fills in the X's and creates the folder; canonical then resolves symbolic links, so
    // each path built from root is free of them.
    root = fs::canonical(::mkdtemp(pattern));
    data = root / "data";
    runtime = root / "runtime";
    run = runtime / "zarp-calendar-agent-bench";
    agent = root / "agent.sh";
    fs::create_directories(data);
    fs::create_directories(run);
    ::chmod(runtime.c_str(), 0700);
    ::chmod(run.c_str(), 0700);
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before anything runs it; Linux refuses to execute a file still open for writing.
    std::ofstream(agent) << "#!/bin/sh\necho ready\n";
    ::chmod(agent.c_str(), 0755);
    places.environment = {{"HOME", (root / "home").string()}, {"PATH", "/usr/bin:/bin"}};
    places.data_folder = [d = data]() -> Result<fs::path> { return d; };
    places.runtime_folder = runtime;
    places.search_path = [] { return std::string("/usr/bin:/bin"); };
    places.net_helper = agent::sandbox::testing::built_net_helper();
  }
  ~World() {
    // With an error code, remove_all reports a failed removal through ec instead of throwing out
    // of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Runs inside the timed loop of both benchmarks, so closing the input and waiting for the child
// count equally in each figure. The whole output must be that one line.
void first_line(benchmark::State& state, ChildProcess child) {
  (void)child.write_input_and_close("");
  auto out = child.finish();
  if (!out.ok() || out->out != "ready\n") state.SkipWithError("the stand-in did not answer");
}

void BM_SandboxedStart(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    auto started = agent_command_prepare(world.places, "claude", world.agent, agent::AgentInvocation{}, world.run);
    if (!started.ok()) {
      state.SkipWithError(started.error().c_str());
      break;
    }
    first_line(state, std::move(started).value());
  }
}
BENCHMARK(BM_SandboxedStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSpawn(benchmark::State& state) {
  World world;
  ChildSpec spec;
  spec.program = world.agent;
  spec.working_dir = world.run;
  // The child gets a process group of its own.
  spec.own_group = true;
  for (auto _ : state) {
    auto started = ChildProcess::start(spec);
    if (!started.ok()) {
      state.SkipWithError(started.error().c_str());
      break;
    }
    first_line(state, std::move(started).value());
  }
}
BENCHMARK(BM_BareSpawn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
