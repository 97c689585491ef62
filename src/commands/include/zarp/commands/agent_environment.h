// What the agent commands hand the agent runtime in this program: the
// sandbox's places, the private runtime folder, the login shell's search
// path, the process-wide registries and the window event of runs.
#pragma once

#include "zarp/agent/oneshot/once.h"
#include "zarp/agent/run/agent_run.h"
#include "zarp/shell/shell.h"

namespace zarp::commands {

agent::oneshot::OnceEnvironment program_once_environment();
// Run events go to every page of `app` as "agent-event".
agent::run::RunEnvironment program_run_environment(shell::App& app);

}  // namespace zarp::commands
