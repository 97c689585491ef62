// How the program starts agent programs for its own questions (version,
// sign-in state, model lists, configuration options, usage): through the
// same sandbox as every chat run, since an agent may have rewritten what
// those programs read or are. The program sets the starter once at start-up
// (the sandbox's `agent_program_starter`); left unset, as in tests of the
// libraries that never meet an agent of their own, programs start directly.
#pragma once

#include <functional>

#include "zarp/agent/process/command_runner.h"
#include "zarp/base/child_process.h"
#include "zarp/base/result.h"

namespace zarp::agent {

// Starts `spec` (its program, arguments and environment; the working folder
// is the starter's) and gives the started process, or why it did not start.
using AgentProgramStarter = std::function<Result<ChildProcess>(const ChildSpec& spec)>;

// Installs the process's starter; an empty one gives back the direct start.
// Call before any agent program is started.
void agent_program_starter_set(AgentProgramStarter starter);

// Starts an agent program with the installed starter.
Result<ChildProcess> agent_program_start(const ChildSpec& spec);

// command_run_until and command_run_with_timeout for an agent program:
// started with the installed starter.
CommandResult agent_program_run_until(const ChildSpec& command, int limit_seconds,
                                      const std::function<bool(std::string_view stdout_so_far)>& done_early);
CommandResult agent_program_run(const ChildSpec& command, int limit_seconds);

}  // namespace zarp::agent
