// The relay on its own, started through the launcher as the program would be.
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "zarp/external_mcp/relay.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return zarp::external_mcp::external_mcp_relay(std::vector<std::string>(argv, argv + argc), STDIN_FILENO,
                                                STDOUT_FILENO, STDERR_FILENO);
}
