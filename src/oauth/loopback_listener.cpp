#include "zarp/oauth/loopback_listener.h"

#include <poll.h>

#include <asio.hpp>
#include <thread>

#include "zarp/base/utf8.h"

namespace zarp::oauth {
namespace {

using Clock = std::chrono::steady_clock;

bool would_block(const asio::error_code& ec) { return ec == asio::error::would_block || ec == asio::error::try_again; }

}  // namespace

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

CallbackConnection::CallbackConnection(std::unique_ptr<Socket> socket, std::string target)
    : socket_(std::move(socket)), target_(std::move(target)) {}
CallbackConnection::CallbackConnection(CallbackConnection&&) noexcept = default;
CallbackConnection::~CallbackConnection() = default;

void CallbackConnection::answer(bool ok, std::string_view html) {
  if (!socket_) return;
  std::string out = std::string("HTTP/1.1 ") + (ok ? "200 OK" : "400 Bad Request") +
                    "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                    "Referrer-Policy: no-referrer\r\nContent-Length: " +
                    std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + std::string(html);
  asio::error_code ec;
  asio::write(socket_->socket, asio::buffer(out), ec);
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
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  a->acceptor.open(endpoint.protocol(), ec);
  if (!ec) a->acceptor.bind(endpoint, ec);
  if (!ec) a->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  return LoopbackListener(std::move(a));
}

Result<uint16_t> LoopbackListener::port() const {
  asio::error_code ec;
  auto endpoint = acceptor_->acceptor.local_endpoint(ec);
  if (ec) return fail(ec.message());
  return endpoint.port();
}

void LoopbackListener::close() {
  if (!acceptor_) return;
  asio::error_code ec;
  acceptor_->acceptor.close(ec);
}

Result<CallbackConnection> LoopbackListener::accept_one(const CallbackTexts& texts, const CallbackLimits& limits) {
  asio::error_code ec;
  acceptor_->acceptor.non_blocking(true, ec);
  if (ec) return fail(texts.cannot_wait + ec.message());

  const auto waiting_since = Clock::now();
  asio::ip::tcp::socket socket(*acceptor_->io);
  while (true) {
    acceptor_->acceptor.accept(socket, ec);
    if (!ec) break;
    if (!would_block(ec)) return fail(texts.accept_failed + ec.message());
    if (Clock::now() - waiting_since > limits.wait) return fail(texts.wait_timed_out);
    std::this_thread::sleep_for(limits.poll);
  }

  socket.non_blocking(false, ec);
  if (ec) return fail(ec.message());
  const auto reading_since = Clock::now();
  std::string head;
  char chunk[1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < limits.max_head) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.read - (Clock::now() - reading_since));
    if (left.count() <= 0) return fail(texts.read_timed_out);
    pollfd p{socket.native_handle(), POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready == 0) return fail(texts.read_timed_out);
    if (ready < 0) return fail(texts.read_failed + std::error_code(errno, std::system_category()).message());
    const std::size_t room = std::min(sizeof chunk, limits.max_head - head.size());
    std::size_t n = socket.read_some(asio::buffer(chunk, room), ec);
    if (ec == asio::error::eof) break;
    if (ec) return fail(texts.read_failed + ec.message());
    head.append(chunk, n);
  }

  // The second white-space separated word of the first line; method and
  // path are not looked at.
  head = utf8_lossy(head);
  std::string line = head.substr(0, head.find_first_of("\r\n"));
  std::string target;
  std::size_t start = line.find_first_not_of(" \t");
  if (start != std::string::npos) {
    std::size_t first_end = line.find_first_of(" \t", start);
    std::size_t second = first_end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", first_end);
    if (second != std::string::npos) target = line.substr(second, line.find_first_of(" \t", second) - second);
  }
  return CallbackConnection(std::make_unique<CallbackConnection::Socket>(acceptor_->io, std::move(socket)),
                            std::move(target));
}

std::string loopback_redirect_uri(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(kLoopbackCallbackPath);
}

}  // namespace zarp::oauth
