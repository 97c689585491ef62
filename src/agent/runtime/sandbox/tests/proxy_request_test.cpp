// What the network gate makes of an agent's proxy requests, of the proxy
// variables its environment had, and of the response heads on their way back.
#include "zarp/agent/sandbox/proxy_request.h"

#include <gtest/gtest.h>

namespace zarp::agent::sandbox {
namespace {

TEST(ProxyRequest, TunnelsAndPlainRequests) {
  struct Case {
    std::string name;
    std::string head;
    bool tunnel;
    NetTarget target;
    std::string origin_head;
    std::string proxy_head;
  };
  const Case cases[] = {
      {"a tunnel; the agent's proxy credentials do not go on",
       "CONNECT api.example.com:443 HTTP/1.1\r\nHost: api.example.com:443\r\nProxy-Authorization: Basic eA==\r\n\r\n",
       true,
       {"api.example.com", 443},
       "",
       "CONNECT api.example.com:443 HTTP/1.1\r\nHost: api.example.com:443\r\n\r\n"},
      {"a tunnel to an IPv6 address",
       "CONNECT [::1]:8443 HTTP/1.1\r\n\r\n",
       true,
       {"::1", 8443},
       "",
       "CONNECT [::1]:8443 HTTP/1.1\r\n\r\n"},
      {"a plain request: the path as target, one request per connection",
       "POST http://127.0.0.1:18802/v1/messages?beta=true HTTP/1.1\r\nHost: 127.0.0.1:18802\r\n"
       "Connection: keep-alive\r\nProxy-Connection: keep-alive\r\nContent-Length: 2\r\n\r\n",
       false,
       {"127.0.0.1", 18802},
       "POST /v1/messages?beta=true HTTP/1.1\r\nHost: 127.0.0.1:18802\r\nContent-Length: 2\r\nConnection: "
       "close\r\n\r\n",
       "POST http://127.0.0.1:18802/v1/messages?beta=true HTTP/1.1\r\nHost: 127.0.0.1:18802\r\nContent-Length: "
       "2\r\nConnection: close\r\n\r\n"},
      {"no path, no port, no Host header, LF line ends",
       "GET http://Example.COM HTTP/1.0\n\n",
       false,
       {"Example.COM", 80},
       "GET / HTTP/1.0\r\nHost: Example.COM\r\nConnection: close\r\n\r\n",
       "GET http://Example.COM HTTP/1.0\r\nHost: Example.COM\r\nConnection: close\r\n\r\n"},
      {"a query without a path, a fragment dropped",
       "GET http://h:81?q=1#f HTTP/1.1\r\nHost: h:81\r\n\r\n",
       false,
       {"h", 81},
       "GET /?q=1 HTTP/1.1\r\nHost: h:81\r\nConnection: close\r\n\r\n",
       "GET http://h:81?q=1#f HTTP/1.1\r\nHost: h:81\r\nConnection: close\r\n\r\n"},
      {"an upgrade keeps its connection header",
       "GET http://h/ws HTTP/1.1\r\nHost: h\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n",
       false,
       {"h", 80},
       "GET /ws HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
       "GET http://h/ws HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = proxy_request_parse(c.head);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->tunnel, c.tunnel);
    EXPECT_EQ(parsed->target, c.target);
    EXPECT_EQ(parsed->origin_head, c.origin_head);
    EXPECT_EQ(parsed->proxy_head, c.proxy_head);
  }
}

TEST(ProxyRequest, WhatIsNoProxyRequestIsRefused) {
  for (const char* head : {
           "GET /v1/messages HTTP/1.1\r\nHost: h\r\n\r\n",  // origin-form: not a proxy request
           "GET https://h/ HTTP/1.1\r\n\r\n",               // https goes through CONNECT
           "CONNECT h HTTP/1.1\r\n\r\n",                    // a tunnel needs a port
           "CONNECT h:0 HTTP/1.1\r\n\r\n",
           "CONNECT h:70000 HTTP/1.1\r\n\r\n",
           "GET http://user:pw@h/ HTTP/1.1\r\n\r\n",  // no credentials in the address
           "GET http://h/ HTTP/2\r\n\r\n",
           "GET http://h/ HTTP/1.1\r\nBad Header\r\n\r\n",
           "GET http://h/ HTTP/1.1\r\nX: a\rb\r\n\r\n",
           "GET http://h$x/ HTTP/1.1\r\n\r\n",
           "CONNECT [::zz]:443 HTTP/1.1\r\n\r\n",
           "",
       }) {
    SCOPED_TRACE(head);
    auto parsed = proxy_request_parse(head);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), errors::kBadProxyRequest);
  }
}

TEST(ProxyRequest, TheEnvironmentsProxiesBecomeTheGatesWayOut) {
  ProxyEnvironment env = {{"HTTPS_PROXY", "http://user:p%40ss@proxy.example:3128/"},
                          {"http_proxy", "proxy.example:8080"},
                          {"ALL_PROXY", "socks5://socks.example:1080"},
                          {"NO_PROXY", " localhost, .internal.example ,,10.0.0.1"},
                          {"no_proxy", ""},
                          {"KEEP", "1"}};
  UpstreamProxies proxies = upstream_proxies_take(env);
  EXPECT_EQ(env, (ProxyEnvironment{{"KEEP", "1"}}));
  ASSERT_TRUE(proxies.tunnels);
  EXPECT_EQ(proxies.tunnels->at, (NetTarget{"proxy.example", 3128}));
  EXPECT_EQ(proxies.tunnels->authorization, "Basic dXNlcjpwQHNz");  // user:p@ss
  EXPECT_EQ(proxies.tunnels->unsupported, "");
  ASSERT_TRUE(proxies.plain);
  EXPECT_EQ(proxies.plain->at, (NetTarget{"proxy.example", 8080}));
  EXPECT_EQ(proxies.no_proxy, (std::vector<std::string>{"localhost", ".internal.example", "10.0.0.1"}));

  // Only all_proxy, and one the gate cannot talk to.
  ProxyEnvironment socks = {{"all_proxy", "socks5h://127.0.0.1:9050"}};
  UpstreamProxies refused = upstream_proxies_take(socks);
  ASSERT_TRUE(refused.tunnels && refused.plain);
  EXPECT_EQ(refused.tunnels->unsupported, "proxy socks5h://127.0.0.1:9050 is not an http proxy");

  ProxyEnvironment none = {{"HTTP_PROXY", "  "}};
  UpstreamProxies direct = upstream_proxies_take(none);
  EXPECT_FALSE(direct.tunnels || direct.plain);
  EXPECT_TRUE(none.empty());
}

TEST(ProxyRequest, WhichRequestsGoThroughTheUsersProxy) {
  UpstreamProxies proxies;
  proxies.tunnels = UpstreamProxy{{"tunnels.example", 3128}, std::nullopt, ""};
  proxies.no_proxy = {"localhost", ".internal.example", "10.0.0.1", "[::1]"};
  struct Case {
    std::string head;
    bool proxied;
  };
  const Case cases[] = {
      {"CONNECT api.example.com:443 HTTP/1.1\r\n\r\n", true},
      {"CONNECT API.internal.example:443 HTTP/1.1\r\n\r\n", false},  // a name below an exception
      {"CONNECT internal.example:443 HTTP/1.1\r\n\r\n", false},      // the exception's own name
      {"CONNECT notinternal.example:443 HTTP/1.1\r\n\r\n", true},
      {"CONNECT 10.0.0.1:443 HTTP/1.1\r\n\r\n", false},
      {"CONNECT [::1]:443 HTTP/1.1\r\n\r\n", false},
      {"GET http://api.example.com/ HTTP/1.1\r\n\r\n", false},  // no proxy for plain requests
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    auto request = proxy_request_parse(c.head);
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(upstream_for(proxies, *request) != nullptr, c.proxied);
  }
  EXPECT_TRUE(no_proxy_names({"*"}, "anything"));
  EXPECT_FALSE(no_proxy_names({"0.0.1"}, "10.0.0.1"));
}

TEST(ProxyRequest, LocalServicesAreNumericHostsWithAPort) {
  EXPECT_EQ(local_services_parse(" 127.0.0.1:11434, [::1]:8080,,localhost:80, 10.0.0.2, 10.0.0.3:0,192.168.1.2:70000"),
            (std::vector<NetTarget>{{"127.0.0.1", 11434}, {"::1", 8080}}));
  EXPECT_TRUE(local_services_parse("").empty());
}

TEST(ProxyRequest, ResponseHeadsEndTheirConnection) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // as they arrive
    std::string out;
  };
  const Case cases[] = {
      {"its own connection headers replaced",
       {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nKeep-Alive: timeout=5\r\nContent-Length: 2\r\n\r\nok"},
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
      {"a head in pieces, split inside its end",
       {"HTTP/1.1 204 No", " Content\r\nX: 1\r", "\n\r", "\nbody"},
       "HTTP/1.1 204 No Content\r\nX: 1\r\nConnection: close\r\n\r\nbody"},
      {"an informational head passes and the final one is fixed",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx"},
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nConnection: close\r\n\r\nx"},
      {"a protocol switch passes unchanged",
       {"HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n\r\nframes"},
       "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n\r\nframes"},
      {"only the first head of the body counts",
       {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nConnection: x\r\n\r\n"},
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nHTTP/1.1 200 OK\r\nConnection: x\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseHeads heads;
    std::string out;
    for (const std::string& piece : c.pieces) out += heads.feed(piece);
    out += heads.finish();
    EXPECT_EQ(out, c.out);
  }
  // A head that never ends is passed on once past its bound.
  ResponseHeads endless;
  const std::string big(70 * 1024, 'h');
  EXPECT_EQ(endless.feed(big), big);
  EXPECT_EQ(endless.feed("more"), "more");
}

}  // namespace
}  // namespace zarp::agent::sandbox
