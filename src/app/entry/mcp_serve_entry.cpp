#include <string>
#include <vector>

#include "zarp/agent/mcp/mcp_serve.h"
#include "zarp/app/data_dir/data_dir.h"
#include "zarp/app/entry/mcp_entry.h"
#include "zarp_build_settings.h"

namespace zarp::entry {

// The tool server of an agent run: the data folder's one-time move first, as
// every start of the program does, then the server on standard input and
// output. No application object and no window.
int run_mcp_serve(int argc, char** argv) {
  data_dir::prepare_private_folders();
  // argv[0] is the program, argv[1] "mcp-serve".
  const std::vector<std::string> arguments(argv + (argc > 2 ? 2 : argc), argv + argc);
  return agent::mcp::mcp_serve_main(arguments, config::kVersion);
}

}  // namespace zarp::entry
