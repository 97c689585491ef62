/*
 * Receives a browser's redirect on loopback sockets, reads the request head and sends back a page.
 * A listener hands out connections through try_accept; accept_one waits for a single one and reads
 * it to its end, while serve_callbacks takes turns over many and passes each finished head to the
 * judge. Reading must come before answering, because answer and close give up the socket. All
 * socket calls are synchronous: the io_context is never run, and waiting is done with poll or
 * short sleeps.
 */
#include "zarp/oauth/loopback_listener.h"

#include <poll.h>

#include <algorithm>
#include <asio.hpp>
#include <list>
#include <thread>

#include "zarp/base/utf8.h"

namespace zarp::oauth {
namespace {

using Clock = std::chrono::steady_clock;

// Means "nothing to do yet" on a non-blocking socket; callers must test it before treating ec as a
// failure.
bool would_block(const asio::error_code& ec) { return ec == asio::error::would_block || ec == asio::error::try_again; }

// The n-th (0-based) white-space separated word of the head's first line.
std::string first_line_word(std::string_view head, int n) {
  // For "GET /callback?code=a HTTP/1.1" and n = 1, the first turn finds "GET" and moves start to
  // 3; the second finds start 4 and end 20 and returns the 16 characters "/callback?code=a".
  std::string_view line = head.substr(0, head.find_first_of("\r\n"));
  std::size_t start = 0;
  for (int i = 0;; ++i) {
    start = line.find_first_not_of(" \t", start);
    if (start == std::string_view::npos) return {};
    std::size_t end = line.find_first_of(" \t", start);
    if (i == n) return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return {};
    start = end;
  }
}

}  // namespace

std::string RequestHead::method() const { return first_line_word(text, 0); }
std::string RequestHead::target() const { return first_line_word(text, 1); }

// The context is declared first, so it is built before the acceptor and destroyed after it. It is
// shared because accepted sockets refer to it too and may outlive the listener.
struct LoopbackListener::Acceptor {
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
  asio::ip::tcp::acceptor acceptor{*io};
};

struct CallbackConnection::Socket {
  std::shared_ptr<asio::io_context> io;  // outlives the socket, whatever the listener does
  asio::ip::tcp::socket socket;
  Socket(std::shared_ptr<asio::io_context> context, asio::ip::tcp::socket s)
      : io(std::move(context)), socket(std::move(s)) {}
};

CallbackConnection::CallbackConnection(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}
CallbackConnection::CallbackConnection(CallbackConnection&&) noexcept = default;
CallbackConnection::~CallbackConnection() = default;

Result<RequestHead> CallbackConnection::read_head(const HeadLimits& limits,
                                                  const std::function<Status()>& before_read) {
  RequestHead head;
  std::string bytes;
  // At least one byte, since a read into an empty buffer would make no progress.
  std::string piece(std::max<std::size_t>(limits.piece, 1), '\0');
  auto finish = [&](HeadEnd end) {
    head.text = utf8_lossy(bytes);
    head.end = end;
    return head;
  };
  while (true) {
    // Tested before the size, so a head whose blank line ends exactly at max_head still counts as
    // complete. The whole buffer is searched, which also finds a blank line split between two
    // reads.
    if (bytes.find("\r\n\r\n") != std::string::npos) return finish(HeadEnd::blank_line);
    if (bytes.size() >= limits.max_head) return finish(HeadEnd::size_limit);
    if (before_read) ZARP_TRY_STATUS(before_read());
    // Computed anew each turn, after before_read, so the time spent there and in earlier reads
    // comes out of the same budget. Less than a full millisecond left rounds down to 0 and counts
    // as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - Clock::now());
    if (left.count() <= 0) return finish(HeadEnd::timed_out);
    pollfd p{socket_->socket.native_handle(), POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready == 0) return finish(HeadEnd::timed_out);
    if (ready < 0) {
      if (errno == EINTR) continue;
      head.failure = std::error_code(errno, std::system_category()).message();
      return finish(HeadEnd::read_failed);
    }
    asio::error_code ec;
    // Keeps the total from passing max_head: with 8000 of 8192 bytes read and a piece of 1024,
    // only 192 are asked for.
    const std::size_t room = std::min(piece.size(), limits.max_head - bytes.size());
    std::size_t n = socket_->socket.read_some(asio::buffer(piece.data(), room), ec);
    if (ec == asio::error::eof) return finish(HeadEnd::peer_closed);
    if (ec) {
      head.failure = ec.message();
      return finish(HeadEnd::read_failed);
    }
    bytes.append(piece.data(), n);
  }
}

// The caller keeps `bytes` between calls, so a head may build up over many rounds. There is no
// deadline here; serve_callbacks applies its own when this returns nothing.
std::optional<HeadEnd> CallbackConnection::read_arrived(std::string& bytes, std::size_t max_head, std::size_t piece,
                                                        std::string& failure) {
  std::string buffer(std::max<std::size_t>(piece, 1), '\0');
  while (true) {
    if (bytes.find("\r\n\r\n") != std::string::npos) return HeadEnd::blank_line;
    if (bytes.size() >= max_head) return HeadEnd::size_limit;
    pollfd p{socket_->socket.native_handle(), POLLIN, 0};
    // A zero timeout only asks whether data is there. The socket is in blocking mode, so read_some
    // without this check could hold up every other connection.
    const int ready = ::poll(&p, 1, 0);
    if (ready == 0) return std::nullopt;
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = std::error_code(errno, std::system_category()).message();
      return HeadEnd::read_failed;
    }
    asio::error_code ec;
    const std::size_t room = std::min(buffer.size(), max_head - bytes.size());
    const std::size_t n = socket_->socket.read_some(asio::buffer(buffer.data(), room), ec);
    if (ec == asio::error::eof) return HeadEnd::peer_closed;
    if (ec) {
      failure = ec.message();
      return HeadEnd::read_failed;
    }
    bytes.append(buffer.data(), n);
  }
}

void CallbackConnection::answer(bool ok, std::string_view html, std::chrono::milliseconds write_limit) {
  // Already answered or closed: a second answer does nothing.
  if (!socket_) return;

  std::string out = std::string("HTTP/1.1 ") + (ok ? "200 OK" : "400 Bad Request") +
                    "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                    "Referrer-Policy: no-referrer\r\nContent-Length: " +
                    std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + std::string(html);
  asio::error_code ec;
  if (write_limit.count() <= 0) {
    // Relies on the blocking mode set by try_accept, so the write waits for room until everything
    // is sent or an error occurs.
    asio::write(socket_->socket, asio::buffer(out), ec);
    close();
    return;
  }
  // Written piece by piece without blocking, each wait for room bounded by
  // what is left of the limit.
  const auto deadline = Clock::now() + write_limit;
  socket_->socket.non_blocking(true, ec);
  std::size_t sent = 0;
  while (!ec && sent < out.size()) {
    sent += socket_->socket.write_some(asio::buffer(out.data() + sent, out.size() - sent), ec);
    // After progress the loop goes on at once; after a real error its condition ends it. Only a
    // full send buffer leads to the wait below.
    if (!would_block(ec)) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd waiting{socket_->socket.native_handle(), POLLOUT, 0};
    if (::poll(&waiting, 1, static_cast<int>(left)) <= 0) break;
    // would_block must be cleared, or the loop condition would take it for a failure and stop
    // before the rest is sent.
    ec.clear();
  }
  close();
}

// Resetting socket_ makes later calls of close and answer harmless, but read_head and read_arrived
// use it unchecked and must not follow.
void CallbackConnection::close() {
  if (!socket_) return;
  asio::error_code ec;
  socket_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket_->socket.close(ec);
  socket_.reset();
}

LoopbackListener::LoopbackListener(std::unique_ptr<Acceptor> acceptor) : acceptor_(std::move(acceptor)) {}
LoopbackListener::LoopbackListener(LoopbackListener&&) noexcept = default;
LoopbackListener& LoopbackListener::operator=(LoopbackListener&&) noexcept = default;
LoopbackListener::~LoopbackListener() { close(); }

Result<LoopbackListener> LoopbackListener::bind() {
  auto a = std::make_unique<Acceptor>();
  asio::error_code ec;
  // Port 0 lets the system choose; port() tells which one it took. Each later step runs only while
  // ec is clear, so the first error's text is the one returned.
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  a->acceptor.open(endpoint.protocol(), ec);
  if (!ec) a->acceptor.bind(endpoint, ec);
  if (!ec) a->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  return LoopbackListener(std::move(a));
}

std::variant<LoopbackListener, BindFailure> LoopbackListener::bind_ipv6(uint16_t port) {
  auto a = std::make_unique<Acceptor>();
  asio::error_code ec;
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v6::loopback(), port);
  a->acceptor.open(endpoint.protocol(), ec);
  // Has to come between open and bind, as the option cannot be changed on a bound socket.
  if (!ec) a->acceptor.set_option(asio::ip::v6_only(true), ec);
  if (!ec) a->acceptor.bind(endpoint, ec);
  if (!ec) a->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) return LoopbackListener(std::move(a));
  // The distinction steers bind_loopback_pair: in_use makes it try another port, unavailable lets
  // it go on with IPv4 alone, and other ends it.
  BindRefusal refusal = BindRefusal::other;
  if (ec == asio::error::address_in_use) {
    refusal = BindRefusal::in_use;
  } else if (ec == std::errc::address_not_available || ec == asio::error::address_family_not_supported ||
             ec == std::errc::protocol_not_supported) {
    refusal = BindRefusal::unavailable;
  }
  return BindFailure{refusal, ec.message()};
}

Result<uint16_t> LoopbackListener::port() const {
  asio::error_code ec;
  auto endpoint = acceptor_->acceptor.local_endpoint(ec);
  if (ec) return fail(ec.message());
  return endpoint.port();
}

void LoopbackListener::close() {
  // A moved-from listener has no acceptor, and the destructor calls this for it too. The acceptor
  // object itself stays after closing, so port() then reports an error.
  if (!acceptor_) return;
  asio::error_code ec;
  acceptor_->acceptor.close(ec);
}

Result<std::optional<CallbackConnection>> LoopbackListener::try_accept() {
  asio::error_code ec;
  acceptor_->acceptor.non_blocking(true, ec);
  if (ec) return fail(ec.message());
  asio::ip::tcp::socket socket(*acceptor_->io);
  acceptor_->acceptor.accept(socket, ec);
  if (would_block(ec)) return std::optional<CallbackConnection>();
  if (ec) return fail(ec.message());
  // Only the acceptor should be non-blocking; the connection is set to blocking for the unlimited
  // write in answer.
  socket.non_blocking(false, ec);
  if (ec) return fail(ec.message());
  return std::optional<CallbackConnection>(
      CallbackConnection(std::make_unique<CallbackConnection::Socket>(acceptor_->io, std::move(socket))));
}

Result<CallbackConnection> LoopbackListener::accept_one(const CallbackTexts& texts, const CallbackLimits& limits) {
  asio::error_code ec;
  acceptor_->acceptor.non_blocking(true, ec);
  if (ec) return fail(texts.cannot_wait + ec.message());

  const auto waiting_since = Clock::now();
  std::optional<CallbackConnection> connection;
  while (true) {
    auto accepted = try_accept();
    if (!accepted) return fail(texts.accept_failed + accepted.error());
    if (*accepted) {
      connection.emplace(std::move(**accepted));
      break;
    }
    // Checked after an accept attempt, so at least one is made however short the wait. With the
    // defaults, the end of the 180 s is noticed up to about one 80 ms pause late.
    if (Clock::now() - waiting_since > limits.wait) return fail(texts.wait_timed_out);
    std::this_thread::sleep_for(limits.poll);
  }

  // The reading time starts here, not when the waiting began. Returning a failure from here on
  // destroys the local connection, which closes it without an answer.
  RequestHead head = ZARP_TRY(connection->read_head(HeadLimits{Clock::now() + limits.read, limits.max_head, 1024}));
  if (head.end == HeadEnd::timed_out) return fail(texts.read_timed_out);
  if (head.end == HeadEnd::read_failed) return fail(texts.read_failed + head.failure);
  // Method and path are not looked at here.
  connection->target_ = head.target();
  return std::move(*connection);
}

Result<std::optional<std::string>> serve_callbacks(const std::vector<LoopbackListener*>& listeners,
                                                   const ServeLimits& limits, const std::string& accept_failed,
                                                   const std::function<Status()>& before_round,
                                                   const CallbackJudge& judge) {
  struct Open {
    CallbackConnection connection;
    Clock::time_point deadline;
    std::string bytes;
  };
  std::list<Open> open;  // oldest first
  while (true) {
    if (before_round) ZARP_TRY_STATUS(before_round());
    const auto now = Clock::now();
    // Connections still being read are dropped with the list and never reach the judge.
    if (now > limits.deadline) return std::optional<std::string>();
    bool busy = false;
    for (LoopbackListener* listener : listeners) {
      while (true) {
        auto accepted = listener->try_accept();
        if (!accepted) return fail(accept_failed);
        if (!*accepted) break;
        busy = true;
        // Makes room before adding: with a limit of 16, the 17th connection closes the oldest,
        // which is not judged. The minimum of 1 ensures that pop_front never meets an empty list.
        if (open.size() >= std::max<std::size_t>(limits.max_open, 1)) open.pop_front();
        open.push_back(Open{std::move(**accepted), now + limits.read, {}});
      }
    }
    for (auto it = open.begin(); it != open.end();) {
      const std::size_t before = it->bytes.size();
      RequestHead head;
      std::optional<HeadEnd> end = it->connection.read_arrived(it->bytes, limits.max_head, limits.piece, head.failure);
      busy = busy || it->bytes.size() != before;
      // Looked at only after reading, so a head found complete in this round is accepted even if
      // its time has just run out.
      if (!end && Clock::now() >= it->deadline) end = HeadEnd::timed_out;
      if (!end) {
        ++it;
        continue;
      }
      busy = true;
      head.text = utf8_lossy(it->bytes);
      head.end = *end;
      // Taken out of the list before the judge runs, with `it` already at the next entry. The text
      // was copied first, since erasing destroys the bytes.
      CallbackConnection connection = std::move(it->connection);
      it = open.erase(it);
      std::optional<Result<std::string>> verdict = judge(connection, head);
      connection.close();  // a judge that did not answer leaves it unanswered
      if (verdict) {
        if (!verdict->ok()) return verdict->failure();  // text and kind
        return std::optional<std::string>(std::move(verdict->value()));
      }
    }
    // After a round with new connections, bytes or finished heads, the next starts at once; only
    // an idle one pauses.
    if (!busy) std::this_thread::sleep_for(limits.poll);
  }
}

std::string loopback_redirect_uri(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(kLoopbackCallbackPath);
}

Result<LoopbackPair> bind_loopback_pair(const LoopbackPairTexts& texts, int attempts, const Ipv6Binder& bind_ipv6) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto ipv4 = LoopbackListener::bind();
    if (!ipv4) return fail(texts.ipv4_failed);
    const uint16_t port = ZARP_TRY(ipv4->port());
    auto ipv6 = bind_ipv6(port);
    if (auto* listener = std::get_if<LoopbackListener>(&ipv6))
      return LoopbackPair{std::move(*ipv4), std::move(*listener), port};
    const BindFailure& failure = std::get<BindFailure>(ipv6);
    if (failure.refusal == BindRefusal::unavailable) return LoopbackPair{std::move(*ipv4), std::nullopt, port};
    if (failure.refusal == BindRefusal::other) return fail(texts.ipv6_failed);
    // Taken on ::1: the IPv4 listener closes with this attempt.
  }
  return fail(texts.no_shared_port);
}

}  // namespace zarp::oauth
