// The relay and the gateway together: the relay program started through the
// launcher, a real gateway socket, and a front-end stand-in that answers
// through the respond body. The gateway's own cases over a plain socket.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "front_end_stand_in.h"
#include "zarp/base/child_process.h"
#include "zarp/base/crypto.h"
#include "zarp/checkout/paths.h"
#include "zarp/external_mcp/connection.h"
#include "zarp/external_mcp/credential.h"
#include "zarp/external_mcp/gateway.h"
#include "zarp/external_mcp/line_io.h"
#include "zarp/external_mcp/relay.h"
#include "zarp/testing/files.h"
#include "zarp/testing/threads.h"

namespace zarp::external_mcp {
namespace {

namespace fs = std::filesystem;
using testing::FrontEndStandIn;

// The relay program in the build tree. The fixture hands it to the services as the application's
// executable, so the launcher of a connection ends up starting it; the argument cases further down
// run it directly.
const fs::path kRelay = zarp::checkout::build_path(ZARP_TEST_RELAY);

using zarp::test_support::file_text;
// Splits output into lines without their line feeds. Empty lines are kept as empty strings, a line
// feed at the very end adds no extra entry, and a last line without one still counts as a line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Opens a stream connection to the socket at `path` and hands the descriptor to the caller, who
// must close it; -1 means nobody accepts there. The address starts zeroed and at most one byte
// less than its path field is copied, so the path stays terminated. Close-on-exec keeps the
// descriptor out of programs the tests start.
int connect_to(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One exchange with the gateway as a relay makes it.
Result<std::string> gateway_exchange(const fs::path& socket, const std::string& line) {
  const int fd = connect_to(socket);
  if (fd < 0) return fail("cannot connect");
  // Bounds each send and receive, so a gateway that never answers makes the test fail after 20
  // seconds rather than hang.
  set_socket_timeouts(fd, std::chrono::seconds(20), std::chrono::seconds(20));
  (void)send_all(fd, line);
  // A failed send is not reported by itself: what can be read afterwards decides the result. The
  // gateway may answer or close before it has taken the whole line. The answer keeps its line
  // feed, which is why the expected texts end in one.
  auto answer = read_limited_line(fd, kMaxAnswerLine);
  ::close(fd);
  return answer;
}

class RelayAndGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "zarp-mcp-relay-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Looks up root_ when called, not when set, so the fixture must outlive whatever still uses
    // the services.
    services_.data_folder = [this]() -> Result<fs::path> { return root_ / "data"; };
    services_.executable = []() -> Result<fs::path> { return kRelay; };
    dir_ = root_ / "data" / "external-mcp";
    socket_ = dir_ / "gateway.sock";
  }
  void TearDown() override {
    gateway_.reset();
    front_end_.reset();
    fs::remove_all(root_);
  }

  // Starts a gateway whose front end answers with `script`.
  void start(FrontEndStandIn::Script script, GatewayTimings timings = {}) {
    front_end_ = std::make_unique<FrontEndStandIn>(pending_, std::move(script));
    gateway_ = std::make_unique<Gateway>(pending_, timings);
    Status started = gateway_->start(services_, front_end_->deliver());
    ASSERT_TRUE(started.ok()) << started.error();
  }

  // A connection: its file and the launcher the client is given.
  struct Connection {
    fs::path file, launcher;
    std::string hash;
  };
  Connection connection(const std::string& id) {
    // Creates the connection's credential through the real code. The answer names the file with
    // the token, the command to launch and the token's hash, which tests compare with what the
    // front end receives.
    auto answer = external_mcp_credential(services_, id).value();
    return {answer.at("path").get<std::string>(), answer.at("command").get<std::string>(),
            answer.at("hash").get<std::string>()};
  }

  // The relay as a client starts it, fed `input`.
  ChildOutput run(const fs::path& program, const std::vector<std::string>& args, const std::string& input) {
    // The input is written whole and then closed, which is the relay's end of input. The result of
    // writing is ignored because some cases make the relay exit before it has read everything; its
    // exit status and output tell what happened.
    auto child = ChildProcess::start(program, args).value();
    (void)child.write_input_and_close(input);
    return child.finish().value();
  }

  fs::path root_, dir_, socket_;
  McpServices services_;
  // Tests read its size to prove that no request is left behind once it has been answered, timed
  // out or stopped.
  std::shared_ptr<PendingExternalRequests> pending_ = std::make_shared<PendingExternalRequests>();
  std::unique_ptr<FrontEndStandIn> front_end_;
  std::unique_ptr<Gateway> gateway_;
};

TEST_F(RelayAndGateway, MessagesTravelThroughTheGatewayToTheFrontEndAndBack) {
  start(testing::minimal_mcp_server);
  const Connection c = connection("conn-1");
  // Seven pieces of input, six of them complete lines: a request, a notification, an empty line, a
  // request with a null id and its members out of order, an array, and text that is not JSON. The
  // empty line counts as unparsable and gets a parse error, just like the last complete line.
  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      "\n"
      R"({"method":"tools/list","jsonrpc":"2.0","id":null,"params":{"b":1,"a":[null,2]}})"
      "\n"
      R"([{"jsonrpc":"2.0","id":5,"method":"ping"}])"
      "\n"
      "not json\n"
      R"({"jsonrpc":"2.0","id":"last","method":"ping"})";  // no line feed: never relayed
  ChildOutput out = run(c.launcher, {"--connection", c.file.string()}, input);
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.err, "");
  const std::string parse_error = kParseErrorAnswer;
  // Only four lines come back for the six sent. The notification and the array produce no output,
  // and the two parse errors stand exactly where their lines stood between the real answers, so
  // output order follows input order. Object members are expected in sorted order.
  EXPECT_EQ(
      lines_of(out.out),
      (std::vector<std::string>{
          R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-11-25","serverInfo":{"name":"zarp-calendar-external","version":"1"}}})",
          parse_error,
          R"({"id":null,"jsonrpc":"2.0","result":{"tools":[{"description":"The calendar context","inputSchema":{"type":"object"},"name":"zarp_get_context"}]}})",
          parse_error}));

  // Four messages reached the front end, in order, with the token's hash only.
  auto payloads = front_end_->payloads();
  ASSERT_EQ(payloads.size(), 4u);
  // The device id is compared with the installation file byte for byte; the file ends in a line
  // feed that the payload leaves out.
  const std::string device = file_text(root_ / "data" / "analytics" / "installation-production.id");
  std::vector<bool> legacy;
  for (const auto& p : payloads) {
    EXPECT_EQ(p.at("connectionId"), "conn-1");
    EXPECT_EQ(p.at("credentialHash"), c.hash);
    EXPECT_EQ(p.at("deviceId").get<std::string>() + "\n", device);
    EXPECT_EQ(p.at("requestId").get<std::string>().size(), 64u);
    legacy.push_back(p.at("legacy").get<bool>());
  }
  // The flag is false for the initialize message itself and true for everything after it, because
  // that message was answered with a result. The next test covers an initialize that is answered
  // with an error.
  EXPECT_EQ(legacy, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(dump_json(payloads[2].at("rpc")),
            R"({"id":null,"jsonrpc":"2.0","method":"tools/list","params":{"a":[null,2],"b":1}})");
  EXPECT_TRUE(payloads[3].at("rpc").is_array());
  EXPECT_EQ(payloads[0].at("requestId") == payloads[1].at("requestId"), false);
  EXPECT_EQ(pending_->size().value(), 0u);
}

TEST_F(RelayAndGateway, AnInitializeAnsweredWithAnErrorLeavesLegacyFalse) {
  // Refuses every message that has an id with an error naming that id, and answers null for the
  // others, which need no reply.
  start([](const Json& p) -> std::optional<Json> {
    const Json& rpc = p.at("rpc");
    if (!rpc.contains("id")) return Json(nullptr);
    return Json{{"jsonrpc", "2.0"}, {"id", rpc.at("id")}, {"error", {{"code", -32001}, {"message", "revoked"}}}};
  });
  const Connection c = connection("conn-2");
  ChildOutput out = run(c.launcher, {"--connection", c.file.string()},
                        R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"
                        "\n"
                        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
                        "\n");
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(lines_of(out.out).size(), 2u);
  // The second message is the one that matters: it follows a refused initialize and must still
  // carry false.
  for (const auto& p : front_end_->payloads()) EXPECT_FALSE(p.at("legacy").get<bool>());
}

TEST_F(RelayAndGateway, LineLimitsOfTheRelayAndTheGateway) {
  start(testing::minimal_mcp_server);
  const Connection c = connection("conn-3");
  // A request line of exactly 2 MiB with its line feed is relayed; wrapped in
  // a Request it is too long for the gateway, which answers its own error.
  std::string prefix = R"({"jsonrpc":"2.0","id":9,"method":"ping","params":{"pad":")";
  // The closing text is four bytes: a quote, two braces and the line feed. Prefix, padding and
  // those four therefore add up to exactly kMaxClientLine; subtracting 3 instead of 4 below gives
  // one byte more.
  std::string exact = prefix + std::string(kMaxClientLine - prefix.size() - 4, 'x') + "\"}}\n";
  ASSERT_EQ(exact.size(), kMaxClientLine);
  ChildOutput fits = run(c.launcher, {"--connection", c.file.string()}, exact);
  EXPECT_EQ(fits.exit_code, 0) << fits.err;
  // The error has a null id although the message had id 9: the gateway gave up on the line before
  // it could take an id from it.
  EXPECT_EQ(fits.out, dump_json(gateway_error_reply(nullptr)) + "\n");

  // One byte more: the relay ends quietly, nothing reaches the gateway.
  std::string over = prefix + std::string(kMaxClientLine - prefix.size() - 3, 'x') + "\"}}\n";
  // A valid ping follows the long line. Empty output shows that the relay stops at the long line
  // instead of skipping it and going on.
  ChildOutput ended =
      run(c.launcher, {"--connection", c.file.string()}, over + R"({"jsonrpc":"2.0","id":1,"method":"ping"})" + "\n");
  EXPECT_EQ(ended.exit_code, 0);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");
  EXPECT_TRUE(front_end_->payloads().empty());

  // The gateway itself: a Request line of exactly 2 MiB is read, one more is not.
  std::string head = R"({"connectionId":"c","token":"t","legacy":false,"rpc":{"id":3,"pad":")";
  // Built like the relay's line above, with four closing bytes, but sent straight to the socket.
  // The message has no method, so the front end answers "Method not found" with id 3, which proves
  // that the whole line was read and delivered.
  std::string request = head + std::string(kMaxRequestLine - head.size() - 4, 'y') + "\"}}\n";
  ASSERT_EQ(request.size(), kMaxRequestLine);
  EXPECT_EQ(gateway_exchange(socket_, request).value(),
            R"({"error":{"code":-32601,"message":"Method not found"},"id":3,"jsonrpc":"2.0"})"
            "\n");
  // Adds one byte inside the padding, so the text remains valid JSON and only its length, now
  // kMaxRequestLine + 1, can be the cause of the error.
  request.insert(head.size(), "y");
  EXPECT_EQ(gateway_exchange(socket_, request).value(), dump_json(gateway_error_reply(nullptr)) + "\n");
}

TEST_F(RelayAndGateway, RelayFailuresAreOneLineAndStatusOne) {
  // No gateway is started in this test, so the data folder is made by hand before the credential
  // is created. Creating the credential also makes the folder that the copies below are put in.
  const Connection c = [&] {
    fs::create_directories(root_ / "data");
    return connection("conn-4");
  }();
  const fs::path open_file = dir_ / "open.json";
  fs::copy_file(c.file, open_file);
  ::chmod(open_file.c_str(), 0640);
  fs::create_symlink(c.file, dir_ / "link.json");
  // Names the same good file as seen from the current folder, so the case turns on the form of the
  // path and not on a missing file.
  const fs::path relative = fs::relative(c.file, fs::current_path());

  // Each row gives the arguments, the standard input, and the exact output, error text and exit
  // status expected. The last two rows show when the gateway is needed: a parse error is answered
  // without it, the first real message then fails with status 1, and a relay that gets no input at
  // all ends with status 0 although no gateway runs.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string out, err;
    int status;
  } cases[] = {
      {"no path", {"mcp-external", "--connection"}, "", "", std::string(errors::kRelayUsage) + "\n", 1},
      {"an extra argument",
       {"mcp-external", "--connection", c.file.string(), "x"},
       "",
       "",
       std::string(errors::kRelayUsage) + "\n",
       1},
      {"another flag",
       {"mcp-external", "--config", c.file.string()},
       "",
       "",
       std::string(errors::kRelayUsage) + "\n",
       1},
      {"mode 0640",
       {"mcp-external", "--connection", open_file.string()},
       "",
       "",
       std::string(errors::kConnectionFileNotPrivate) + "\n",
       1},
      {"a link",
       {"mcp-external", "--connection", (dir_ / "link.json").string()},
       "",
       "",
       std::string(errors::kConnectionFileNotPrivate) + "\n",
       1},
      {"a relative path",
       {"mcp-external", "--connection", relative.string()},
       "",
       "",
       std::string(errors::kConnectionFileNotPrivate) + "\n",
       1},
      {"a missing file",
       {"mcp-external", "--connection", (dir_ / "none.json").string()},
       "",
       "",
       std::string(errors::kCannotReadConnectionFile) + "\n",
       1},
      {"no gateway: earlier unparsable lines are still answered",
       {"mcp-external", "--connection", c.file.string()},
       "oops\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n",
       std::string(kParseErrorAnswer) + "\n",
       std::string(errors::kDesktopNotRunning) + "\n",
       1},
      {"no input", {"mcp-external", "--connection", c.file.string()}, "", "", "", 0},
  };
  for (const auto& k : cases) {
    // Runs the relay program itself rather than the launcher, so the rows have to supply the
    // leading "mcp-external" argument.
    ChildOutput out = run(kRelay, k.args, k.input);
    EXPECT_EQ(out.exit_code, k.status) << k.what;
    EXPECT_EQ(out.out, k.out) << k.what;
    EXPECT_EQ(out.err, k.err) << k.what;
  }
}

TEST_F(RelayAndGateway, SixteenPendingRequestsCloseTheNextConnectionUnanswered) {
  // Returning no answer leaves the request pending, unlike a JSON null, which is an answer.
  start([](const Json&) -> std::optional<Json> { return std::nullopt; });  // the page is busy
  std::vector<std::thread> waiting;
  std::vector<std::string> answers(kMaxPendingRequests);
  for (size_t i = 0; i < kMaxPendingRequests; ++i)
    waiting.emplace_back([&, i] {
      // Each thread writes only its own slot of `answers`, which was sized beforehand, so no lock
      // is needed. The slots are read after the joins.
      answers[i] = gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"id":)" + std::to_string(i) +
                                                 R"(,"method":"ping"}})" + "\n")
                       .value_or("failed");
    });
  // The table must be full before the extra connection is made; otherwise that one could take a
  // free place and wait with the others.
  ASSERT_TRUE(front_end_->wait_for_payloads(kMaxPendingRequests));
  ASSERT_EQ(pending_->size().value(), kMaxPendingRequests);

  auto refused = gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"id":99}})"
                                           "\n");
  // The text after << is evaluated only if the expectation fails, so value() is not called on a
  // refused exchange.
  EXPECT_FALSE(refused.ok()) << "closed without an answer, not " << refused.value();

  // The page answers them all, in any order.
  auto payloads = front_end_->payloads();
  // Answers in reverse order of arrival. Each answer repeats the id of its own message, so a
  // thread that got another's answer would show up as a wrong number below.
  for (auto it = payloads.rbegin(); it != payloads.rend(); ++it)
    ASSERT_TRUE(external_mcp_respond(*pending_, it->at("requestId").get<std::string>(),
                                     Json{{"id", it->at("rpc").at("id")}, {"result", {{"z", 1}, {"a", 2}}}})
                    .ok());
  for (auto& t : waiting) t.join();
  // The result was given with z before a and comes back with a before z, so the line is written
  // with sorted members.
  for (size_t i = 0; i < kMaxPendingRequests; ++i)
    EXPECT_EQ(answers[i], R"({"id":)" + std::to_string(i) + R"(,"result":{"a":2,"z":1}})" + "\n");
  EXPECT_EQ(pending_->size().value(), 0u);
}

TEST_F(RelayAndGateway, GatewayAnswersItsOwnErrorWhenTheFrontEndCannot) {
  GatewayTimings quick;
  // Short limits keep the time-out cases quick: 300 ms to receive a request line and 1.5 s to wait
  // for the front end, both far below the client's own 20 seconds, so the gateway is the side that
  // gives up.
  quick.receive = std::chrono::milliseconds(300);
  quick.answer = std::chrono::milliseconds(1500);
  start(
      [](const Json& p) -> std::optional<Json> {
        // The object check comes first because one row below sends an array, which has no members
        // to look up by name.
        if (p.at("rpc").is_object() && p.at("rpc").value("method", "") == "slow") return std::nullopt;
        return Json(nullptr);
      },
      quick);
  auto error_with = [](Json id) { return dump_json(gateway_error_reply(id)) + "\n"; };

  // The answer comes too late: the error carries the message's id, and the
  // late answer changes nothing.
  EXPECT_EQ(gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"id":7,"method":"slow"}})"
                                      "\n")
                .value(),
            error_with(7));
  // The front end still knows the id of the request that timed out. Responding with it succeeds,
  // just as it does for an id that was never registered, and neither adds an entry to the table.
  const std::string late_id = front_end_->payloads().back().at("requestId");
  EXPECT_TRUE(external_mcp_respond(*pending_, late_id, Json(nullptr)).ok());
  EXPECT_TRUE(external_mcp_respond(*pending_, "never-registered", Json(1)).ok());
  EXPECT_EQ(pending_->size().value(), 0u);

  // A notification answered null: "null" and a line feed; a Request without
  // `legacy` reaches the page with legacy false.
  EXPECT_EQ(gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"method":"n"}})"
                                      "\n")
                .value(),
            "null\n");
  EXPECT_FALSE(front_end_->payloads().back().at("legacy").get<bool>());

  // Each row is one line sent to the gateway. The error repeats the message's id only when the
  // Request is valid and its message is a single object, as in the first row with id 7. An array
  // gets a null id, and so do Requests refused as a whole, even those whose message has id 4.
  struct Case {
    const char* what;
    std::string line;  // sent as is
    bool window_open;
    std::string answer;
  } cases[] = {
      {"the main window closed",
       R"({"connectionId":"c","token":"t","rpc":{"jsonrpc":"2.0","id":7,"method":"ping"}})"
       "\n",
       false, error_with(7)},
      {"an array with the window closed",
       R"({"connectionId":"c","token":"t","rpc":[{"id":1}]})"
       "\n",
       false, error_with(nullptr)},
      {"no token",
       R"({"connectionId":"c","rpc":{"id":4}})"
       "\n",
       true, error_with(nullptr)},
      {"legacy not a boolean",
       R"({"connectionId":"c","token":"t","rpc":{"id":4},"legacy":1})"
       "\n",
       true, error_with(nullptr)},
      {"a repeated member",
       R"({"connectionId":"c","token":"t","token":"u","rpc":{"id":4}})"
       "\n",
       true, error_with(nullptr)},
      {"not JSON", "{\n", true, error_with(nullptr)},
      {"nothing sent within the receive time-out", "", true, error_with(nullptr)},
  };
  for (const auto& k : cases) {
    // Set for every row, so a row with the window closed does not affect the ones after it.
    front_end_->window_open = k.window_open;
    EXPECT_EQ(gateway_exchange(socket_, k.line).value_or("closed"), k.answer) << k.what;
  }
}

using zarp::test_support::eventually;
using zarp::test_support::thread_count;

// Connections that open and say nothing (here 1,100, more than a process's
// usual 1,024 descriptors) hold neither a thread nor a descriptor each: one
// thread reads them all, newcomers take the place of the longest waiting, and
// a real client is still answered.
TEST_F(RelayAndGateway, SlowConnectionsKeepThreadsAndDescriptorsBoundedAndRealClientsServed) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit before = files;
  // The test and the gateway share one process, so both ends of a connection count against the
  // same limit: 1,100 connections could need 2,200 descriptors if the gateway kept them all. Only
  // the soft limit is raised, which needs no privileges up to the hard one.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur < 2500) GTEST_SKIP() << "needs 2,500 descriptors for the test's own connections";
  start(testing::minimal_mcp_server);
  // Counted after start(), so the threads the gateway begins with are part of the base.
  const size_t threads = thread_count();

  std::vector<int> slow;
  for (int i = 0; i < 1100; ++i) {
    const int fd = connect_to(socket_);
    ASSERT_GE(fd, 0) << "connection " << i;
    // One byte starts a line that never ends, which keeps the connection in the receiving state.
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the test
    // program.
    ASSERT_EQ(::send(fd, "{", 1, MSG_NOSIGNAL), 1);
    slow.push_back(fd);
  }
  // One extra thread is tolerated; a thread for each connection would add 1,100.
  EXPECT_LE(thread_count(), threads + 1);
  EXPECT_EQ(gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"id":1,"method":"ping"}})"
                                      "\n")
                .value_or("not served"),
            R"({"id":1,"jsonrpc":"2.0","result":{}})"
            "\n");
  EXPECT_LE(thread_count(), threads + 1);
  // The client's ends stay open until here, including those of connections the gateway has dropped
  // meanwhile, so the load lasts through the checks above.
  for (int fd : slow) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &before);
}

// The receive time is for the whole line: one that trickles in a byte at a
// time gets the gateway's error once that time is over.
TEST_F(RelayAndGateway, AWholeRequestLineHasOneReceiveTime) {
  GatewayTimings quick;
  // The line has 64 bytes, and at 40 ms each it needs about 2.5 seconds. The 500 ms are over after
  // roughly a dozen bytes, yet no single gap comes near that limit, so a limit that restarted with
  // each byte would let the line through.
  quick.receive = std::chrono::milliseconds(500);
  start(testing::minimal_mcp_server, quick);
  const std::string line = R"({"connectionId":"c","token":"t","rpc":{"id":1,"method":"ping"}})"
                           "\n";
  const int fd = connect_to(socket_);
  ASSERT_GE(fd, 0);
  set_socket_timeouts(fd, std::chrono::seconds(20), std::chrono::seconds(20));
  for (char c : line) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;  // the gateway gave up on it
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  // The id is null although the line would have carried id 1: it was never read to its end.
  EXPECT_EQ(read_limited_line(fd, kMaxAnswerLine).value_or("closed"), dump_json(gateway_error_reply(nullptr)) + "\n");
  ::close(fd);
}

// Stopping (as the program does before its shell goes) answers what waits
// for the front end, joins every thread of the gateway and refuses later
// clients: nothing delivers to the front end afterwards.
TEST_F(RelayAndGateway, StopEndsEveryThreadBeforeItReturns) {
  start([](const Json&) -> std::optional<Json> { return std::nullopt; });  // the page never answers
  // Taken after start() and before the client thread exists, so the gateway's serving thread is
  // included and the client is not.
  const size_t threads = thread_count();
  std::string answer;
  std::thread client([&] {
    answer = gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"id":5,"method":"ping"}})"
                                       "\n")
                 .value_or("failed");
  });
  // Stopping before the request has reached the front end would test something else: the client
  // might then find no gateway or get no id in its error.
  ASSERT_TRUE(front_end_->wait_for_payloads(1));
  gateway_->stop();
  client.join();
  // The serving thread and the hand-over's are gone.
  EXPECT_TRUE(eventually([&] { return thread_count() == threads - 1; })) << thread_count() << " of " << threads;
  // Read only after the join, which makes the client's write visible here. The error carries id 5,
  // so stop() answered the waiting request instead of just closing its connection.
  EXPECT_EQ(answer, dump_json(gateway_error_reply(5)) + "\n");
  EXPECT_EQ(connect_to(socket_), -1);
  EXPECT_EQ(front_end_->payloads().size(), 1u);
  EXPECT_EQ(pending_->size().value(), 0u);
}

TEST_F(RelayAndGateway, StartOnceStaleSocketsAndAnotherLiveGateway) {
  // A socket file left by an ended process is replaced.
  fs::create_directories(dir_);
  {
    // Closing a bound Unix socket does not remove its file. That leaves a path that exists but
    // refuses connections, as a process that ended abruptly would.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  start(testing::minimal_mcp_server);
  struct stat first {};
  // lstat looks at the entry itself and does not follow a link, so this proves that a real socket
  // stands at the path.
  ASSERT_EQ(::lstat(socket_.c_str(), &first), 0);
  EXPECT_TRUE(S_ISSOCK(first.st_mode));
  EXPECT_EQ(first.st_mode & 0777, 0600u);
  struct stat folder {};
  ASSERT_EQ(::stat(dir_.c_str(), &folder), 0);
  // The folder was made above with default permissions, so start() has to narrow a folder that
  // exists already and not only one it creates.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"id":1,"method":"ping"}})"
                                      "\n")
                .value(),
            R"({"id":1,"jsonrpc":"2.0","result":{}})"
            "\n");

  // A second start of the same gateway answers at once and leaves the socket.
  FrontEndStandIn other(pending_, testing::minimal_mcp_server);
  EXPECT_TRUE(gateway_->start(services_, other.deliver()).ok());
  struct stat second {};
  ASSERT_EQ(::lstat(socket_.c_str(), &second), 0);
  // The same inode number means that the socket file was left in place and not removed and bound
  // again.
  EXPECT_EQ(first.st_ino, second.st_ino);

  // Another gateway (another running instance) finds this one answering.
  Gateway rival(pending_);
  // The counterpart of the stale file above: this time something answers at the path, so the
  // socket must not be taken over.
  Status refused = rival.start(services_, other.deliver());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kGatewayAlreadyRunning);
  EXPECT_FALSE(rival.started());
}

TEST_F(RelayAndGateway, OnlyThisUsersProcessesAreServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  start(testing::minimal_mcp_server);
  // Opened for the other user so that only the peer check stands in the way.
  ::chmod(root_.c_str(), 0711);
  ::chmod((root_ / "data").c_str(), 0711);
  ::chmod(dir_.c_str(), 0711);
  ::chmod(socket_.c_str(), 0666);
  // The gateway keeps running in the parent while the child acts as the other user's client. The
  // child has its own copy of memory, so only its exit status can report back.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed first, because after giving up root the process may no longer change
    // it. Status 3 means that the switch of user failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // Status 0 means connected but closed without an answer, which is the expected refusal.
    // Failing to connect gets its own status, 2, because then the file permissions stopped the
    // client and the peer check was not tested. _exit ends the child without running the parent's
    // test framework or cleanup a second time.
    auto answer = gateway_exchange(socket_, R"({"connectionId":"c","token":"t","rpc":{"id":1,"method":"ping"}})"
                                            "\n");
    ::_exit(answer.ok() ? 1 : (answer.error() == "cannot connect" ? 2 : 0));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered; 2: could not connect";
  EXPECT_TRUE(front_end_->payloads().empty());
}

}  // namespace
}  // namespace zarp::external_mcp
