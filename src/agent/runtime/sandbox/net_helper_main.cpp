// zarp-sandbox-net GATE_SOCKET PROGRAM [ARGUMENT...]
//
// Runs first inside the agent sandbox, whose network namespace has only its
// own loopback: binds a listening socket to 127.0.0.1 (a port the system
// picks), hands it to the program's network gate through GATE_SOCKET, waits
// for the gate's confirmation, points the proxy variables at it and becomes
// PROGRAM. It keeps nothing open: the gate serves the socket from outside.
// Any failure ends it with status 127 and one line on standard error, and
// PROGRAM does not run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "descriptor_passing.h"
#include "zarp/agent/sandbox/net_gate.h"

namespace {

constexpr int kFailed = 127;

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "%s: %s: %s\n", zarp::agent::sandbox::kNetHelperName, what, std::strerror(errno));
  std::exit(kFailed);
}

int loopback_listener(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) give_up("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) give_up("bind 127.0.0.1");
  if (::listen(fd, SOMAXCONN) != 0) give_up("listen");
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) give_up("getsockname");
  port = ntohs(address.sin_port);
  return fd;
}

void hand_over(const char* gate_path, int listener) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(gate_path) >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    give_up("gate socket");
  }
  std::strcpy(address.sun_path, gate_path);
  const int gate = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (gate < 0) give_up("socket");
  if (::connect(gate, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) give_up("connect gate");

  if (!zarp::agent::sandbox::send_descriptor(gate, listener)) give_up("hand over");
  char answer = 0;
  ssize_t got;
  do {
    got = ::read(gate, &answer, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1 || answer != zarp::agent::sandbox::kNetGateAccepted) {
    if (got == 0) errno = ECONNRESET;
    give_up("gate confirmation");
  }
  ::close(gate);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s GATE_SOCKET PROGRAM [ARGUMENT...]\n", zarp::agent::sandbox::kNetHelperName);
    return kFailed;
  }
  uint16_t port = 0;
  const int listener = loopback_listener(port);
  hand_over(argv[1], listener);
  ::close(listener);

  const std::string gate = "http://127.0.0.1:" + std::to_string(port);
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"})
    if (::setenv(name, gate.c_str(), 1) != 0) give_up("setenv");
  // Loopback inside the sandbox is the sandbox's own: every address goes
  // through the gate.
  ::unsetenv("NO_PROXY");
  ::unsetenv("no_proxy");
  ::execv(argv[2], argv + 2);
  give_up(argv[2]);
}
