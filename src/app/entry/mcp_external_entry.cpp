#include <cstdio>

#include "zarp/app/entry/mcp_entry.h"

namespace zarp::entry {

// The relay for outside MCP clients arrives with the gateway; until then the
// sub-command says so and fails, so a caller never mistakes it for a relay.
int run_mcp_external(int, char**) {
  std::fputs("mcp-external: the external MCP relay is not available in this build\n", stderr);
  return 1;
}

}  // namespace zarp::entry
