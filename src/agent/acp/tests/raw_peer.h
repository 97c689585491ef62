// The agent's end of two real pipes, for the framing cases that no
// well-behaved agent produces (string ids, blank lines, broken bytes): the
// test writes the agent's lines first and reads what the client wrote after.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zarp/agent/acp/connection.h"
#include "zarp/base/json.h"

namespace zarp::agent::acp::testing {

struct RawPeer {
  int to_client[2]{-1, -1};  // the agent's standard output
  int to_agent[2]{-1, -1};   // the agent's standard input

  RawPeer() {
    if (::pipe2(to_client, O_CLOEXEC) != 0 || ::pipe2(to_agent, O_CLOEXEC) != 0) std::abort();
  }
  ~RawPeer() {
    close_output();
    if (to_agent[0] >= 0) ::close(to_agent[0]);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // The client's connection; it owns the two client ends from here on.
  AcpConnection connect() { return AcpConnection(to_agent[1], to_client[0]); }

  void say(const std::string& bytes) const {
    std::string_view rest(bytes);
    while (!rest.empty()) {
      const ssize_t n = ::write(to_client[1], rest.data(), rest.size());
      if (n <= 0) std::abort();
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void line(const std::string& text) const { say(text + "\n"); }
  void close_output() {
    if (to_client[1] >= 0) ::close(to_client[1]);
    to_client[1] = -1;
  }

  // Everything the client wrote so far, as lines (non-blocking read).
  std::vector<std::string> heard() const {
    std::string bytes;
    const int flags = ::fcntl(to_agent[0], F_GETFL);
    ::fcntl(to_agent[0], F_SETFL, flags | O_NONBLOCK);
    char chunk[4096];
    for (ssize_t n; (n = ::read(to_agent[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    ::fcntl(to_agent[0], F_SETFL, flags);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(bytes.substr(start, end - start));
    return lines;
  }
};

}  // namespace zarp::agent::acp::testing
