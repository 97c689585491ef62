#include "loopback_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "zarp/oauth/query_params.h"

namespace zarp::cloud_oauth::testing {

std::string loopback_exchange(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds limit) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
      // which would end the test program. Empty `bytes` skip the loop and leave a connected but
      // silent client.
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // One deadline covers the whole answer: each poll gets only the time left, so a slow trickle
    // of bytes cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // 0 is the peer's close, the normal end; after an error, what was read so far is still
      // returned.
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

std::string get_request(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string status_of(std::string_view answer) {
  // "HTTP/1.1 " is 9 characters long and the code 3, so 12 is the shortest usable answer.
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return "";
  return std::string(answer.substr(9, 3));
}

std::string query_value(std::string_view address, std::string_view key) {
  const auto q = address.find('?');
  if (q == std::string_view::npos) return "";
  return oauth::first_query_value(oauth::form_query_pairs(address.substr(q + 1)), key).value_or("");
}

std::uint16_t port_of(std::string_view address) {
  // Searching after "//" passes over the scheme's own colon.
  const auto colon = address.find(':', address.find("//") + 2);
  return static_cast<std::uint16_t>(std::stoi(std::string(address.substr(colon + 1))));
}

std::string path_of(std::string_view address) {
  const auto slash = address.find('/', address.find("//") + 2);
  return std::string(address.substr(slash));
}

}  // namespace zarp::cloud_oauth::testing
