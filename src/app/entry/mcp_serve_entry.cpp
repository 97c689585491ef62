#include <cstdio>

#include "zarp/app/data_dir/data_dir.h"
#include "zarp/app/entry/mcp_entry.h"

namespace zarp::entry {

// The tool server of agent runs arrives with the agent tools; until then the
// sub-command says so and fails, so a caller never mistakes it for a server.
int run_mcp_serve(int, char**) {
  data_dir::prepare_private_folders();
  std::fputs("mcp-serve: the in-app MCP server is not available in this build\n", stderr);
  return 1;
}

}  // namespace zarp::entry
