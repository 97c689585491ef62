// The connection check against servers that misbehave on purpose, and end to
// end through the launcher, the relay, a real gateway and a front end.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "front_end_stand_in.h"
#include "zarp/checkout/paths.h"
#include "zarp/external_mcp/check.h"
#include "zarp/external_mcp/connection.h"
#include "zarp/external_mcp/credential.h"
#include "zarp/external_mcp/gateway.h"

namespace zarp::external_mcp {
namespace {

namespace fs = std::filesystem;

const fs::path kScriptedServer = zarp::checkout::source_path(ZARP_TEST_SCRIPTED_SERVER);

// Gives each test a temporary folder of its own, where the scripted servers leave their process
// ids and the end-to-end test keeps its data.
class McpCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-mcp-check-XXXXXX").string();
    // mkdtemp fills in the X's within the string itself, so `pattern` holds the real path
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the check against the scripted server in `mode`; afterwards the
  // server's process must be gone.
  Result<Json> check(const std::string& mode) {
    // Named after the mode, so that one case cannot pick up the process id of another.
    const fs::path pid_file = root_ / (mode + ".pid");
    Json entry = {{"command", "/usr/bin/python3"},
                  {"args", Json::array({kScriptedServer.string(), mode, pid_file.string()})}};
    auto answer = external_mcp_run_check(entry);
    std::ifstream in(pid_file);
    pid_t pid = 0;
    // Signal 0 sends nothing and just asks whether the process exists. An ended child that was not
    // waited for still exists, so the check must have collected it as well. Without a readable id
    // this test is skipped.
    if (in >> pid && pid > 0) {
      EXPECT_NE(::kill(pid, 0), 0) << mode << ": the server outlived the check";
    }
    return answer;
  }

  fs::path root_;
};

// Each row pairs a server mode with the exact error or with success. A server that exits silently
// gives the same time-out error as one whose line is too long, and a success must count three
// tools.
TEST_F(McpCheck, RepliesAreCheckedInOrderAndTheChildNeverOutlivesTheCheck) {
  struct Case {
    const char* mode;
    std::string expected;  // empty: ok with 3 tools
  } cases[] = {
      {"good", ""},
      {"exact-line", ""},
      {"long-line", errors::kCheckTimedOut},
      {"notification-first", errors::kConnectionRejected},
      {"float-id", errors::kConnectionRejected},
      {"not-json", errors::kInvalidMcpResponse},
      {"other-server", errors::kUnexpectedServer},
      {"revoked", errors::kConnectionRejected},
      {"no-tools-array", errors::kMissingTools},
      {"empty-tools", errors::kNoTools},
      {"tool-error", errors::kConnectionRejected},
      {"silent-exit", errors::kCheckTimedOut},
      {"ignores-close", ""},
  };
  for (const auto& c : cases) {
    auto answer = check(c.mode);
    if (c.expected.empty()) {
      ASSERT_TRUE(answer.ok()) << c.mode << ": " << answer.error();
      EXPECT_EQ(dump_json(*answer), R"({"ok":true,"tools":3})") << c.mode;
    } else {
      ASSERT_FALSE(answer.ok()) << c.mode;
      EXPECT_EQ(answer.error(), c.expected) << c.mode;
    }
  }
  // A command that does not exist must fail at the start, with its own error and not as a
  // time-out.
  EXPECT_EQ(external_mcp_run_check(Json{{"command", (root_ / "none").string()}, {"args", Json::array()}}).error(),
            errors::kCannotStartLauncher);
}

// The steps build on each other: a credential without a gateway, then a working gateway, then one
// whose front end refuses.
TEST_F(McpCheck, AConnectionWorksEndToEndUntilThePageRefusesIt) {
  McpServices services;
  services.data_folder = [this]() -> Result<fs::path> { return root_ / "data"; };
  services.executable = []() -> Result<fs::path> { return zarp::checkout::build_path(ZARP_TEST_RELAY); };
  ASSERT_TRUE(external_mcp_credential(services, "c-9").ok());
  // The credential and the launcher exist but nothing listens on the socket: the relay ends
  // without an answer line, which the check reports as a time-out.
  EXPECT_EQ(external_mcp_check(services, "c-9").error(), errors::kCheckTimedOut) << "the program is not running";

  auto pending = std::make_shared<PendingExternalRequests>();
  // Set by the test and read in the front end's handler, hence atomic.
  std::atomic<bool> revoked{false};
  testing::FrontEndStandIn front_end(pending, [&](const Json& payload) -> std::optional<Json> {
    const Json& rpc = payload.at("rpc");
    // Refuses messages with an id alone, since a notification has no reply that could carry the
    // error. The request's id is repeated so that the refusal matches it.
    if (revoked && rpc.contains("id"))
      return Json{{"jsonrpc", "2.0"}, {"id", rpc.at("id")}, {"error", {{"code", -32001}, {"message", "revoked"}}}};
    return testing::minimal_mcp_server(payload);
  });
  Gateway gateway(pending);
  ASSERT_TRUE(gateway.start(services, front_end.deliver()).ok());

  auto answer = external_mcp_check(services, "c-9");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(dump_json(*answer), R"({"ok":true,"tools":1})");
  std::vector<std::string> methods;
  for (const auto& p : front_end.payloads()) methods.push_back(p.at("rpc").at("method"));
  // One check sends exactly these four messages in this order. The earlier, failed check left no
  // trace, as the front end did not exist yet.
  EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "notifications/initialized", "tools/list", "tools/call"}));
  EXPECT_EQ(front_end.payloads().back().at("rpc").at("params").dump(),
            R"({"arguments":{"source":"device"},"name":"zarp_get_context"})");

  // Flipped after the payloads were compared, so the refused check does not disturb that list. The
  // credential file is still valid; the refusal comes from the front end.
  revoked = true;
  EXPECT_EQ(external_mcp_check(services, "c-9").error(), errors::kConnectionRejected);
  // No credential was ever made for this id, so its file is missing although the gateway is
  // running.
  EXPECT_EQ(external_mcp_check(services, "c-10").error(), errors::kConnectionFileMissing);
}

}  // namespace
}  // namespace zarp::external_mcp
