#include <unistd.h>

#include <string>
#include <vector>

#include "zarp/app/entry/mcp_entry.h"
#include "zarp/external_mcp/relay.h"

namespace zarp::entry {

// The relay for outside MCP clients: no window, no application state; it
// reads its arguments again itself.
int run_mcp_external(int argc, char** argv) {
  return external_mcp::external_mcp_relay(std::vector<std::string>(argv, argv + argc), STDIN_FILENO, STDOUT_FILENO,
                                          STDERR_FILENO);
}

}  // namespace zarp::entry
