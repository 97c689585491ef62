// The program's own runs of agent programs (detection, model lists, usage)
// in the sandbox of the chat runs, each in a private run folder of its own
// that goes when the program has ended.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/runtime/contained.h"

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;

namespace {

// The run folder of a program the program asked something: removed once the
// sandbox's process has ended (reaped or not), by a thread of its own, so
// that no caller has to remember it. Should the wait be impossible, the
// folder stays for the clean-up of leftover run folders at the next start
// (its owner record names the run).
void remove_when_ended(pid_t pid, fs::path folder) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return;
  try {
    runtime::start_thread("agent-probe-end", [pidfd, folder = std::move(folder)] {
      pollfd ended{pidfd, POLLIN, 0};
      while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {}
      ::close(pidfd);
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }).detach();
  } catch (const std::system_error&) {
    ::close(pidfd);
  }
}

Environment environment_of(const std::vector<std::string>& entries) {
  Environment env;
  for (const std::string& entry : entries) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

}  // namespace

AgentProgramStarter agent_program_starter(StartPlaces places) {
  return [places = std::move(places)](const ChildSpec& spec) -> Result<ChildProcess> {
    StartPlaces here = places;
    // The caller's environment (this process's with its search path) is
    // what the sandbox starts from; the sandbox still takes its part out.
    if (spec.environment) here.environment = environment_of(*spec.environment);
    if (here.environment.find("HOME") == here.environment.end()) {
      if (auto home = places.environment.find("HOME"); home != places.environment.end())
        here.environment["HOME"] = home->second;
    }
    if (auto path = here.environment.find("PATH"); path != here.environment.end())
      here.search_path = [search_path = path->second] { return search_path; };
    std::string id = "probe" + temp_name_new();
    std::erase_if(id, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; });
    if (places.runtime_folder.empty()) return fail(std::string(folders::errors::kCannotCreateRunFolder));
    Result<fs::path> run = folders::run_folder_create(places.runtime_folder, id);
    if (!run) return run.failure();
    Result<ChildProcess> started =
        agent_command_prepare(here, "", spec.program, AgentInvocation{spec.args, Json::object(), false}, *run);
    if (!started) {
      std::error_code ignored;
      fs::remove_all(*run, ignored);
      return started.failure();
    }
    remove_when_ended(started->pid(), *run);
    return started;
  };
}

}  // namespace zarp::agent::sandbox
