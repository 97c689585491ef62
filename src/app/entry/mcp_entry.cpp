#include "zarp/app/entry/mcp_entry.h"

#include <cstdio>

#include "zarp/app/data_dir/data_dir.h"

namespace zarp::entry {

// The MCP relay and tool server arrive with the agent protocols; until then
// both sub-commands say so and fail, so a caller never mistakes them for a
// working server.
int run_mcp_external(int, char**) {
  std::fputs("mcp-external: the external MCP relay is not available in this build\n", stderr);
  return 1;
}

int run_mcp_serve(int, char**) {
  data_dir::prepare_private_folders();
  std::fputs("mcp-serve: the in-app MCP server is not available in this build\n", stderr);
  return 1;
}

}  // namespace zarp::entry
