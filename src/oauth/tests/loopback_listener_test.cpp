#include <gtest/gtest.h>

#include <asio.hpp>
#include <thread>

#include "zarp/oauth/loopback_listener.h"

namespace zarp::oauth {
namespace {

using namespace std::chrono_literals;

const CallbackTexts kTexts{"cannot wait: ", "wait timed out", "accept failed: ", "read timed out", "read failed: "};

struct Browser {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  explicit Browser(uint16_t port) { socket.connect({asio::ip::address_v4::loopback(), port}); }
  void send(const std::string& text) { asio::write(socket, asio::buffer(text)); }
  std::string read_all() {
    std::string out;
    asio::error_code ec;
    char buf[4096];
    while (true) {
      std::size_t n = socket.read_some(asio::buffer(buf), ec);
      if (ec) break;
      out.append(buf, n);
    }
    return out;
  }
};

TEST(LoopbackListener, ReadsTheTargetAndAnswersOnce) {
  auto listener = LoopbackListener::bind();
  ASSERT_TRUE(listener.ok()) << listener.error();
  uint16_t port = listener->port().value();
  EXPECT_EQ(loopback_redirect_uri(port), "http://127.0.0.1:" + std::to_string(port) + "/callback");

  std::string answer;
  std::thread browser([&] {
    std::this_thread::sleep_for(200ms);  // the listener polls meanwhile
    Browser b(port);
    b.send("GET /callback?code=c&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    answer = b.read_all();
  });
  auto connection = listener->accept_one(kTexts, CallbackLimits{});
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->target(), "/callback?code=c&state=s");
  connection->answer(false, "<p>x</p>");
  browser.join();
  EXPECT_EQ(answer,
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
            "Referrer-Policy: no-referrer\r\nContent-Length: 8\r\nConnection: close\r\n\r\n<p>x</p>");
}

TEST(LoopbackListener, LimitsOfWaitingAndReading) {
  auto listener = LoopbackListener::bind();
  ASSERT_TRUE(listener.ok());
  CallbackLimits quick{300ms, 20ms, 300ms, 8192};
  EXPECT_EQ(listener->accept_one(kTexts, quick).error(), "wait timed out");

  // A browser that connects and says nothing.
  Browser silent(listener->port().value());
  EXPECT_EQ(listener->accept_one(kTexts, quick).error(), "read timed out");
}

TEST(LoopbackListener, HeadWithoutEndStopsAtTheSizeLimitOrTheClose) {
  auto listener = LoopbackListener::bind();
  ASSERT_TRUE(listener.ok());
  uint16_t port = listener->port().value();
  {
    Browser b(port);
    b.send("GET /big?" + std::string(9000, 'a'));
    auto c = listener->accept_one(kTexts, CallbackLimits{});
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_TRUE(c->target().starts_with("/big?aaa"));
    EXPECT_LT(c->target().size(), 8192u);
  }
  {
    Browser b(port);
    b.send("GET /short");
    b.socket.shutdown(asio::ip::tcp::socket::shutdown_send);
    auto c = listener->accept_one(kTexts, CallbackLimits{});
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(c->target(), "/short");
  }
}

}  // namespace
}  // namespace zarp::oauth
