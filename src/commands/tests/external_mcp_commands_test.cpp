// The outside MCP clients' commands through the real dispatcher, as the page
// calls them: arguments, the database readiness guard, a connection and its
// snippet, an installation, and the gateway's request reaching the window
// `main` as "zarp-external-mcp" and answered through external_mcp_respond.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "command_harness.h"
#include "zarp/base/crypto.h"
#include "zarp/external_mcp/gateway.h"
#include "zarp/external_mcp/line_io.h"

namespace zarp::dispatch::testing {
namespace {

using namespace std::chrono_literals;

// One relay-like exchange over the gateway socket.
std::string exchange_with_gateway(const fs::path& socket, const std::string& line) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the array and the address starts zeroed, so the path always
  // ends in a null byte.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A failure comes back as text instead of an assertion, so the caller's comparison reports it,
  // also when this runs on another thread.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "cannot connect";
  }
  (void)external_mcp::send_all(fd, line);
  // Blocks until the gateway has written its line, with a limit of 1 << 20, that is 1,048,576. The
  // returned text keeps its newline, which the comparisons in the tests include.
  auto answer = external_mcp::read_limited_line(fd, 1 << 20);
  ::close(fd);
  return answer.ok() ? *answer : answer.error();
}

// Gives each test a harness and a home folder under the test data folder. Installing writes into
// the user's home, so HOME has to be redirected before a test body runs.
class ExternalMcpCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = data_folder() / "home";
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
  }
  // Runs even when an assertion ended the test early, so the replica settings of one test cannot
  // make the next one fail at the guard.
  void TearDown() override {
    ::unsetenv("ZARP_REMOTE_DB_URL");
    ::unsetenv("ZARP_REMOTE_DB_TOKEN");
  }
  fs::path home_;
  CommandHarness h;
};

TEST_F(ExternalMcpCommands, ArgumentsAreCheckedByName) {
  struct Case {
    const char* command;
    Json args;
    std::string rejection;
  } cases[] = {
      {"external_mcp_credential", Json::object(),
       "invalid args `connectionId` for command `external_mcp_credential`: command external_mcp_credential missing "
       "required key connectionId"},
      {"external_mcp_configuration",
       {{"connectionId", 5}},
       "invalid args `connectionId` for command `external_mcp_configuration`: invalid type: integer `5`, expected a "
       "string"},
      {"external_mcp_install",
       {{"connectionId", "c"}},
       "invalid args `client` for command `external_mcp_install`: command external_mcp_install missing required key "
       "client"},
      {"external_mcp_check",
       {{"connectionId", nullptr}},
       "invalid args `connectionId` for command `external_mcp_check`: invalid type: null, expected a string"},
      {"external_mcp_respond",
       {{"requestId", "r"}},
       "invalid args `response` for command `external_mcp_respond`: command external_mcp_respond missing required "
       "key response"},
      {"external_mcp_respond",
       {{"requestId", 1}, {"response", nullptr}},
       "invalid args `requestId` for command `external_mcp_respond`: invalid type: integer `1`, expected a string"},
      {"external_mcp_credential", {{"connectionId", "a_b"}}, "Invalid connection ID"},
      {"external_mcp_install",
       {{"connectionId", "nope"}, {"client", "codex"}},
       "Connection file missing; create a new connection"},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.command, c.args);
    EXPECT_FALSE(r->resolved) << c.command;
    EXPECT_EQ(r->value, Json(c.rejection)) << c.command;
  }
  // An answer nobody waits for is no error, null included.
  auto late = h.call("external_mcp_respond", {{"requestId", "gone"}, {"response", nullptr}});
  EXPECT_TRUE(late->resolved);
  EXPECT_TRUE(late->value.is_null());
}

// Sets both replica variables and expects one fixed rejection from the commands that work with
// connections. Answering a request stays possible.
TEST_F(ExternalMcpCommands, AReplicaConfigurationStopsEveryCommandButTheAnswer) {
  ::setenv("ZARP_REMOTE_DB_URL", "https://replica.example", 1);
  ::setenv("ZARP_REMOTE_DB_TOKEN", "t", 1);
  // The ID is well formed, so the rejection can only come from the guard and not from the check of
  // the ID.
  for (const char* command : {"external_mcp_credential", "external_mcp_configuration", "external_mcp_check"}) {
    auto r = h.call(command, {{"connectionId", "c-guard"}});
    EXPECT_FALSE(r->resolved) << command;
    EXPECT_EQ(r->value, Json("CLOUD_LEGACY_DATABASE_SYNC_ENABLED")) << command;
  }
  auto install = h.call("external_mcp_install", {{"connectionId", "c-guard"}, {"client", "cursor"}});
  EXPECT_EQ(install->value, Json("CLOUD_LEGACY_DATABASE_SYNC_ENABLED"));
  auto start = h.call("external_mcp_start", Json::object());
  EXPECT_EQ(start->value, Json("CLOUD_LEGACY_DATABASE_SYNC_ENABLED"));
  // The guard must stop a command before it writes: the rejected credential call left no
  // connection file behind.
  EXPECT_FALSE(fs::exists(data_folder() / "external-mcp" / "c-guard.json"));
  EXPECT_TRUE(h.call("external_mcp_respond", {{"requestId", "x"}, {"response", 1}})->resolved);
}

// Follows one connection through its whole life, where later steps build on earlier ones: the
// credential creates the file, the snippet and installation use it, and the started gateway then
// carries a request to the window and its answer back.
TEST_F(ExternalMcpCommands, AConnectionIsMadeShownInstalledAndServedThroughTheMainWindow) {
  auto made = h.call("external_mcp_credential", {{"connectionId", "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34"}});
  ASSERT_TRUE(made->resolved) << made->value;
  const fs::path dir = data_folder() / "external-mcp";
  EXPECT_EQ(made->value.at("path"), (dir / "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34.json").string());
  // The name is a prefix plus the first twelve hex digits of the ID without dashes: `3f2a9c1e` and
  // `77b0` give `3f2a9c1e77b0`.
  EXPECT_EQ(made->value.at("serverName"), "zarp-calendar-3f2a9c1e77b0");

  auto snippet = h.call("external_mcp_configuration", {{"connectionId", "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34"}});
  ASSERT_TRUE(snippet->resolved) << snippet->value;
  // The snippet must launch the same command that the credential call reported, or a client set up
  // by hand would differ from an installed one.
  EXPECT_EQ(snippet->value.at("mcpServers").at("zarp-calendar-3f2a9c1e77b0").at("command"), made->value.at("command"));

  auto installed =
      h.call("external_mcp_install", {{"connectionId", "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34"}, {"client", "cursor"}});
  ASSERT_TRUE(installed->resolved) << installed->value;
  // The path lies under the redirected home, which shows that the installation follows HOME.
  EXPECT_EQ(installed->value.at("path"), (home_ / ".cursor" / "mcp.json").string());
  EXPECT_EQ(installed->value.at("changed"), true);

  auto started = h.call("external_mcp_start", Json::object());
  ASSERT_TRUE(started->resolved) << started->value;
  EXPECT_TRUE(started->value.is_null());
  EXPECT_TRUE(h.call("external_mcp_start", Json::object())->resolved) << "a second start is no error";

  // A relayed request reaches `main`; the page answers through the command.
  std::string answer;
  // The exchange blocks until the page has answered, and this test plays the page. It therefore
  // needs its own thread, or the two sides would wait for each other.
  std::thread relay([&] {
    answer = exchange_with_gateway(dir / "gateway.sock",
                                   R"({"connectionId":"3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34","token":"tok",)"
                                   R"("rpc":{"jsonrpc":"2.0","id":7,"method":"tools/list"},"legacy":true})"
                                   "\n");
  });
  std::optional<FakeApp::Emitted> event;
  // Polls for at most 500 rounds of 10 ms, about five seconds, so a request that never arrives
  // ends in a failed assertion and not in an endless loop.
  for (int i = 0; i < 500 && !event; ++i) {
    for (auto& e : h.app.emitted_copy())
      if (e.event == "zarp-external-mcp") event = e;
    if (!event) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->label, "main");
  const Json& payload = event->payload;
  EXPECT_EQ(payload.at("connectionId"), "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34");
  // The page gets the SHA-256 of the token, not the token itself.
  EXPECT_EQ(payload.at("credentialHash"), sha256_hex("tok"));
  EXPECT_EQ(payload.at("deviceId"), made->value.at("deviceId"));
  EXPECT_EQ(payload.at("legacy"), true);
  EXPECT_EQ(payload.at("rpc"), Json::parse(R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})"));
  // The five fields checked above and `requestId` make six, so a further field, for instance one
  // with the raw token, would fail here.
  EXPECT_EQ(payload.size(), 6u);
  // The `requestId` from the event ties this answer to the relay that is still waiting on its
  // socket.
  auto responded = h.call("external_mcp_respond",
                          {{"requestId", payload.at("requestId")},
                           {"response", {{"jsonrpc", "2.0"}, {"id", 7}, {"result", {{"tools", Json::array()}}}}}});
  EXPECT_TRUE(responded->resolved);
  // The relay thread writes `answer`, so it must have finished before the comparison reads it.
  relay.join();
  EXPECT_EQ(answer, R"({"id":7,"jsonrpc":"2.0","result":{"tools":[]}})"
                    "\n");

  // Without the window `main` the gateway answers its own error.
  h.app.windows.erase("main");
  // Needs no second thread this time, because the gateway answers by itself and nothing on this
  // side has to respond.
  EXPECT_EQ(exchange_with_gateway(dir / "gateway.sock", R"({"connectionId":"c","token":"t","rpc":{"id":8}})"
                                                        "\n"),
            dump_json(external_mcp::gateway_error_reply(8)) + "\n");
  h.app.windows.insert("main");
}

}  // namespace
}  // namespace zarp::dispatch::testing
