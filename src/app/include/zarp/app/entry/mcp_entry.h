// The two sub-commands started by other programs. Each reads the process
// arguments itself and returns the exit status.
#pragma once

namespace zarp::entry {

int run_mcp_external(int argc, char** argv);
int run_mcp_serve(int argc, char** argv);

}  // namespace zarp::entry
