// The listeners of a loopback sign-in: bound to the loopback address on a
// port the system picks, they wait (polling) for the browser's redirect,
// read one request head within a time and size budget and answer it with a
// page. Each sign-in supplies its own policy and failure texts: the
// one-shot accept_one below, or its own verdicts through serve_callbacks (a
// sign-in that listens on 127.0.0.1 and ::1 with one port, see
// bind_loopback_pair).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::oauth {

struct CallbackTexts {
  std::string cannot_wait;     // + system text: the listener cannot poll
  std::string wait_timed_out;  // nobody came within the waiting time
  std::string accept_failed;   // + system text
  std::string read_timed_out;  // the browser sent no full head in time
  std::string read_failed;     // + system text
};

struct CallbackLimits {
  std::chrono::milliseconds wait{std::chrono::seconds(180)};
  std::chrono::milliseconds poll{80};
  std::chrono::milliseconds read{std::chrono::seconds(5)};
  std::size_t max_head = 8192;
};

// How reading a request head ended.
enum class HeadEnd { blank_line, size_limit, peer_closed, timed_out, read_failed };

struct RequestHead {
  std::string text;  // the bytes read, as lossy UTF-8
  HeadEnd end = HeadEnd::blank_line;
  std::string failure;  // the system's text when end is read_failed

  bool complete() const { return end == HeadEnd::blank_line; }
  // The first and second white-space separated words of the first line
  // (empty when missing).
  std::string method() const;
  std::string target() const;
};

struct HeadLimits {
  std::chrono::steady_clock::time_point deadline;
  std::size_t max_head = 8192;
  std::size_t piece = 1024;  // bytes asked for by one read
};

class LoopbackListener;

// One accepted browser connection.
class CallbackConnection {
 public:
  ~CallbackConnection();
  CallbackConnection(CallbackConnection&&) noexcept;

  // Reads until the head's blank line (CR LF CR LF), `max_head` bytes, the
  // peer's close, a read failure or the deadline; each of these ends the
  // read with what arrived. `before_read` (may be empty) runs before every
  // read: its failure is the result, and the connection stays unanswered.
  Result<RequestHead> read_head(const HeadLimits& limits, const std::function<Status()>& before_read = {});

  // Appends to `bytes` what has arrived, without waiting: the head's end
  // once it came (blank line, `max_head` bytes, the peer's close, a read
  // failure with the system's text in `failure`), else nothing.
  std::optional<HeadEnd> read_arrived(std::string& bytes, std::size_t max_head, std::size_t piece,
                                      std::string& failure);

  // The request target that accept_one read.
  const std::string& target() const { return target_; }
  // Writes a complete HTML answer (200 OK or 400 Bad Request, no-store, no
  // referrer) and closes the connection; a failed write is ignored. A
  // `write_limit` above zero ends a write that a browser which reads nothing
  // keeps waiting longer than that (ignored like any failed write).
  void answer(bool ok, std::string_view html, std::chrono::milliseconds write_limit = std::chrono::milliseconds(0));
  // Closes without an answer.
  void close();

 private:
  friend class LoopbackListener;
  struct Socket;
  explicit CallbackConnection(std::unique_ptr<Socket> socket);
  std::unique_ptr<Socket> socket_;
  std::string target_;
};

// Why a bind failed: the address is taken, the system has no such address
// (or family), or anything else.
enum class BindRefusal { in_use, unavailable, other };
struct BindFailure {
  BindRefusal refusal = BindRefusal::other;
  std::string text;  // the system's
};

class LoopbackListener {
 public:
  // "127.0.0.1:0"; the system's text on failure.
  static Result<LoopbackListener> bind();
  // "[::1]:<port>" (IPv6 only, no mapped IPv4).
  static std::variant<LoopbackListener, BindFailure> bind_ipv6(uint16_t port);

  ~LoopbackListener();
  LoopbackListener(LoopbackListener&&) noexcept;
  LoopbackListener& operator=(LoopbackListener&&) noexcept;

  Result<uint16_t> port() const;
  // A waiting connection, or nothing without waiting; the system's text when
  // accepting fails.
  Result<std::optional<CallbackConnection>> try_accept();
  // Waits for one connection and reads its request head (see CallbackLimits).
  Result<CallbackConnection> accept_one(const CallbackTexts& texts, const CallbackLimits& limits);
  void close();

 private:
  struct Acceptor;
  explicit LoopbackListener(std::unique_ptr<Acceptor> acceptor);
  std::unique_ptr<Acceptor> acceptor_;
};

// A sign-in's verdict on one request head: it answers the connection, then
// gives nothing to keep waiting, or the end of the wait (the code, or the
// failure that ends the sign-in).
using CallbackJudge = std::function<std::optional<Result<std::string>>(CallbackConnection&, const RequestHead&)>;

struct ServeLimits {
  std::chrono::steady_clock::time_point deadline;           // of the whole wait
  std::chrono::milliseconds read{std::chrono::seconds(5)};  // each connection's time for its head
  std::size_t max_head = 8192;
  std::size_t piece = 1024;
  std::chrono::milliseconds poll{50};  // pause of a round in which nothing arrived
  std::size_t max_open = 16;           // heads read at once; a further connection closes the oldest
};

// Serves the listeners of one sign-in until `judge` ends the wait: every
// connection is read as its bytes arrive, each within its own time, so a
// connection that sends nothing (or too slowly) delays no other, and each
// head, complete or not, goes to `judge`. `before_round` (may be empty) runs
// every round; its failure ends the wait. The result: the code, the judge's
// or `before_round`'s failure, `accept_failed` when accepting fails, or
// nothing once the deadline passed.
Result<std::optional<std::string>> serve_callbacks(const std::vector<LoopbackListener*>& listeners,
                                                   const ServeLimits& limits, const std::string& accept_failed,
                                                   const std::function<Status()>& before_round,
                                                   const CallbackJudge& judge);

inline constexpr std::string_view kLoopbackCallbackPath = "/callback";

// The redirect address of a listener on `port`: "http://127.0.0.1:<port>/callback".
std::string loopback_redirect_uri(uint16_t port);

// One port on both loopback addresses, for a redirect to "localhost" that a
// browser may send to either. The IPv6 listener is missing when the system
// has no IPv6 loopback.
struct LoopbackPair {
  LoopbackListener ipv4;
  std::optional<LoopbackListener> ipv6;
  uint16_t port = 0;
};

struct LoopbackPairTexts {
  std::string ipv4_failed;     // 127.0.0.1 cannot be bound
  std::string ipv6_failed;     // ::1 failed for another reason than in_use or unavailable
  std::string no_shared_port;  // every attempt found the port taken on ::1
};

using Ipv6Binder = std::function<std::variant<LoopbackListener, BindFailure>(uint16_t port)>;

// Binds 127.0.0.1 on a free port, then ::1 on the same port; a port taken on
// ::1 starts the next of `attempts` attempts with a new port. A failure to
// read the port gives the system's text.
Result<LoopbackPair> bind_loopback_pair(const LoopbackPairTexts& texts, int attempts = 8,
                                        const Ipv6Binder& bind_ipv6 = &LoopbackListener::bind_ipv6);

}  // namespace zarp::oauth
