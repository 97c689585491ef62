// The network gate with the real sandbox: a stand-in agent uses curl, which
// takes the proxy variables the helper set, against local servers. Plain
// requests and tunnels reach loopback servers of the desktop, several
// requests on one proxy connection each reach their own server, X display
// ports are refused, the user's proxies carry what they should, and without
// the gate nothing leaves the sandbox.
#include "zarp/agent/sandbox/net_gate.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "fake_http_server.h"
#include "sandbox_net_helper.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/system_proxy/fake_system_proxy.h"
#include "zarp/testing/peers.h"

namespace zarp::agent::sandbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

// A proxy of the user's that only tunnels: it notes each CONNECT line and
// carries the tunnel to one fixed server, whatever the line names.
class TunnelProxy {
 public:
  explicit TunnelProxy(uint16_t to) : to_(to) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TunnelProxy() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  std::vector<std::string> heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void serve() {
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && ::read(client, &c, 1) == 1) head += c;
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(to_);
      ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
      const std::string open = "HTTP/1.1 200 Connection established\r\n\r\n";
      (void)::write(client, open.data(), open.size());
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buffer[4096];
      for (bool open_both = true; open_both && ::poll(fds, 2, 5000) > 0;) {
        for (int i = 0; i < 2; ++i) {
          if (fds[i].revents == 0) continue;
          const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
          if (n <= 0 || ::write(fds[1 - i].fd, buffer, static_cast<size_t>(n)) != n) open_both = false;
        }
      }
      ::close(server);
      ::close(client);
    }
  }

  uint16_t to_, port_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> heads_;
};

// The stand-in agent: one "label result" line per request it makes.
constexpr const char* kCurlAgent = R"SH(#!/bin/sh
a="$1"; b="$2"
get() { label=$1; shift; printf '%s %s\n' "$label" "$(curl -s -m 10 "$@" 2>&1 | tr '\n' ' ')"; }
get plain "http://127.0.0.1:$a/one"
get two "http://127.0.0.1:$a/k1" "http://127.0.0.1:$b/k2"
get tunnel -p "http://127.0.0.1:$a/tunnel"
get display -o /dev/null -w '%{http_code}' "http://127.0.0.1:6000/"
get high-display -o /dev/null -w '%{http_code}' "http://127.0.0.1:6153/"
get mapped -o /dev/null -w '%{http_code}' "http://[::ffff:127.0.0.1]:$a/"
get v6-loopback -o /dev/null -w '%{http_code}' "http://[::1]:$a/"
get private -o /dev/null -w '%{http_code}' "http://10.255.255.1:$a/"
get link-local -o /dev/null -w '%{http_code}' "http://169.254.169.254/"
get multicast -o /dev/null -w '%{http_code}' "http://224.0.0.1:$a/"
get unique-local -o /dev/null -w '%{http_code}' "http://[fd00::1]:$a/"
get localhost-name -o /dev/null -w '%{http_code}' "http://localhost:6153/"
get tunnel-private -p -o /dev/null -w '%{http_connect}' "http://192.168.1.1:443/"
get via-proxy-private -o /dev/null -w '%{http_code}' "http://10.1.2.3/"
get via-proxy-local-name -o /dev/null -w '%{http_code}' "http://printer.local/"
get upstream "http://origin.example/up"
get upstream-tunnel -p "http://tunnel.example/through"
get without-gate --noproxy '*' "http://127.0.0.1:$a/direct"
printf 'variables %s|%s|%s\n' "${HTTPS_PROXY%:*}" "${all_proxy%:*}" "${NO_PROXY-unset}"
)SH";

std::map<std::string, std::string> gate_report(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) lines[line.substr(0, space)] = line.substr(space + 1);
  }
  return lines;
}

// A temporary folder with a private runtime folder and a run folder in it;
// `agent` is written there as agent.sh.
struct GateWorld {
  fs::path root, runtime, run;
  explicit GateWorld(const std::string& agent) {
    char pattern[] = "/tmp/zarp-net-gate-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern), nullptr);
    root = fs::canonical(pattern);
    runtime = root / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    { std::ofstream(root / "agent.sh") << agent; }
    ::chmod((root / "agent.sh").c_str(), 0755);
    auto made = folders::run_folder_create(runtime, "gate");
    EXPECT_TRUE(made.ok());
    if (made.ok()) run = *made;
  }
  ~GateWorld() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  StartPlaces places(Environment environment) const {
    StartPlaces p;
    p.environment = std::move(environment);
    p.environment["HOME"] = (root / "home").string();
    p.environment["PATH"] = "/usr/bin:/bin";
    p.data_folder = [data = root / "data"]() -> Result<fs::path> { return data; };
    p.identifiers = {"org.example.zarp-net-gate"};
    p.runtime_folder = runtime;
    p.search_path = [] { return std::string("/usr/bin:/bin"); };
    p.net_helper = testing::built_net_helper();
    return p;
  }
};

TEST(NetGate, TheAgentsOnlyWayOutCarriesItsRequestsWhereTheyShouldGo) {
  ZARP_REQUIRE_PEER(::access("/usr/bin/curl", X_OK) == 0) << "curl (scripts/bootstrap installs it)";
  const GateWorld world(kCurlAgent);

  FakeHttpServer a([](const FakeRequest& q) {
    return FakeResponse{
        200, {{"Connection", "keep-alive"}}, "a" + q.target + "@" + q.header("Host").value_or(""), 0ms, false, false};
  });
  FakeHttpServer b([](const FakeRequest& q) { return FakeResponse{200, {}, "b" + q.target, 0ms, false, false}; });
  FakeHttpServer upstream([](const FakeRequest& q) {
    return FakeResponse{200, {}, "upstream " + q.method + " " + q.target, 0ms, false, false};
  });
  TunnelProxy tunnels(a.port());

  // The fakes stand for local services the person lets agents use; no other
  // local, private or link-local address is reached.
  StartPlaces places = world.places(
      {{"http_proxy", "http://127.0.0.1:" + std::to_string(upstream.port())},
       {"https_proxy", "http://user:secret@127.0.0.1:" + std::to_string(tunnels.port())},
       {"NO_PROXY",
        "127.0.0.1,localhost,::1,[::1],::ffff:127.0.0.1,10.255.255.1,169.254.169.254,224.0.0.1,fd00::1,"
        "192.168.1.1"},
       {kLocalServicesVariable, "127.0.0.1:" + std::to_string(a.port()) + ",127.0.0.1:" + std::to_string(b.port())}});
  system_proxy::FakeSystemProxy proxy;
  places.proxy = &proxy;
  auto started = agent_command_prepare(
      places, "claude", world.root / "agent.sh",
      AgentInvocation{{std::to_string(a.port()), std::to_string(b.port())}, Json::object(), false}, world.run);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_FALSE(fs::exists(world.run / kNetGateSocketName)) << "the door closes once the helper has handed over";
  ASSERT_TRUE(started->write_input_and_close("").ok());
  auto out = started->finish();
  ASSERT_TRUE(out.ok());
  auto lines = gate_report(out->out);

  const std::string a_host = "127.0.0.1:" + std::to_string(a.port());
  EXPECT_EQ(lines["plain"], "a/one@" + a_host);
  EXPECT_EQ(lines["two"], "a/k1@" + a_host + "b/k2") << "each request on a proxy connection reaches its own server";
  EXPECT_EQ(lines["tunnel"], "a/tunnel@" + a_host);
  for (const char* refused :
       {"display", "high-display", "mapped", "v6-loopback", "private", "link-local", "multicast", "unique-local",
        "localhost-name", "tunnel-private", "via-proxy-private", "via-proxy-local-name"})
    EXPECT_EQ(lines[refused], "403") << refused;
  // The user's plain proxy gets the whole address; its tunnelling proxy the
  // CONNECT with the user's credentials; their exceptions go direct.
  EXPECT_EQ(lines["upstream"], "upstream GET http://origin.example/up");
  EXPECT_EQ(lines["upstream-tunnel"], "a/through@tunnel.example");
  ASSERT_EQ(tunnels.heads().size(), 1u);
  EXPECT_TRUE(tunnels.heads()[0].starts_with("CONNECT tunnel.example:80 HTTP/1.1\r\n")) << tunnels.heads()[0];
  EXPECT_NE(tunnels.heads()[0].find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
  EXPECT_EQ(upstream.requests().size(), 1u) << "refused requests never reach the person's proxy";
  // Past the gate there is no way: the sandbox's loopback is its own.
  EXPECT_EQ(lines["without-gate"], "") << out->err;
  EXPECT_EQ(lines["variables"], "http://127.0.0.1|http://127.0.0.1|unset");
  for (const auto& request : a.requests()) EXPECT_NE(request.target, "/direct");
}

TEST(NetGate, AStartWhoseHelperNeverReportsIsStopped) {
  const GateWorld world("#!/bin/sh\nexit 0\n");
  // A helper that runs the agent at once, handing nothing over.
  { std::ofstream(world.root / "helper") << "#!/bin/sh\nshift\nexec \"$@\"\n"; }
  ::chmod((world.root / "helper").c_str(), 0755);
  StartPlaces places = world.places({});
  places.net_helper = world.root / "helper";
  // The agent did run here (the stand-in helper let it), but the start fails.
  auto started = agent_command_prepare(places, "claude", world.root / "agent.sh", AgentInvocation{}, world.run);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), std::string(errors::kCannotStart) + std::string(errors::kGateNoHelper));
  EXPECT_FALSE(fs::exists(world.run / kNetGateSocketName));

  places.net_helper = world.root / "missing";
  auto missing = agent_command_prepare(places, "claude", world.root / "agent.sh", AgentInvocation{}, world.run);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), errors::kIsolationIneffective);
}

}  // namespace
}  // namespace zarp::agent::sandbox
