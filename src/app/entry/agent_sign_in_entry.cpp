#include <unistd.h>

#include <string>

#include "zarp/agent/mod/terminal_login.h"
#include "zarp/agent/oneshot/sign_in.h"
#include "zarp/app/data_dir/data_dir.h"
#include "zarp/app/entry/mcp_entry.h"
#include "zarp/commands/agent_environment.h"

namespace zarp::entry {

namespace {

void say(const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

// Started by the sign-in's terminal window (agent_terminal_login's script):
// the agent's own sign-in runs in the sandbox every other run of an agent
// program gets, on this terminal, and this process waits for it.
int run_agent_sign_in(int argc, char** argv) {
  // argv[0] is the program, argv[1] the sub-command (kSignInCommand).
  if (argc != 4) {
    say(std::string(agent::mod::errors::kLoginUnsupported));
    return 2;
  }
  const std::string agent_id = argv[2];
  const std::vector<std::string> args = agent::mod::agent_login_args(agent_id);
  if (args.empty()) {
    say(std::string(agent::mod::errors::kLoginUnsupported));
    return 2;
  }
  data_dir::prepare_private_folders();
  Result<int> ended =
      agent::oneshot::agent_sign_in_on_terminal(commands::program_once_environment(), agent_id, argv[3], args);
  if (!ended) {
    say(ended.error());
    return 1;
  }
  return *ended;
}

}  // namespace zarp::entry
