// The sub-commands started by other programs (an agent, a terminal window).
// Each reads the process arguments itself and returns the exit status.
#pragma once

namespace zarp::entry {

int run_mcp_external(int argc, char** argv);
int run_mcp_serve(int argc, char** argv);
// "agent-sign-in <agent id> <program>": the agent's own sign-in in the
// agents' sandbox on the terminal that runs it.
int run_agent_sign_in(int argc, char** argv);

}  // namespace zarp::entry
