#include "once_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "zarp/agent/detect/path_runner.h"

namespace zarp::agent::oneshot::testing {

namespace fs = std::filesystem;

void OnceWorld::SetUp() {
  // As the program does at start-up: an agent that exits before reading its
  // turn must fail the write, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  data = agents.root() / "data";
  runtime = agents.root() / "runtime";
  fs::create_directories(data);
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
}

OnceEnvironment OnceWorld::environment() {
  OnceEnvironment env;
  env.places.environment = sandbox::process_environment();
  env.places.environment["PATH"] = "/usr/bin:/bin";
  env.places.data_folder = [this]() -> Result<fs::path> { return data; };
  env.places.identifiers = {"org.example.zarp-oneshot-test"};
  env.places.runtime_folder = runtime;
  std::string search_path = agents.search_path();
  env.places.search_path = [search_path] { return search_path; };
  env.places.proxy = &proxy;
  env.folder_parent = [this]() -> Result<fs::path> { return runtime; };
  env.search_path = [search_path] { return search_path; };
  env.runner = bounded_runner_for(search_path);
  return env;
}

std::vector<fs::path> OnceWorld::leftovers() const {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(runtime)) out.push_back(entry.path());
  return out;
}

bool OnceWorld::process_running(const std::string& marker) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::stringstream text;
    text << in.rdbuf();
    std::string line = text.str();
    for (char& c : line)
      if (c == '\0') c = ' ';
    if (line.find(marker) != std::string::npos && line.find("zarp_agent_oneshot_tests") == std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace zarp::agent::oneshot::testing
