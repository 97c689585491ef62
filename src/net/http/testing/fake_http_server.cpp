/*
 * Runs a small blocking server on a loopback port. The accept thread starts one thread per
 * connection; serve does the TLS handshake if there is one, and answer reads a request, records
 * it, asks the handler and plays the response's timing. The threads share one State, whose
 * `stopping` flag ends the waiting loops, and the destructor joins them all before State goes
 * away.
 */
#include "fake_http_server.h"

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "zarp/base/ascii.h"

namespace zarp::net::testing {

std::optional<std::string> FakeRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (ascii_equal_ignoring_case(n, name)) return v;
  return std::nullopt;
}

// While the accept thread runs, the mutex guards handler, requests and connections. `stopping` is
// atomic because the waiting loops poll it without the lock.
struct FakeHttpServer::State {
  asio::io_context io;
  std::optional<asio::ssl::context> tls;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread accept_thread;
  std::list<std::thread> connections;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  FakeHandler handler;
  std::vector<FakeRequest> requests;
  unsigned short port = 0;

  // Returns nothing when the connection ends or fails before the head, or the body that
  // Content-Length announces, is complete.
  template <typename Stream>
  std::optional<FakeRequest> read_request(Stream& stream) {
    asio::error_code ec;
    asio::streambuf buffer;
    std::size_t head_end = asio::read_until(stream, buffer, "\r\n\r\n", ec);
    if (ec) return std::nullopt;
    // read_until may take in bytes past the blank line, so whatever follows head_end is kept as
    // the start of the body.
    std::string data(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    std::string head = data.substr(0, head_end);
    FakeRequest r;
    auto line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "GET /a?b=1 HTTP/1.1", s1 is 3 and s2 is 10, so the target is the 6 characters from
    // position 4.
    auto s1 = first.find(' '), s2 = first.find(' ', s1 + 1);
    r.method = first.substr(0, s1);
    r.target = first.substr(s1 + 1, s2 - s1 - 1);
    for (std::size_t pos = line_end + 2; pos < head.size();) {
      auto end = head.find("\r\n", pos);
      if (end == std::string::npos || end == pos) break;
      std::string line = head.substr(pos, end - pos);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        r.headers.emplace_back(line.substr(0, colon), value);
      }
      pos = end + 2;
    }
    r.body = data.substr(head_end);
    if (auto length = r.header("Content-Length")) {
      std::size_t want = std::stoul(*length);
      // Waits only for the remainder: with a length of 10 and 4 bytes already buffered, 6 more are
      // read.
      if (r.body.size() < want) {
        std::string rest(want - r.body.size(), '\0');
        asio::read(stream, asio::buffer(rest), ec);
        if (ec) return std::nullopt;
        r.body += rest;
      }
    }
    return r;
  }

  // The raw socket comes along beside the stream because a cut has to close the connection beneath
  // TLS.
  template <typename Stream>
  void answer(Stream& stream, asio::ip::tcp::socket& raw) {
    auto request = read_request(stream);
    if (!request) return;
    FakeResponse response;
    {
      // Recorded before the handler runs, so requests() also shows those that are then stalled or
      // cut.
      std::lock_guard lock(mutex);
      requests.push_back(*request);
    }
    // Copied under the lock but called outside it, so that a slow handler does not hold up other
    // connections and a handler may call requests() or set_handler() without a deadlock.
    FakeHandler h;
    {
      std::lock_guard lock(mutex);
      h = handler;
    }
    response = h(*request);
    if (response.stall) {
      while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    if (response.cut) {
      // SO_LINGER 0: close() sends a reset instead of an orderly end.
      raw.set_option(asio::socket_base::linger(true, 0));
      asio::error_code ec;
      raw.close(ec);
      return;
    }
    // Sleeps in steps of 10 ms so that a stop is noticed soon; a delay of 25 ms therefore takes
    // three steps.
    for (auto left = response.delay; left.count() > 0 && !stopping; left -= std::chrono::milliseconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Fake\r\n";
    bool has_length = false;
    for (const auto& [n, v] : response.headers) {
      out += n + ": " + v + "\r\n";
      if (ascii_equal_ignoring_case(n, "Content-Length")) has_length = true;
    }
    // A body of 5 bytes with pieces of 3 and 4 announces 12, so the client keeps waiting for the
    // pieces after the first write.
    std::size_t length = response.body.size();
    for (const auto& piece : response.pieces) length += piece.size();
    if (!has_length && !response.no_length) out += "Content-Length: " + std::to_string(length) + "\r\n";
    out += "Connection: close\r\n\r\n" + response.body;
    asio::error_code ec;
    asio::write(stream, asio::buffer(out), ec);
    for (const auto& piece : response.pieces) {
      if (ec || stopping) break;
      for (auto left = response.piece_gap; left.count() > 0 && !stopping; left -= std::chrono::milliseconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      asio::write(stream, asio::buffer(piece), ec);
    }
    if (response.hold_open)
      while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  void serve(asio::ip::tcp::socket socket) {
    asio::error_code ec;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    if (tls) {
      // The stream only borrows the socket, which stays usable here for the checks and the
      // shutdown after the answer.
      asio::ssl::stream<asio::ip::tcp::socket&> stream(socket, *tls);
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (ec) return;
      answer(stream, socket);
      // After a cut the socket is already closed, and a TLS goodbye is neither possible nor
      // wanted.
      if (socket.is_open()) stream.shutdown(ec);
    } else {
      answer(socket, socket);
    }
    if (socket.is_open()) socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  }
};

FakeHttpServer::FakeHttpServer(FakeHandler handler, const TestCertificates* tls) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  if (tls) {
    state_->tls.emplace(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(tls->cert_file.string());
    state_->tls->use_private_key_file(tls->key_file.string(), asio::ssl::context::pem);
  }
  // Port 0 lets the system choose a free port, which is read back after the bind. Listening starts
  // before the constructor returns, so a client can connect at once.
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  // The raw pointer stays valid because the destructor joins this thread while state_ still
  // exists.
  state_->accept_thread = std::thread([s = state_.get()] {
    while (true) {
      asio::error_code ec;
      asio::ip::tcp::socket socket(s->io);
      s->acceptor.accept(socket, ec);
      if (ec || s->stopping) return;
      std::lock_guard lock(s->mutex);
      s->connections.emplace_back([s, sock = std::move(socket)]() mutable { s->serve(std::move(sock)); });
    }
  });
}

FakeHttpServer::~FakeHttpServer() {
  // Set before the acceptor is shut down, so that the loops see it. The shutdown wakes an accept
  // that is still blocking.
  state_->stopping = true;
  asio::error_code ec;
  ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
  state_->acceptor.close(ec);
  // Joined before the connection threads: once it has ended, the list can no longer grow and can
  // be walked without the lock.
  state_->accept_thread.join();
  for (auto& t : state_->connections) t.join();
}

unsigned short FakeHttpServer::port() const { return state_->port; }

std::string FakeHttpServer::url(std::string_view path) const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) +
         std::string(path);
}

std::string FakeHttpServer::connect_to(std::string_view host, unsigned short port) const {
  return std::string(host) + ":" + std::to_string(port) + ":127.0.0.1:" + std::to_string(state_->port);
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

void FakeHttpServer::set_handler(FakeHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

std::string host_of(std::string_view address) {
  auto start = address.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  auto end = address.find_first_of(":/", start);
  return std::string(address.substr(start, end - start));
}

}  // namespace zarp::net::testing
