// The client script the scheme serves, run by node with a stand-in window
// and transport: sequence numbers, one request at a time, the queue bound,
// the time-out that stops the client, command and wake events.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>

#include "zarp/checkout/paths.h"
#include "zarp/plugin_webview/package.h"

namespace zarp::plugin_webview {
namespace {

TEST(ClientScript, BehavesAsThePagesExpect) {
  char pattern[] = "/tmp/zarp-client-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  std::ofstream(folder / "sdk.mjs") << client_script();
  const std::string command = "node '" + zarp::checkout::source_path(ZARP_CLIENT_CHECK).string() + "' '" +
                              (folder / "sdk.mjs").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace zarp::plugin_webview
