// The one-shot listener of a loopback sign-in: bound to 127.0.0.1 on a port
// the system picks, it waits (polling) for the browser's redirect, reads one
// request head within a time and size budget, answers it with a page and
// accepts nothing more. Each sign-in supplies its own failure texts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

class LoopbackListener;

// One accepted browser connection and the target of its request line.
class CallbackConnection {
 public:
  ~CallbackConnection();
  CallbackConnection(CallbackConnection&&) noexcept;
  const std::string& target() const { return target_; }
  // Writes a complete HTML answer (200 OK or 400 Bad Request, no-store, no
  // referrer) and closes the connection; a failed write is ignored.
  void answer(bool ok, std::string_view html);

 private:
  friend class LoopbackListener;
  struct Socket;
  CallbackConnection(std::unique_ptr<Socket> socket, std::string target);
  std::unique_ptr<Socket> socket_;
  std::string target_;
};

class LoopbackListener {
 public:
  // "127.0.0.1:0"; the system's text on failure.
  static Result<LoopbackListener> bind();
  ~LoopbackListener();
  LoopbackListener(LoopbackListener&&) noexcept;
  LoopbackListener& operator=(LoopbackListener&&) noexcept;

  Result<uint16_t> port() const;
  // Waits for one connection and reads its request head (see CallbackLimits).
  Result<CallbackConnection> accept_one(const CallbackTexts& texts, const CallbackLimits& limits);
  void close();

 private:
  struct Acceptor;
  explicit LoopbackListener(std::unique_ptr<Acceptor> acceptor);
  std::unique_ptr<Acceptor> acceptor_;
};

inline constexpr std::string_view kLoopbackCallbackPath = "/callback";

// The redirect address of a listener on `port`: "http://127.0.0.1:<port>/callback".
std::string loopback_redirect_uri(uint16_t port);

}  // namespace zarp::oauth
