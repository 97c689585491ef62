/*
 * Builds the surroundings the option tests run in and checks afterwards what a run left behind.
 * SetUp makes the folders, environment() points a one-shot environment at them, and leftovers()
 * and agent_running() look at the runtime folder and the process table. The environment's
 * callbacks hold the fixture and its proxy by pointer, so it must not outlive the test.
 */
#include "options_world.h"

#include "sandbox_net_helper.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "zarp/agent/detect/path_runner.h"

namespace zarp::agent::options::testing {

namespace fs = std::filesystem;

void OptionsWorld::SetUp() {
  // As the program does at start-up: an agent that is gone must fail the
  // write, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  home = world.path() / "home";
  data = world.path() / "data";
  runtime = world.path() / "runtime";
  for (const fs::path& folder : {home, data, runtime}) fs::create_directories(folder);
  ::chmod(runtime.c_str(), 0700);
}

oneshot::OnceEnvironment OptionsWorld::environment(const ScriptedAgent& agent) {
  oneshot::OnceEnvironment env;
  env.places.environment = sandbox::process_environment();
  env.places.environment["PATH"] = "/usr/bin:/bin";
  env.places.environment["HOME"] = home.string();
  env.places.environment.erase("GEMINI_HOME");
  env.places.data_folder = [this]() -> Result<fs::path> { return data; };
  env.places.identifiers = {"org.example.zarp-options-test"};
  env.places.runtime_folder = runtime;
  // Copied into the callbacks, so they do not refer back to the agent for it.
  const std::string search_path = agent.search_path();
  env.places.search_path = [search_path] { return search_path; };
  env.places.proxy = &proxy;
  env.places.net_helper = sandbox::testing::built_net_helper();
  // The same folder that leftovers() lists, so a probe folder that survives is seen.
  env.folder_parent = [this]() -> Result<fs::path> { return runtime; };
  env.search_path = [search_path] { return search_path; };
  env.runner = bounded_runner_for(search_path);
  return env;
}

std::vector<fs::path> OptionsWorld::leftovers() const {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(runtime)) out.push_back(entry.path());
  return out;
}

bool OptionsWorld::agent_running(const ScriptedAgent& agent) {
  // The stand-in's wrapper hands its script to node in the environment, and
  // the sandbox names the stand-in's folder on its command line.
  const std::string script = "ZARP_ACP_SCRIPT=" + (agent.root() / "script.json").string();
  const std::string folder = agent.bin().string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    // The test's own process is no agent and must not count as one.
    if (entry.path().filename().string() == std::to_string(::getpid())) continue;
    for (const char* name : {"environ", "cmdline"}) {
      // A process that has ended or may not be read gives empty text and counts as no match.
      // Entries of /proc that are not processes do the same.
      std::ifstream in(entry.path() / name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // Both files separate their entries with NUL bytes. A std::string keeps these, so the search
      // covers the whole content, not just the first entry.
      const std::string all = text.str();
      if (all.find(script) != std::string::npos || all.find(folder) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace zarp::agent::options::testing
