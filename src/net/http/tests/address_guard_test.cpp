#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "zarp/net/http.h"
#include "zarp/net/net_settings.h"

namespace zarp::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;

class AddressGuardTest : public ::testing::Test {
 protected:
  AddressGuardTest() {
    NetSettings s = build_net_settings();
    s.transport.proxy = "";
    settings_.emplace(s);
  }
  std::optional<ScopedNetSettings> settings_;
};

// A resolver that answers from a table and counts its lookups.
struct CountingResolver {
  std::vector<std::string> answer;
  std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
  std::vector<std::string> operator()(std::string_view) const {
    ++*lookups;
    return answer;
  }
};

bool refuse_ten_and_loopback(std::string_view address) {
  return address.starts_with("10.") || address.starts_with("127.") || address == "::1";
}

TEST_F(AddressGuardTest, RefusedOrMissingAnswersStopTheRequestAfterOneLookup) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{200, {}, "reached", 0ms, false, false}; });
  struct Case {
    const char* what;
    std::vector<std::string> answer;
    TransportClass kind;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {"a private answer", {"10.0.0.7"}, TransportClass::address_refused, errors::kAddressNotPublic},
      {"one private answer among public ones",
       {"203.0.113.9", "10.1.1.1"},
       TransportClass::address_refused,
       errors::kAddressNotPublic},
      {"a loopback IPv6 answer", {"2001:db8::5", "::1"}, TransportClass::address_refused, errors::kAddressNotPublic},
      {"an answer that is no address",
       {"model.example.test"},
       TransportClass::address_refused,
       errors::kAddressNotPublic},
      {"no answer", {}, TransportClass::name_not_resolved, errors::kAddressNotResolved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingResolver resolver{c.answer};
    Request r;
    r.url = "http://model.example.test:" + std::to_string(server.port()) + "/v1/chat/completions";
    r.address_guard = AddressGuard{refuse_ten_and_loopback, resolver};
    auto outcome = send(r);
    ASSERT_TRUE(std::holds_alternative<TransportFailure>(outcome));
    EXPECT_EQ(std::get<TransportFailure>(outcome).kind, c.kind);
    EXPECT_EQ(std::get<TransportFailure>(outcome).text, c.text);
    EXPECT_EQ(resolver.lookups->load(), 1);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AddressGuardTest, AnIpHostIsJudgedAsWrittenWithoutALookup) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{200, {}, "reached", 0ms, false, false}; });
  CountingResolver resolver{{"203.0.113.9"}};
  Request r;
  r.url = server.url("/");  // http://127.0.0.1:<port>/
  r.address_guard = AddressGuard{refuse_ten_and_loopback, resolver};
  auto outcome = send(r);
  ASSERT_TRUE(std::holds_alternative<TransportFailure>(outcome));
  EXPECT_EQ(std::get<TransportFailure>(outcome).kind, TransportClass::address_refused);
  EXPECT_EQ(resolver.lookups->load(), 0);
  EXPECT_TRUE(server.requests().empty());

  // Allowed, the same literal address is reached.
  r.address_guard = AddressGuard{[](std::string_view) { return false; }, resolver};
  outcome = send(r);
  ASSERT_TRUE(std::holds_alternative<Reply>(outcome));
  EXPECT_EQ(std::get<Reply>(outcome).body, "reached");
  EXPECT_EQ(resolver.lookups->load(), 0);
}

// The host name exists nowhere but in the injected resolver, so reaching the
// server shows that the connection went to the checked address itself; the
// redirect comes back to the caller even with redirects allowed.
TEST_F(AddressGuardTest, ConnectsToTheCheckedAddressAndFollowsNoRedirect) {
  FakeHttpServer server([](const FakeRequest& q) {
    if (q.target == "/start") return FakeResponse{302, {{"Location", "/inside"}}, "", 0ms, false, false};
    return FakeResponse{200, {}, "followed", 0ms, false, false};
  });
  struct Case {
    const char* host;      // as written in the address
    const char* resolved;  // the name the resolver is asked for
  };
  // However the name is spelled, the pin must cover the name libcurl looks up.
  const std::vector<Case> cases = {
      {"model.example.test", "model.example.test"},
      {"Model.EXAMPLE.test", "Model.EXAMPLE.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    auto asked = std::make_shared<std::vector<std::string>>();
    auto resolve = [asked](std::string_view host) {
      asked->emplace_back(host);
      return std::vector<std::string>{"127.0.0.1"};
    };
    const size_t before = server.requests().size();
    Request r;
    r.url = std::string("http://") + c.host + ":" + std::to_string(server.port()) + "/start";
    r.max_redirects = 5;
    r.connect_timeout = 2s;
    r.address_guard = AddressGuard{[](std::string_view address) { return address != "127.0.0.1"; }, resolve};
    auto outcome = send(r);
    ASSERT_TRUE(std::holds_alternative<Reply>(outcome)) << std::get<TransportFailure>(outcome).text;
    EXPECT_EQ(std::get<Reply>(outcome).status, 302);
    EXPECT_EQ(std::get<Reply>(outcome).header("Location").value_or(""), "/inside");
    EXPECT_EQ(*asked, std::vector<std::string>{c.resolved});
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().target, "/start");
  }
}

// A connect-to mapping of the settings would send the connection somewhere
// the guard never judged; a guarded request ignores it.
TEST_F(AddressGuardTest, ConnectToSettingsDoNotBypassTheCheckedAddress) {
  FakeHttpServer mapped([](const FakeRequest&) { return FakeResponse{200, {}, "mapped", 0ms, false, false}; });
  NetSettings s = net_settings();
  s.transport.connect_to = {"model.example.test:" + std::to_string(mapped.port()) +
                            ":127.0.0.1:" + std::to_string(mapped.port())};
  ScopedNetSettings scoped(s);
  CountingResolver resolver{{"127.0.0.2"}};
  Request r;
  r.url = "http://model.example.test:" + std::to_string(mapped.port()) + "/";
  r.connect_timeout = 2s;
  r.address_guard = AddressGuard{[](std::string_view address) { return address != "127.0.0.2"; }, resolver};
  auto outcome = send(r);
  EXPECT_TRUE(mapped.requests().empty());
  if (auto* reply = std::get_if<Reply>(&outcome)) {
    EXPECT_NE(reply->body, "mapped");
  }
}

// Through a proxy it is the proxy that resolves the name, so the checked
// answers would not decide where the request goes: a guarded request takes
// neither the settings' proxy nor the environment's, and unguarded ones still
// do.
TEST_F(AddressGuardTest, NoProxyStandsBetweenAGuardedRequestAndTheCheckedAddress) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{200, {}, "checked", 0ms, false, false}; });
  FakeHttpServer proxy([](const FakeRequest&) { return FakeResponse{200, {}, "proxied", 0ms, false, false}; });
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  // Only this test's proxy settings count.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    ::unsetenv(name);
  struct Case {
    const char* name;
    std::optional<std::string> settings_proxy;
    const char* environment_proxy;
    bool guarded;
    const char* body;
  };
  const std::vector<Case> cases = {
      {"the settings' proxy", proxy_url, nullptr, true, "checked"},
      {"the environment's proxy", std::nullopt, proxy_url.c_str(), true, "checked"},
      {"an unguarded request keeps the settings' proxy", proxy_url, nullptr, false, "proxied"},
      {"an unguarded request keeps the environment's proxy", std::nullopt, proxy_url.c_str(), false, "proxied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetSettings s = net_settings();
    s.transport.proxy = c.settings_proxy;
    ScopedNetSettings scoped(s);
    if (c.environment_proxy) ::setenv("http_proxy", c.environment_proxy, 1);
    const size_t proxied_before = proxy.requests().size();
    Request r;
    r.connect_timeout = 2s;
    if (c.guarded) {
      r.url = "http://model.example.test:" + std::to_string(server.port()) + "/v1";
      r.address_guard = AddressGuard{[](std::string_view address) { return address.starts_with("10."); },
                                     CountingResolver{{"127.0.0.1"}}};
    } else {
      r.url = server.url("/v1");
    }
    auto outcome = send(r);
    ::unsetenv("http_proxy");
    ASSERT_TRUE(std::holds_alternative<Reply>(outcome)) << std::get<TransportFailure>(outcome).text;
    EXPECT_EQ(std::get<Reply>(outcome).body, c.body);
    EXPECT_EQ(proxy.requests().size(), proxied_before + (c.guarded ? 0 : 1));
  }
}

// Test builds answer a guarded lookup from the settings' table: the answers
// are judged like the resolver's, and once they pass, the connect-to entries
// carry the connection to the fake that plays the host. A guard with its own
// resolver never takes the table.
TEST_F(AddressGuardTest, TestResolverAnswersAreJudgedAndReachTheFakeThroughConnectTo) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{200, {}, "fake", 0ms, false, false}; });
  struct Case {
    const char* table;
    bool reached;
  };
  const std::vector<Case> cases = {
      {"model.example.test=203.0.113.7", true},
      {"MODEL.example.test=203.0.113.7,198.51.100.2", true},
      {"model.example.test=203.0.113.7,10.0.0.5", false},
      {"model.example.test=10.0.0.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    NetSettings s = net_settings();
    s.transport.test_resolve = {c.table};
    s.transport.connect_to = {"model.example.test:80:127.0.0.1:" + std::to_string(server.port())};
    ScopedNetSettings scoped(s);
    const size_t before = server.requests().size();
    Request r;
    r.url = "http://model.example.test/v1";
    r.connect_timeout = 2s;
    r.address_guard = AddressGuard{refuse_ten_and_loopback, {}};
    auto outcome = send(r);
    EXPECT_EQ(server.requests().size(), before + (c.reached ? 1 : 0));
    if (c.reached) {
      ASSERT_TRUE(std::holds_alternative<Reply>(outcome)) << std::get<TransportFailure>(outcome).text;
      EXPECT_EQ(std::get<Reply>(outcome).body, "fake");
    } else {
      ASSERT_TRUE(std::holds_alternative<TransportFailure>(outcome));
      EXPECT_EQ(std::get<TransportFailure>(outcome).kind, TransportClass::address_refused);
    }
  }
}

}  // namespace
}  // namespace zarp::net
