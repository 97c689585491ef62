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
  explicit Browser(uint16_t port, asio::ip::address address = asio::ip::address_v4::loopback()) {
    socket.connect({address, port});
  }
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

// Polls until a connection waits; fails the test after two seconds.
CallbackConnection accepted(LoopbackListener& listener) {
  for (int i = 0; i < 200; ++i) {
    auto got = listener.try_accept();
    EXPECT_TRUE(got.ok());
    if (got.ok() && *got) return std::move(**got);
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("no connection");
}

TEST(LoopbackListener, TryAcceptNeverWaits) {
  auto listener = LoopbackListener::bind();
  ASSERT_TRUE(listener.ok());
  auto none = listener->try_accept();
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(*none);
}

TEST(RequestHead, EndsAndWords) {
  auto listener = LoopbackListener::bind();
  ASSERT_TRUE(listener.ok());
  const uint16_t port = listener->port().value();
  auto deadline = [](auto d) { return std::chrono::steady_clock::now() + d; };
  {
    Browser b(port);
    b.send("GET  /?code=c HTTP/1.1\r\nHost: x\r\n\r\nextra");
    auto head = accepted(*listener).read_head({deadline(2s), 8192, 512});
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->end, HeadEnd::blank_line);
    EXPECT_EQ(head->method(), "GET");
    EXPECT_EQ(head->target(), "/?code=c");
  }
  {
    Browser b(port);
    b.send("POST /x");  // then silence
    auto head = accepted(*listener).read_head({deadline(200ms), 8192, 512});
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->end, HeadEnd::timed_out);
    EXPECT_EQ(head->method(), "POST");
    EXPECT_EQ(head->target(), "/x");
  }
  {
    Browser b(port);
    b.send(std::string(3000, 'a'));
    auto head = accepted(*listener).read_head({deadline(2s), 1000, 512});
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->end, HeadEnd::size_limit);
    EXPECT_EQ(head->text.size(), 1000u);
    EXPECT_EQ(head->target(), "");
  }
  {
    Browser b(port);
    b.send("GET");
    b.socket.shutdown(asio::ip::tcp::socket::shutdown_send);
    auto head = accepted(*listener).read_head({deadline(2s), 8192, 512});
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->end, HeadEnd::peer_closed);
  }
  {
    // The caller's check before each read stops the read with its failure,
    // the connection left unanswered.
    Browser b(port);
    b.send("GET /");
    int reads = 0;
    auto head = accepted(*listener).read_head({deadline(2s), 8192, 1}, [&]() -> Status {
      if (++reads == 3) return fail("given up");
      return ok();
    });
    EXPECT_EQ(head.error(), "given up");
    EXPECT_EQ(b.read_all(), "");
  }
}

TEST(LoopbackPair, SharesOnePortOnBothLoopbacks) {
  auto pair = bind_loopback_pair({"v4", "v6", "none"});
  ASSERT_TRUE(pair.ok()) << pair.error();
  ASSERT_TRUE(pair->ipv6);  // the test machines have an IPv6 loopback
  EXPECT_EQ(pair->ipv6->port().value(), pair->port);
  Browser over_v6(pair->port, asio::ip::address_v6::loopback());
  over_v6.send("GET /?a=1 HTTP/1.1\r\n\r\n");
  auto head = accepted(*pair->ipv6).read_head({std::chrono::steady_clock::now() + 2s, 8192, 512});
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(head->target(), "/?a=1");
  auto nothing_on_v4 = pair->ipv4.try_accept();
  ASSERT_TRUE(nothing_on_v4.ok());
  EXPECT_FALSE(*nothing_on_v4);
}

TEST(LoopbackPair, WhatTheIpv6BindDecides) {
  using Outcome = std::variant<LoopbackListener, BindFailure>;
  int calls = 0;
  auto refuse = [&](BindRefusal refusal, int times) {
    return [&calls, refusal, times](uint16_t port) -> Outcome {
      if (++calls <= times) return BindFailure{refusal, "system"};
      return LoopbackListener::bind_ipv6(port);
    };
  };
  const LoopbackPairTexts texts{"v4 failed", "v6 failed", "no shared port"};

  // Taken on ::1: a new port, up to the number of attempts.
  auto third = bind_loopback_pair(texts, 8, refuse(BindRefusal::in_use, 2));
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(third->ipv6);
  calls = 0;
  EXPECT_EQ(bind_loopback_pair(texts, 8, refuse(BindRefusal::in_use, 8)).error(), "no shared port");
  EXPECT_EQ(calls, 8);

  // No IPv6 loopback: IPv4 alone, and it works.
  calls = 0;
  auto alone = bind_loopback_pair(texts, 8, refuse(BindRefusal::unavailable, 1));
  ASSERT_TRUE(alone.ok());
  EXPECT_FALSE(alone->ipv6);
  EXPECT_EQ(alone->ipv4.port().value(), alone->port);
  Browser b(alone->port);
  EXPECT_NO_THROW(accepted(alone->ipv4));

  calls = 0;
  EXPECT_EQ(bind_loopback_pair(texts, 8, refuse(BindRefusal::other, 1)).error(), "v6 failed");
}

TEST(LoopbackListener, Ipv6BindOfATakenPortSaysSo) {
  auto first = LoopbackListener::bind_ipv6(0);
  ASSERT_TRUE(std::holds_alternative<LoopbackListener>(first));
  const uint16_t port = std::get<LoopbackListener>(first).port().value();
  auto second = LoopbackListener::bind_ipv6(port);
  ASSERT_TRUE(std::holds_alternative<BindFailure>(second));
  EXPECT_EQ(std::get<BindFailure>(second).refusal, BindRefusal::in_use);
}

}  // namespace
}  // namespace zarp::oauth
