/*
 * Builds the folders and the OnceEnvironment that the tests run agents in, and searches /proc for
 * processes a run left behind. SetUp must come before environment() and leftovers(), which rely on
 * the folders it makes. The marker queries go through each_process, while the group query reads
 * the stat lines itself; the two "gone" checks repeat these queries until they come out false or
 * the wait ends.
 */
#include "once_fixture.h"

#include "sandbox_net_helper.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "zarp/agent/detect/path_runner.h"
#include "zarp/testing/threads.h"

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
  // The lambdas hold `this` and the proxy is passed by address, so the environment must not
  // outlive the fixture.
  env.places.data_folder = [this]() -> Result<fs::path> { return data; };
  env.places.identifiers = {"org.example.zarp-oneshot-test"};
  env.places.runtime_folder = runtime;
  std::string search_path = agents.search_path();
  env.places.search_path = [search_path] { return search_path; };
  env.places.proxy = &proxy;
  env.places.net_helper = sandbox::testing::built_net_helper();
  // Run folders are made in the runtime folder, which is why leftovers() looks there.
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

namespace {

std::string file_text(const fs::path& path) {
  // A file that cannot be opened, such as one of a process that has just ended, gives an empty
  // text and no error.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The state and process group of /proc/<pid>: the third and fifth fields
// of its stat line, counted after the command name, which may hold spaces
// and ")".
struct ProcessStat {
  char state = '?';
  pid_t group = 0;
};

std::optional<ProcessStat> stat_of(const fs::path& process) {
  std::string stat = file_text(process / "stat");
  // The last ")" ends the command name: "42 (a) b) S 1 40" leaves " S 1 40", so the state is S,
  // the parent 1 and the group 40.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  ProcessStat out;
  long parent = 0;
  long group = 0;
  if (!(fields >> out.state >> parent >> group)) return std::nullopt;
  out.group = static_cast<pid_t>(group);
  return out;
}

// Each process's folder under /proc with its command line, arguments
// joined by spaces, this test program's own processes left out.
template <typename Visit>
void each_process(Visit visit) {
  // With the error code, a /proc that cannot be opened makes the loop run zero times instead of
  // throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the folders with all-digit names are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = file_text(entry.path() / "cmdline");
    // The kernel separates the arguments with NUL bytes.
    for (char& c : line)
      if (c == '\0') c = ' ';
    // A forked child shows this program's command line until it runs another one, so it is left
    // out too.
    if (line.find("zarp_agent_oneshot_tests") != std::string::npos) continue;
    visit(entry.path(), line);
  }
}

}  // namespace

bool OnceWorld::process_running(const std::string& marker) {
  bool found = false;
  each_process(
      [&](const fs::path&, const std::string& line) { found = found || line.find(marker) != std::string::npos; });
  return found;
}

std::set<pid_t> OnceWorld::process_groups(const std::string& marker) {
  std::set<pid_t> groups;
  each_process([&](const fs::path& process, const std::string& line) {
    if (line.find(marker) == std::string::npos) return;
    // A process may end between the reading of its command line and its stat; it then adds no
    // group.
    if (std::optional<ProcessStat> stat = stat_of(process)) groups.insert(stat->group);
  });
  return groups;
}

bool OnceWorld::process_group_alive(pid_t group) {
  bool alive = false;
  std::error_code ec;
  // Does not use each_process, because its filter on the command line would hide members of the
  // group.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::optional<ProcessStat> stat = stat_of(entry.path());
    alive = alive || (stat && stat->group == group && stat->state != 'Z');
  }
  return alive;
}

bool OnceWorld::processes_gone(const std::string& marker) {
  return zarp::test_support::eventually([&] { return !process_running(marker); });
}

bool OnceWorld::group_gone(pid_t group) {
  return zarp::test_support::eventually([&] { return !process_group_alive(group); });
}

}  // namespace zarp::agent::oneshot::testing
