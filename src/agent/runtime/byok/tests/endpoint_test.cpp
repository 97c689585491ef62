/*
 * Checks which model service addresses are accepted, which request URL they turn into and which IP
 * addresses count as public. The first three tests feed tables and single values to functions that
 * need no network. The last one sends real requests through the HTTP client with
 * byok_address_guard and a made-up resolver, while a local server records whether anything got
 * through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "zarp/agent/byok/endpoint.h"
#include "zarp/net/net_settings.h"

namespace zarp::agent::byok {
namespace {

// A row fills either url or error and leaves the other empty; the loop picks its checks by whether
// url is empty.
struct AddressCase {
  const char* provider;
  const char* address;
  const char* url;    // the request URL, or empty when refused
  const char* error;  // the refusal
};

// For "openai", a bare host gets "/v1/chat/completions", a path such as "/compat" or one ending in
// "/v1" gets only "/chat/completions", and a path that already ends in "/chat/completions" stays
// as it is. For "anthropic", "/v1" and "/v1/messages" are removed before "/v1/messages" is added,
// so the three spellings meet in one URL.
TEST(ByokEndpoint, AddressesGiveTheirUrlOrTheirRefusal) {
  // Port 443 is left out of the URL as the default, while other ports are kept, even 0. A leading
  // "+" is accepted and dropped ("+8443" becomes 8443), but "+" alone is no port, and 65536 is one
  // more than 16 bits hold. Host names are compared without regard to case or a final dot, and
  // "localhost" is refused as the whole name or the last label, not as the first label of
  // "localhost.example".
  const std::vector<AddressCase> cases = {
      // Scheme.
      {"openai", "http://api.example.com", "", errors::kHttpsOnly},
      {"openai", "ftp://api.example.com", "", errors::kHttpsOnly},
      {"openai", "HTTPS://api.example.com", "https://api.example.com/v1/chat/completions", ""},
      // Unusable addresses.
      {"openai", "https://user:pw@api.example.com", "", errors::kUnusableAddress},
      {"openai", "https://api.example.com\\@evil.example", "", errors::kUnusableAddress},
      {"openai", "https:///v1", "", errors::kUnusableAddress},
      {"openai", "https://", "", errors::kHttpsOnly},  // trailing "/" removed first: "https:"
      // OpenAI-compatible paths.
      {"openai", "  https://api.example.com/  ", "https://api.example.com/v1/chat/completions", ""},
      {"openai", "https://api.example.com/v1", "https://api.example.com/v1/chat/completions", ""},
      {"openai", "https://api.example.com/proxy/v1/chat/completions/",
       "https://api.example.com/proxy/v1/chat/completions", ""},
      {"openai", "https://api.example.com/compat", "https://api.example.com/compat/chat/completions", ""},
      // Anthropic: with or without the version and messages path, the same URL.
      {"anthropic", "https://api.anthropic.com", "https://api.anthropic.com/v1/messages", ""},
      {"anthropic", "https://api.anthropic.com/v1", "https://api.anthropic.com/v1/messages", ""},
      {"anthropic", "https://api.anthropic.com/v1/messages/", "https://api.anthropic.com/v1/messages", ""},
      {"anthropic", "https://gw.example.com/claude/v1/messages", "https://gw.example.com/claude/v1/messages", ""},
      {"chatgpt", "https://api.example.com", "", errors::kChatGptBySignIn},
      // Ports.
      {"openai", "https://[2001:db8::1]:8443/v1", "https://[2001:db8::1]:8443/v1/chat/completions", ""},
      {"openai", "https://[2001:db8::1]:+8443", "https://[2001:db8::1]:8443/v1/chat/completions", ""},
      {"openai", "https://[2001:db8::1/v1", "", errors::kIpv6Incomplete},
      {"openai", "https://[2001:db8::1]x", "", errors::kBadPort},
      {"openai", "https://[2001:db8::1]:", "", errors::kBadPort},
      {"openai", "https://[2001:db8::1]:+", "", errors::kBadPort},
      {"openai", "https://api.example.com:443", "https://api.example.com/v1/chat/completions", ""},
      {"openai", "https://api.example.com:0", "https://api.example.com:0/v1/chat/completions", ""},
      {"openai", "https://api.example.com:65535", "https://api.example.com:65535/v1/chat/completions", ""},
      {"openai", "https://api.example.com:65536", "", errors::kBadPort},
      {"openai", "https://api.example.com:99999999999999999999", "", errors::kBadPort},
      {"openai", "https://api.example.com:", "", errors::kBadPort},
      // Names.
      {"openai", "https://LOCALHOST.", "", errors::kNotPublic},
      {"openai", "https://printer.local", "", errors::kNotPublic},
      {"openai", "https://dev.localhost:8080", "", errors::kNotPublic},
      {"openai", "https://metadata", "", errors::kNotPublic},
      {"openai", "https://Metadata.Google.Internal./v1", "", errors::kNotPublic},
      {"openai", "https://localhost.example", "https://localhost.example/v1/chat/completions", ""},
      // IP hosts.
      {"openai", "https://10.1.2.3", "", errors::kNotPublic},
      {"openai", "https://169.254.169.254/latest", "", errors::kNotPublic},
      {"openai", "https://[::1]:8443", "", errors::kNotPublic},
      {"openai", "https://[::ffff:10.0.0.1]", "", errors::kNotPublic},
      {"openai", "https://[64:ff9b::a9fe:a9fe]", "", errors::kNotPublic},
      {"openai", "https://203.0.113.10:8443", "https://203.0.113.10:8443/v1/chat/completions", ""},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + " " + c.address);
    auto target = byok_endpoint_resolve(c.provider, c.address);
    // An empty url string starts with its terminating zero, so this is the test for "accepted".
    if (*c.url) {
      ASSERT_TRUE(target.ok()) << target.error();
      EXPECT_EQ(target->url, c.url);
    } else {
      // The streamed target->url is evaluated only when the assertion fails, which is exactly when
      // there is a value to read.
      ASSERT_FALSE(target.ok()) << target->url;
      EXPECT_EQ(target.error(), c.error);
    }
  }
}

TEST(ByokEndpoint, HostAndPortAreTakenAsWritten) {
  // The brackets stay in the URL, where they separate the address from the port, but not in the
  // host. The upper-case "DB8" is kept in both.
  auto bracketed = byok_endpoint_resolve("openai", "https://[2001:DB8::1]:8443");
  ASSERT_TRUE(bracketed.ok());
  EXPECT_EQ(bracketed.value(),
            (ByokEndpointTarget{"https://[2001:DB8::1]:8443/v1/chat/completions", "2001:DB8::1", 8443}));
  auto named = byok_endpoint_resolve("anthropic", "https://Api.Example.com/v1");
  ASSERT_TRUE(named.ok());
  // The port is 443 although the URL does not show it.
  EXPECT_EQ(named.value(), (ByokEndpointTarget{"https://Api.Example.com/v1/messages", "Api.Example.com", 443}));
  // Not digits after the last ":": the whole authority is the host.
  auto split = byok_host_port_split("host:8a");
  ASSERT_TRUE(split.ok());
  EXPECT_EQ(split->first, "host:8a");
  EXPECT_EQ(split->second, 443);
  // With nothing before the ":", the text is not split, so no empty host can come out.
  auto leading_colon = byok_host_port_split(":8080");
  ASSERT_TRUE(leading_colon.ok());
  EXPECT_EQ(leading_colon->first, ":8080");
}

TEST(ByokEndpoint, AddressesAreJudgedPublicOrNot) {
  struct Case {
    const char* address;
    bool non_public;
  };
  const std::vector<Case> cases = {
      // IPv4 private, loopback, link-local, shared (CGNAT), reserved, multicast.
      {"0.0.0.0", true},
      {"0.1.2.3", true},
      {"10.1.2.3", true},
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"100.64.0.1", true},
      {"100.100.0.1", true},
      {"100.127.255.255", true},
      {"100.128.0.1", false},
      {"100.63.255.255", false},
      {"169.254.169.254", true},
      {"172.16.0.1", true},
      {"172.31.0.1", true},
      {"172.32.0.1", false},
      {"172.15.255.255", false},
      {"192.0.2.1", true},
      {"192.1.0.1", false},
      {"192.168.1.1", true},
      {"239.1.1.1", true},
      {"224.0.0.1", true},
      {"255.255.255.255", true},
      {"223.255.255.255", false},
      {"8.8.8.8", false},
      // IPv6.
      {"::", true},
      {"::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", true},  // site-local, deprecated but still routed inside sites
      {"feff::1", true},
      {"fd00::1", true},
      {"fc00::1", true},
      {"ff02::1", true},
      {"2001:db8::1", false},
      {"2606:4700::1111", false},
      // IPv6 forms that carry an IPv4 address reach that address.
      {"::ffff:10.0.0.1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"::ffff:192.0.2.1", true},
      {"::10.0.0.1", true},
      {"::127.0.0.1", true},
      {"::8.8.8.8", false},
      {"64:ff9b::a9fe:a9fe", true},  // NAT64 of 169.254.169.254
      {"64:ff9b::10.0.0.1", true},
      {"64:ff9b::8.8.8.8", false},
      {"64:ff9b:1::10.0.0.1", false},  // not the well-known prefix
      {"2002:0a00:0001::1", true},     // 6to4 of 10.0.0.1
      {"2002:7f00:1::", true},         // 6to4 of 127.0.0.1
      {"2002:0808:0808::1", false},    // 6to4 of 8.8.8.8
      // Not an address at all: never treated as public.
      {"example.com", true},
      {"", true},
      {"1.2.3", true},
  };
  // EXPECT instead of ASSERT lets one run report every misjudged address.
  for (const Case& c : cases) EXPECT_EQ(byok_ip_is_non_public(c.address), c.non_public) << c.address;
}

// The guard of a model request: a name whose resolver answers a private
// address is refused after one lookup, before any connection.
TEST(ByokEndpoint, TheRequestGuardRefusesAPrivateAnswerAfterOneLookup) {
  net::NetSettings settings = net::build_net_settings();
  // The proxy is emptied so that the result depends on the guard and not on the proxy settings of
  // the machine. The changed settings hold as long as scoped lives, to the end of the test.
  settings.transport.proxy = "";
  net::ScopedNetSettings scoped(settings);
  // Answers 200 to everything, so a request that slipped past the guard would come back as a
  // response and not as a transport failure.
  net::testing::FakeHttpServer server([](const net::testing::FakeRequest&) {
    return net::testing::FakeResponse{200, {}, "reached", {}, false, false};
  });
  struct Case {
    std::vector<std::string> answer;
    std::string_view text;
  };
  // One address that is not public refuses the host even when a public one stands before it.
  // 64:ff9b::7f00:1 carries 127.0.0.1. An empty answer has its own text, so a name that does not
  // resolve is not reported as a local address.
  const std::vector<Case> cases = {
      {{"127.0.0.1"}, net::errors::kAddressNotPublic},
      {{"93.184.216.34", "169.254.169.254"}, net::errors::kAddressNotPublic},
      {{"::ffff:192.168.0.10"}, net::errors::kAddressNotPublic},
      {{"64:ff9b::7f00:1"}, net::errors::kAddressNotPublic},
      {{}, net::errors::kAddressNotResolved},
  };
  for (const Case& c : cases) {
    // Shared because std::function copies the lambda, and all copies must raise the same counter.
    // Atomic because the client may call the guard from another thread.
    auto lookups = std::make_shared<std::atomic<int>>(0);
    net::Request request;
    request.method = "POST";
    // Plain http goes straight to the client here; the https rule belongs to
    // byok_endpoint_resolve, which this test does not call.
    request.url = "http://models.example.test:" + std::to_string(server.port()) + "/v1/chat/completions";
    request.body = "{}";
    request.address_guard = byok_address_guard([lookups, answer = c.answer](std::string_view host) {
      // The guard passes on the bare host name, without the port from the URL.
      EXPECT_EQ(host, "models.example.test");
      ++*lookups;
      return answer;
    });
    auto outcome = net::send(request);
    // Has to stop the test on failure, since std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<net::TransportFailure>(outcome));
    EXPECT_EQ(std::get<net::TransportFailure>(outcome).text, c.text);
    // Exactly one lookup also means that the refusal is not retried.
    EXPECT_EQ(lookups->load(), 1);
  }
  // Checked once after all cases, as the server collects the requests of the whole test.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace zarp::agent::byok
