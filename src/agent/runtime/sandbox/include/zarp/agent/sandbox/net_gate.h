// The network gate: an agent's only way out of the sandbox's own network
// namespace (which shares no abstract socket, so no X display and no bus
// listening there, with the desktop).
//
// Inside the sandbox the helper program (kNetHelperName, beside the main
// program) binds a listening socket to 127.0.0.1 on a port of the system's
// choosing, hands that socket over to the gate through the Unix socket
// kNetGateSocketName in the run folder, sets the proxy variables of the
// agent to it (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and their lower-case
// forms; NO_PROXY removed) and only then starts the agent program. The gate,
// in this process, accepts on that socket from outside: each connection
// carries one proxy request (proxy_request.h), which the gate carries out
// from the desktop's network, directly or through the user's own proxy.
// Only public hosts are reached: every address a name resolves to must be
// public (no loopback, private, shared, link-local, unique-local,
// documentation or multicast address, in any IPv4 or IPv6 form, and none of
// this machine's own addresses), so that no display listening on TCP, no
// database, printer or development server of the machine or its network is
// reachable. The person's own proxy is reached wherever it is, and so are
// the local services they list in kLocalServicesVariable (a model service
// of their own).
//
// The helper's protocol: connect, send one byte with the listening socket as
// SCM_RIGHTS, read one byte "k" (the gate has it), close.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "zarp/agent/sandbox/proxy_request.h"
#include "zarp/base/result.h"

namespace zarp::agent::sandbox {

inline constexpr const char* kNetGateSocketName = "net.sock";
inline constexpr const char* kNetHelperName = "zarp-sandbox-net";
// In the program's environment: "host:port" entries, separated by commas,
// of local services agents may reach through the gate although they are not
// public (a model service on this machine); numeric hosts only.
inline constexpr const char* kLocalServicesVariable = "ZARP_AGENT_LOCAL_SERVICES";
// The helper's confirmation byte.
inline constexpr char kNetGateAccepted = 'k';
// Connections of one agent served at once; more are answered 503.
inline constexpr size_t kMaxGateConnections = 128;
// A request head: at most this many bytes, within this time.
inline constexpr size_t kMaxGateRequestHead = 64 * 1024;
inline constexpr std::chrono::seconds kGateRequestTime{30};
inline constexpr std::chrono::seconds kGateConnectTime{15};

namespace errors {
inline constexpr std::string_view kGateUnavailable = "sandbox network gate unavailable";
inline constexpr std::string_view kGateNoHelper = "the sandbox network helper did not report";
}  // namespace errors

// Whether the gate keeps an agent from `address`: anything not on the public
// internet and this machine's own addresses, unless it is one of `allowed`
// (local_services_of) with its port.
bool gate_address_refused(const sockaddr* address, socklen_t length, const std::vector<sockaddr_storage>& allowed);
// The socket addresses of the numeric local services.
std::vector<sockaddr_storage> local_services_of(const std::vector<NetTarget>& services);

// The gate's door in a run folder, opened before the sandbox starts.
class NetGateDoor {
 public:
  // Binds `folder`/kNetGateSocketName (0600) for the helper's one
  // connection; kGateUnavailable when it cannot.
  static Result<NetGateDoor> open(const std::filesystem::path& folder);
  NetGateDoor(NetGateDoor&& other) noexcept;
  NetGateDoor& operator=(NetGateDoor&&) = delete;
  NetGateDoor(const NetGateDoor&) = delete;
  ~NetGateDoor();  // closes the door and removes its socket file

  const std::filesystem::path& path() const { return path_; }

  // After the start of the sandbox whose process is `child`: takes the
  // listening socket the helper hands over (waiting up to `wait`, and no
  // longer than the child lives), confirms it, closes the door and serves the
  // agent's connections on a thread of its own until `child` has ended, then
  // ends every connection. kGateNoHelper when no well-formed hand-over from a
  // process of this user came in time.
  // `local_services` are the exceptions of kLocalServicesVariable.
  Status serve(pid_t child, UpstreamProxies upstream, const std::vector<NetTarget>& local_services,
               std::chrono::milliseconds wait);

 private:
  NetGateDoor(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace zarp::agent::sandbox
