/*
 * Runs an HTTP proxy outside the sandbox, through which the agent's requests and tunnels reach
 * public hosts and the local services that were allowed. NetGateDoor::open makes a Unix socket;
 * serve waits there for a helper to send a listening TCP socket, closes the door and moves a Gate
 * into a detached thread. The Gate gives each accepted client its own thread, which reads the
 * request head, judges the target, connects and relays bytes. Those threads read the Gate's
 * settings without a lock, so the settings must be complete before the thread starts. When the
 * sandbox's process ends, a stop pipe ends them all.
 */
#include "zarp/agent/sandbox/net_gate.h"

#include "descriptor_passing.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/base/ip_address.h"
#include "zarp/runtime/contained.h"
#include "zarp/runtime/thread_set.h"

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kRelayBuffer = 64 * 1024;
// Also serves as a marker: handle() compares a failure's text with this one to answer 403 instead
// of 502, so both places must use the constant.
constexpr std::string_view kLocalRefusal = "the agent sandbox reaches no local, private or link-local address";
constexpr std::string_view kTunnelOpen = "HTTP/1.1 200 Connection established\r\n\r\n";

// Setting the variable to -1 keeps a second call from closing an unrelated descriptor that has
// since been given the same number.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A deadline already past gives 0, so poll only looks and returns. One further off than a minute
// gives 60000, and since the callers take a poll that returns 0 as time up, a single wait lasts a
// minute at most.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// Reads the flags first and adds to them, since F_SETFL replaces the whole set.
bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Writes all of `bytes` to a non-blocking socket within `deadline`.
bool send_within(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would by
    // default end the whole process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full socket buffer is the one case that waits, so the deadline is looked at only here.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      if (::poll(&out, 1, remaining_ms(deadline)) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Gives -1 on failure. A pidfd becomes readable when the process ends, so it can sit in a poll
// beside sockets, and it keeps meaning the same process even if the pid number is used again.
int pidfd_of(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Compares family and address and leaves the port out, because interface addresses carry none that
// matters; gate_address_refused compares ports separately.
bool same_address(const sockaddr* a, const sockaddr* b) {
  if (a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET)
    return std::memcmp(&reinterpret_cast<const sockaddr_in*>(a)->sin_addr,
                       &reinterpret_cast<const sockaddr_in*>(b)->sin_addr, sizeof(in_addr)) == 0;
  if (a->sa_family == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
  return false;
}

// In host byte order; 0 for a family that has no port here.
uint16_t port_of(const sockaddr* a) {
  if (a->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(a)->sin_port);
  if (a->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(a)->sin6_port);
  return 0;
}

// Whether `address` is one of this machine's own (a public address of its
// own reaches every service listening on all interfaces, displays too).
bool is_own_address(const sockaddr* address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return true;  // unknown: refuse rather than guess
  bool own = false;
  // An interface may come without an address, hence the null test before the comparison.
  for (ifaddrs* i = list; i != nullptr && !own; i = i->ifa_next)
    own = i->ifa_addr != nullptr && same_address(i->ifa_addr, address);
  ::freeifaddrs(list);
  return own;
}

// Every address `host` resolves to (numeric hosts without a lookup).
Result<std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>> resolve(const NetTarget& target) {
  addrinfo hints{};
  // Without a socket type getaddrinfo would list each address once for every type, and connect_to
  // would try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target.port);
  if (const int rc = ::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found); rc != 0)
    return fail("cannot resolve " + target.host + ": " + ::gai_strerror(rc));
  return std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>(found, &::freeaddrinfo);
}

// Everything of one agent's gate; the serving thread owns it.
struct Gate {
  int listener = -1;  // the helper's socket, bound inside the sandbox
  int child = -1;     // pidfd of the sandbox's process
  // A pipe that carries one byte, written when the gate ends. Nobody reads the byte, so the read
  // end stays readable and wakes every connection thread, not just the first.
  int stop_read = -1, stop_write = -1;
  UpstreamProxies upstream;
  std::vector<sockaddr_storage> local_services;  // the local services the person allowed
  // The threads in this set hold a plain `this`, so serve() must join them all before the Gate
  // goes away.
  runtime::ThreadSet connections;

  // Descriptors not yet set are -1 and skipped, so a Gate dropped halfway through
  // NetGateDoor::serve cleans up correctly too.
  ~Gate() {
    for (int* fd : {&listener, &child, &stop_read, &stop_write}) close_fd(*fd);
  }

  bool stopped() const {
    pollfd stop{stop_read, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
  }

  // Waits until `fd` is ready for `events`, the deadline passes or the gate
  // stops; true when ready.
  bool wait_for(int fd, short events, Clock::time_point deadline) const {
    pollfd fds[2] = {{fd, events, 0}, {stop_read, POLLIN, 0}};
    for (;;) {
      // The time left is worked out anew after an interrupted poll, so signals do not lengthen the
      // wait.
      const int ready = ::poll(fds, 2, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      // A stop wins even when `fd` is ready at the same moment.
      if (ready <= 0 || fds[1].revents != 0) return false;
      // An error or hang-up on `fd` counts as ready as well; the caller learns which from its next
      // recv or from SO_ERROR.
      return fds[0].revents != 0;
    }
  }

  // The request head (and what came after it) within kGateRequestTime.
  std::optional<std::pair<std::string, std::string>> read_head(int client) const {
    // One deadline for the whole head, so a client that sends a byte now and then cannot stretch
    // it.
    const auto deadline = Clock::now() + kGateRequestTime;
    std::string bytes;
    char chunk[8192];
    for (;;) {
      if (!wait_for(client, POLLIN, deadline)) return std::nullopt;
      const ssize_t n = ::recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return std::nullopt;
      const size_t before = bytes.size();
      bytes.append(chunk, static_cast<size_t>(n));
      // The blank line may be split between two reads, so the search starts three bytes back. With
      // 100 bytes held and "\r\n\r" as the last three, it starts at 97 and finds the end once "\n"
      // arrives at 100.
      const size_t end = bytes.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
      if (end != std::string::npos) return std::pair{bytes.substr(0, end + 4), bytes.substr(end + 4)};
      // Tested after each read, so the buffer holds at most the limit plus one chunk of 8192
      // bytes.
      if (bytes.size() > kMaxGateRequestHead) return std::nullopt;
    }
  }

  bool refused(const sockaddr* address, socklen_t length) const {
    return gate_address_refused(address, length, local_services);
  }

  // Every address of `target` must pass: a name that resolves to a public
  // and a private address at once is no public host.
  Result<std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>> public_addresses(const NetTarget& target) const {
    // connect_to dials from this same list. A second lookup after the check could return other
    // addresses than those judged here.
    auto addresses = ZARP_TRY(resolve(target));
    for (addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next)
      if (refused(a->ai_addr, a->ai_addrlen)) return fail(std::string(kLocalRefusal));
    return addresses;
  }

  // A request through the person's proxy: the proxy resolves the name, so
  // the gate refuses what it can judge here (addresses, local names, names
  // that resolve to local addresses from here) and leaves the rest to it.
  bool refused_through_proxy(const NetTarget& target) const {
    unsigned char bytes[16];
    const bool numeric =
        ::inet_pton(AF_INET, target.host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, target.host.c_str(), bytes) == 1;
    // Judged before any lookup, so a local name is refused whatever it resolves to, or if it does
    // not resolve at all.
    if (!numeric && host_name_is_local(target.host)) return true;
    auto addresses = resolve(target);
    // An address literal that cannot be resolved is refused, since nothing could be judged; a name
    // unknown here may still be known to the proxy, so it passes.
    if (!addresses) return numeric;
    for (addrinfo* a = addresses->get(); a != nullptr; a = a->ai_next)
      if (refused(a->ai_addr, a->ai_addrlen)) return true;
    return false;
  }

  // A connection to `target` from this process's network, or the reason.
  Result<int> connect_to(const NetTarget& target, bool checked) const {
    // Set before the lookup and shared by all addresses: a slow lookup or a first address that
    // does not answer leaves less time for the rest.
    const auto deadline = Clock::now() + kGateConnectTime;
    // `checked` is false only for the person's own proxy, which may listen on a local address; an
    // agent's target must go through the check.
    auto resolved = checked ? public_addresses(target) : resolve(target);
    if (!resolved) return resolved.failure();
    addrinfo* found = resolved->get();
    const std::string port = std::to_string(target.port);
    // The reason reported if the list holds no address to try; otherwise the last failure replaces
    // it.
    int error = ECONNREFUSED;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) {
        error = errno;
        continue;
      }
      if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
      // A non-blocking connect becomes writable when it has finished, whether it worked or not, so
      // SO_ERROR has to tell which.
      if (errno == EINPROGRESS && wait_for(fd, POLLOUT, deadline)) {
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
      } else {
        // errno still says EINPROGRESS when the wait ran out, which would read oddly as a reason,
        // so it is reported as a timeout.
        error = errno == EINPROGRESS ? ETIMEDOUT : errno;
      }
      ::close(fd);
    }
    return fail("cannot connect to " + target.host + ":" + port + ": " + os_error_text(error));
  }

  // Carries bytes both ways until both sides are done, one fails or the
  // gate stops; `heads` (plain requests) fixes the response heads.
  void relay(int client, int server, std::string to_server, ResponseHeads* heads) const {
    std::string to_client;
    bool client_done = false, server_done = false, client_shut = false, server_shut = false;
    char chunk[16384];
    for (;;) {
      // Passes on the client's end of sending only after its last bytes have gone out. Only the
      // sending half is closed, so the server can still answer.
      if (client_done && to_server.empty() && !server_shut) {
        ::shutdown(server, SHUT_WR);
        server_shut = true;
      }
      if (server_done && to_client.empty() && !client_shut) {
        // The bytes finish() returns are sent first, and it is asked again once they are gone; the
        // client side is shut when it returns nothing.
        if (heads != nullptr) to_client = heads->finish();
        if (to_client.empty()) {
          ::shutdown(client, SHUT_WR);
          client_shut = true;
        }
      }
      if (client_shut && server_shut) return;
      pollfd fds[3] = {{client, 0, 0}, {server, 0, 0}, {stop_read, POLLIN, 0}};
      // A full buffer stops reading, which slows the sender down instead of using up memory. A
      // read starts only below 65536 bytes and adds at most 16384, so reading never takes
      // to_server past 81919.
      if (!client_done && to_server.size() < kRelayBuffer) fds[0].events |= POLLIN;
      if (!to_client.empty()) fds[0].events |= POLLOUT;
      if (!server_done && to_client.size() < kRelayBuffer) fds[1].events |= POLLIN;
      if (!to_server.empty()) fds[1].events |= POLLOUT;
      // No time limit, since a tunnel may be quiet for long; the stop pipe is what ends an idle
      // one.
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[2].revents != 0) return;
      if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL)) return;
      auto take = [&](int from, bool& done, std::string& into, ResponseHeads* fix) {
        const ssize_t n = ::recv(from, chunk, sizeof chunk, MSG_DONTWAIT);
        const std::string_view got(chunk, n > 0 ? static_cast<size_t>(n) : 0);
        // A failed read also counts as done rather than ending the relay, so bytes already held
        // still reach the other side.
        if (n > 0) into += fix != nullptr ? fix->feed(got) : std::string(got);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) done = true;
      };
      auto give = [&](int to, std::string& from) {
        const ssize_t n = ::send(to, from.data(), from.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A send may take only part; the rest stays at the front for the next pass.
        if (n > 0) from.erase(0, static_cast<size_t>(n));
        return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      };
      // A hang-up can come without POLLIN; recv then returns 0 and marks the side done. The test
      // of `events` keeps a full buffer from being read into.
      if ((fds[0].events & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP)))
        take(client, client_done, to_server, nullptr);
      if ((fds[1].events & POLLIN) && (fds[1].revents & (POLLIN | POLLHUP)))
        take(server, server_done, to_client, heads);
      if ((fds[0].revents & POLLOUT) && !give(client, to_client)) return;
      if ((fds[1].revents & POLLOUT) && !give(server, to_server)) return;
    }
  }

  // Best effort: a client that does not take the reply within five seconds is dropped. The caller
  // still has to close `client`.
  void refuse(int client, int status, std::string_view reason, std::string_view text) const {
    (void)send_within(client, gate_reply(status, reason, text), Clock::now() + std::chrono::seconds(5));
  }

  // Closes the server's socket itself on each path after connecting; `client` belongs to the
  // thread started in accept_one.
  void handle(int client) const {
    auto head = read_head(client);
    if (!head) return;
    Result<ProxyRequest> request = proxy_request_parse(head->first);
    if (!request) return refuse(client, 400, "Bad Request", request.error());
    const UpstreamProxy* proxy = upstream_for(upstream, *request);
    if (proxy != nullptr && !proxy->unsupported.empty()) return refuse(client, 502, "Bad Gateway", proxy->unsupported);
    if (proxy != nullptr && refused_through_proxy(request->target))
      return refuse(client, 403, "Forbidden", kLocalRefusal);
    // The person's own proxy is reached wherever it listens; a target
    // directly only when it is public.
    Result<int> connected = proxy != nullptr ? connect_to(proxy->at, false) : connect_to(request->target, true);
    if (!connected) {
      if (connected.error() == kLocalRefusal) return refuse(client, 403, "Forbidden", kLocalRefusal);
      return refuse(client, 502, "Bad Gateway", connected.error());
    }
    int server = *connected;
    std::string first;
    if (proxy != nullptr) {
      first = request->proxy_head;
      // The head ends in "\r\n\r\n", so two bytes before its end is where the blank line begins:
      // in a head of 100 bytes the new line goes in at 98. Put at the end, it would count as body.
      if (proxy->authorization)
        first.insert(first.size() - 2, "Proxy-Authorization: " + *proxy->authorization + "\r\n");
    } else if (request->tunnel) {
      // On a direct tunnel the gate itself must answer CONNECT, and only now that the connection
      // stands. Through a proxy, the proxy's own answer is relayed instead.
      if (!send_within(client, kTunnelOpen, Clock::now() + std::chrono::seconds(5))) {
        ::close(server);
        return;
      }
    } else {
      first = request->origin_head;
    }
    // What was read past the head, a body or early tunnel bytes, is no longer in the socket and
    // must follow directly.
    first += head->second;
    ResponseHeads heads;
    // Bytes in a tunnel are not the gate's to interpret, so no response heads are fixed there.
    relay(client, server, std::move(first), request->tunnel ? nullptr : &heads);
    ::close(server);
  }

  void accept_one() {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      // With an error such as too many open files the connection stays in the queue and poll
      // returns at once; the pause keeps serve() from spinning.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    const bool started = connections.start(
        "agent-net-conn",
        [this, client] {
          handle(client);
          ::close(client);
        },
        kMaxGateConnections);
    // The lambda did not run, so the client is still owned here and must be closed here.
    if (!started) {
      refuse(client, 503, "Service Unavailable", "too many connections from the agent sandbox");
      ::close(client);
    }
  }

  // Until the sandbox's process has ended; then every connection ends.
  void serve() {
    for (;;) {
      pollfd fds[2] = {{child, POLLIN, 0}, {listener, POLLIN, 0}};
      // The one-second limit lets join_finished() run even when no new client comes.
      const int ready = ::poll(fds, 2, 1000);
      if (ready < 0 && errno != EINTR) break;
      // Looked at before the listener, so no client is accepted once the process has ended.
      if (fds[0].revents != 0) break;
      if (fds[1].revents != 0) accept_one();
      connections.join_finished();
    }
    (void)::write(stop_write, "x", 1);
    // Must follow the write to the pipe: a relay waits without a time limit, and joining first
    // could hang on it.
    connections.join_all();
  }
};

// The listening socket the helper sends, checked to be one: a listening
// IPv4 stream socket.
int received_listener(int connection) {
  const int fd = receive_descriptor(connection);
  if (fd < 0) return -1;
  int domain = 0, type = 0, listening = 0;
  socklen_t length = sizeof(int);
  // SO_ACCEPTCONN is 1 only after listen() was called; a socket merely bound or connected is
  // turned away.
  const bool is_listener = ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_INET &&
                           ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM &&
                           ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening == 1;
  // accept_one needs a non-blocking listener: a client that leaves between poll and accept would
  // otherwise hold up the serving thread.
  if (!is_listener || !set_nonblocking(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The kernel fills in these credentials, so the other side cannot choose them.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

}  // namespace

Result<NetGateDoor> NetGateDoor::open(const fs::path& folder) {
  const fs::path path = folder / kNetGateSocketName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must keep room for the closing zero, which the zeroed struct supplies: with Linux's
  // 108 bytes, the longest path is 107.
  if (path.string().size() >= sizeof address.sun_path) return fail(std::string(errors::kGateUnavailable));
  std::memcpy(address.sun_path, path.c_str(), path.string().size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(std::string(errors::kGateUnavailable));
  // Made before bind so that its destructor closes the socket and removes the path on each failure
  // below.
  NetGateDoor door(path, fd);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
      !protect_socket(path).ok()) {
    return fail(std::string(errors::kGateUnavailable));
  }
  return door;
}

// Leaves -1 behind, so the destructor of the emptied door does not remove the socket the new one
// is using.
NetGateDoor::NetGateDoor(NetGateDoor&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

NetGateDoor::~NetGateDoor() {
  // -1 means moved from, or already closed by serve(), which removed the path itself.
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

bool gate_address_refused(const sockaddr* address, socklen_t length, const std::vector<sockaddr_storage>& allowed) {
  const bool listed = std::any_of(allowed.begin(), allowed.end(), [&](const sockaddr_storage& entry) {
    const auto* a = reinterpret_cast<const sockaddr*>(&entry);
    return same_address(a, address) && port_of(a) == port_of(address);
  });
  if (listed) return false;
  return socket_address_is_non_public(address, length) || is_own_address(address);
}

std::vector<sockaddr_storage> local_services_of(const std::vector<NetTarget>& services) {
  std::vector<sockaddr_storage> out;
  for (const NetTarget& service : services) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // Numeric hosts only, so no lookup can decide what is allowed; an entry given as a name is
    // skipped and stays refused.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(service.port);
    if (::getaddrinfo(service.host.c_str(), port.c_str(), &hints, &found) != 0) continue;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      sockaddr_storage stored{};
      std::memcpy(&stored, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof stored));
      out.push_back(stored);
    }
    ::freeaddrinfo(found);
  }
  return out;
}

Status NetGateDoor::serve(pid_t child, UpstreamProxies upstream, const std::vector<NetTarget>& local_services,
                          std::chrono::milliseconds wait) {
  // Until the thread starts, this pointer owns all that is gathered, and each early return closes
  // it.
  auto gate = std::make_unique<Gate>();
  gate->child = pidfd_of(child);
  if (gate->child < 0) return fail(std::string(errors::kGateUnavailable));
  const auto deadline = Clock::now() + wait;
  while (gate->listener < 0) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {gate->child, POLLIN, 0}};
    const int ready = ::poll(fds, 2, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Watching the process too ends the wait as soon as the sandbox dies, instead of at the
    // deadline.
    if (ready <= 0 || fds[1].revents != 0) return fail(std::string(errors::kGateNoHelper));
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // A connection from another user, or one that sends no fitting socket, is closed and the wait
    // goes on with the same deadline.
    if (peer_is_this_user(connection)) {
      gate->listener = received_listener(connection);
      // The helper is told that its socket was taken; if that cannot be sent, the listener is
      // given up and another connection awaited.
      if (gate->listener >= 0 && ::send(connection, &kNetGateAccepted, 1, MSG_NOSIGNAL) != 1) close_fd(gate->listener);
    }
    ::close(connection);
  }
  // The door has done its work: nobody else may hand anything over.
  ::close(std::exchange(fd_, -1));
  ::unlink(path_.c_str());

  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return fail(std::string(errors::kGateUnavailable));
  gate->stop_read = stop[0];
  gate->stop_write = stop[1];
  gate->upstream = std::move(upstream);
  gate->local_services = local_services_of(local_services);
  try {
    // The lambda's pointer keeps the Gate alive in the detached thread and frees it when serve()
    // returns, or at once if no thread can be started.
    runtime::start_thread("agent-net-gate", [owned = std::shared_ptr<Gate>(std::move(gate))] {
      owned->serve();
    }).detach();
  } catch (const std::system_error&) {
    return fail(std::string(errors::kGateUnavailable));
  }
  return ok();
}

}  // namespace zarp::agent::sandbox
