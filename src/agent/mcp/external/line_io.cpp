/*
 * Moves whole messages over a connected stream socket, where one call may carry just part of them.
 * Both directions loop until done and repeat a call that a signal interrupted. The time-outs are
 * socket options, so they bound each receive or send call and not the exchange as a whole.
 */
#include "zarp/external_mcp/line_io.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zarp/base/errors.h"

namespace zarp::external_mcp {

namespace {

constexpr size_t kChunk = 8192;
// The largest piece handed to one send.
constexpr size_t kMaxSend = 2147483647;

// 1500 ms gives 1 s and 500000 µs; the remainder keeps tv_usec below one million.
timeval to_timeval(std::chrono::milliseconds duration) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(duration.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
  return tv;
}

}  // namespace

Result<std::string> read_limited_line(int fd, size_t limit) {
  std::string line;
  char chunk[kChunk];
  bool ended = false;
  while (!ended && line.size() < limit + 1) {
    // Asks for at most one byte past the limit: with a limit of 10 and 10 bytes held it asks for
    // 1, and a line of 11 ends the loop and is refused.
    const size_t want = std::min(sizeof chunk, limit + 1 - line.size());
    const ssize_t got = ::recv(fd, chunk, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errors::kReadFailed);
    if (got == 0) break;
    const char* end = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<size_t>(got)));
    const size_t take = end ? static_cast<size_t>(end - chunk) + 1 : static_cast<size_t>(got);
    line.append(chunk, take);
    ended = end != nullptr;
  }
  if (!ended || line.size() > limit) return fail(errors::kLineTooLong);
  return line;
}

Status send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal that could end the
    // process.
    const ssize_t sent = ::send(fd, bytes.data(), std::min(bytes.size(), kMaxSend), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A send of zero bytes sets no errno, so EPIPE stands in for it.
    if (sent <= 0) return fail(os_error_text(sent < 0 ? errno : EPIPE));
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return ok();
}

bool set_socket_timeouts(int fd, std::chrono::milliseconds receive, std::chrono::milliseconds send) {
  bool ok = true;
  if (receive.count() > 0) {
    const timeval tv = to_timeval(receive);
    ok = ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 && ok;
  }
  if (send.count() > 0) {
    const timeval tv = to_timeval(send);
    ok = ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 && ok;
  }
  return ok;
}

}  // namespace zarp::external_mcp
