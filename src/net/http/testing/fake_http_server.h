// A local HTTP or HTTPS server on 127.0.0.1 for the tests of the client and
// of the providers: every request goes to a handler that builds the answer,
// each connection on its own thread, one request per connection. It can
// also stall, delay or cut a connection to show time-outs and interruptions.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_certificates.h"

namespace zarp::net::testing {

struct FakeRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

struct FakeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // before the answer is written
  bool stall = false;                  // read the request, never answer
  bool cut = false;                    // read the request, then reset the connection
  bool hold_open = false;              // after the answer, keep the connection open until the server stops
  // A streamed body: after the head (its Content-Length the pieces' total
  // unless a header gives one), each piece is written on its own with
  // `piece_gap` before the next, so that a reply arrives in known frames.
  std::vector<std::string> pieces{};
  std::chrono::milliseconds piece_gap{0};
  // No Content-Length: the body ends when the connection closes.
  bool no_length = false;
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

// The host of an address ("https://host[:port]/..."): what a connect-to
// entry and a test certificate name.
std::string host_of(std::string_view address);

class FakeHttpServer {
 public:
  // Plain HTTP without certificates, HTTPS with them.
  explicit FakeHttpServer(FakeHandler handler, const TestCertificates* tls = nullptr);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  unsigned short port() const;
  std::string url(std::string_view path) const;  // http(s)://127.0.0.1:<port><path>
  // "host:port:127.0.0.1:<our port>" for TransportSettings::connect_to.
  std::string connect_to(std::string_view host, unsigned short port = 443) const;
  std::vector<FakeRequest> requests() const;
  void set_handler(FakeHandler handler);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zarp::net::testing
