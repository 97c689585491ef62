/*
 * Checks how redirects are followed: which hop still carries the caller's credentials, how many
 * hops are allowed, and how the method and body change. The first tests run send against fakes
 * that redirect to themselves or to each other, and read the result off the requests each fake
 * recorded. A policy test maps several service names onto an HTTPS and a plain HTTP fake. The last
 * tests call the hop, origin, address and failure-class functions directly, without a network.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fake_http_server.h"
#include "redirects.h"
#include "transport_failure.h"
#include "zarp/net/http.h"
#include "zarp/net/net_settings.h"

namespace zarp::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;

// A path as the location stays on the answering fake; a full address leads to another one.
FakeResponse redirect_to(int status, std::string location) {
  return FakeResponse{status, {{"Location", std::move(location)}}, "", 0ms, false, false};
}

class RedirectTest : public ::testing::Test {
 protected:
  RedirectTest() {
    NetSettings s = build_net_settings();
    s.transport.proxy = "";
    settings_.emplace(s);
  }
  // Optional because the settings have to be built and edited in the constructor before the scope
  // can start.
  std::optional<ScopedNetSettings> settings_;
};

TEST_F(RedirectTest, CredentialsStayOnTheOriginAndNeverReachAnotherHost) {
  // Declared before the fake whose handler refers to it: locals are destroyed in reverse order, so
  // the handler goes first.
  FakeHttpServer other([](const FakeRequest&) { return FakeResponse{200, {}, "elsewhere", 0ms, false, false}; });
  FakeHttpServer first([&other](const FakeRequest& q) {
    if (q.target == "/start") return redirect_to(302, "/same");
    if (q.target == "/same") return redirect_to(307, other.url("/landing"));
    return FakeResponse{404, {}, "", 0ms, false, false};
  });
  Request r;
  r.url = first.url("/start");
  r.max_redirects = 5;
  r.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "c=1"}, {"Accept", "application/json"}};
  auto outcome = send(r);
  ASSERT_TRUE(std::holds_alternative<Reply>(outcome));
  EXPECT_EQ(std::get<Reply>(outcome).body, "elsewhere");
  // The reply carries the address that finally answered, not the one requested.
  EXPECT_EQ(std::get<Reply>(outcome).url, other.url("/landing"));

  auto hops = first.requests();
  ASSERT_EQ(hops.size(), 2u);
  // Entry 1 is the request for /same, the hop that stayed on the first fake.
  EXPECT_EQ(hops[1].header("Authorization").value_or(""), "Bearer secret");  // same origin
  auto landed = other.requests();
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_FALSE(landed[0].header("Authorization"));
  EXPECT_FALSE(landed[0].header("Cookie"));
  // Only the credential headers are taken off; other headers follow the redirect.
  EXPECT_EQ(landed[0].header("Accept").value_or(""), "application/json");
}

TEST_F(RedirectTest, BasicCredentialsAreDroppedOnAnotherHostToo) {
  FakeHttpServer other([](const FakeRequest&) { return FakeResponse{}; });
  FakeHttpServer first([&other](const FakeRequest&) { return redirect_to(301, other.url("/x")); });
  Request r;
  r.url = first.url("/");
  // One redirect is exactly what this exchange needs.
  r.max_redirects = 1;
  r.headers = {{"Authorization", basic_authorization("me@example.com", "pw")}};
  (void)send(r);
  // The Base64 text covers the user name, a colon and the password, 17 bytes together; the two
  // bytes beyond the last full group of three give the single "=" at the end.
  EXPECT_EQ(first.requests().at(0).header("Authorization").value_or(""), "Basic bWVAZXhhbXBsZS5jb206cHc=");
  EXPECT_FALSE(other.requests().at(0).header("Authorization"));
}

TEST_F(RedirectTest, RedirectLimitAndManualFollowing) {
  // The fake redirects whatever it is asked for, so only the client's limit can end the exchange.
  FakeHttpServer loop([](const FakeRequest&) { return redirect_to(302, "/again"); });
  Request r;
  r.url = loop.url("/");
  r.max_redirects = 5;
  auto outcome = send(r);
  ASSERT_TRUE(std::holds_alternative<TransportFailure>(outcome));
  // Once the limit is used up, a further redirect becomes a transport failure; the last 302 is not
  // handed back as a reply.
  EXPECT_EQ(std::get<TransportFailure>(outcome).text, errors::kTooManyRedirects);
  EXPECT_EQ(std::get<TransportFailure>(outcome).kind, TransportClass::other);
  EXPECT_EQ(loop.requests().size(), 6u);  // the first request and five redirects

  r.max_redirects = 0;  // the caller follows redirects itself
  auto manual = send(r);
  ASSERT_TRUE(std::holds_alternative<Reply>(manual));
  // Zero turns following off instead of making the first redirect one too many, so the 302 arrives
  // as a normal reply with its Location.
  EXPECT_EQ(std::get<Reply>(manual).status, 302);
  EXPECT_EQ(std::get<Reply>(manual).header("location").value_or(""), "/again");
}

TEST_F(RedirectTest, SeeOtherTurnsAPostIntoAGetWithoutBody) {
  FakeHttpServer server([](const FakeRequest& q) {
    if (q.target == "/form") return redirect_to(303, "/done");
    return FakeResponse{};
  });
  Request r;
  r.url = server.url("/form");
  r.max_redirects = 5;
  (void)send_form(r, {{"a", "1"}});
  auto hops = server.requests();
  ASSERT_EQ(hops.size(), 2u);
  EXPECT_EQ(hops[1].method, "GET");
  EXPECT_TRUE(hops[1].body.empty());
  // Content-Type described the form body, so it has to go together with it.
  EXPECT_FALSE(hops[1].header("Content-Type"));
}

// A service that answers on several hosts of its own domain: one HTTPS fake
// stands for two of its hosts and for a stranger (connect-to sends every name
// to 127.0.0.1), a plain-HTTP fake for an http address of the service.
TEST(RedirectPolicyTest, CredentialsFollowOnlyToHttpsTargetsThePolicyNames) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zarp-net-redirect-" + std::to_string(::getpid()));
  // The certificate names all three hosts, so each HTTPS hop passes its TLS check and the cases
  // differ in the credentials alone.
  const testing::TestCertificates certs =
      testing::make_test_certificates(folder, {"cal.service.test", "p7-cal.service.test", "other.test"});
  // These handlers only fill the constructor's argument; each case installs its own before
  // sending.
  FakeHttpServer https([](const FakeRequest&) { return FakeResponse{}; }, &certs);
  FakeHttpServer http([](const FakeRequest&) { return FakeResponse{}; });
  NetSettings s = build_net_settings();
  s.transport.proxy = "";
  s.transport.ca_file = certs.ca_file.string();
  // The partition host is mapped twice: its https addresses lead to the TLS fake, and its port 80
  // to the plain one, which receives the http case.
  s.transport.connect_to = {https.connect_to("cal.service.test"), https.connect_to("p7-cal.service.test"),
                            https.connect_to("other.test"), http.connect_to("p7-cal.service.test", 80)};
  ScopedNetSettings scoped(s);

  // Names the service's partition host whatever the scheme: refusing http is the client's part.
  const RedirectPolicy same_service{
      [](std::string_view target) { return target.find("://p7-cal.service.test") != std::string_view::npos; }};
  struct Case {
    std::string target;
    bool with_policy;
    // Whether Authorization and Cookie must both arrive at the landing address; Accept is expected
    // there in every case.
    bool credentials;
  } cases[] = {
      {"https://p7-cal.service.test/landing", true, true},
      {"https://p7-cal.service.test/landing", false, false},  // no policy: the origin only
      {"https://other.test/landing", true, false},
      {"http://p7-cal.service.test/landing", true, false},
  };
  for (const Case& c : cases) {
    // Refers to the array element itself, which outlives the send below.
    https.set_handler([&c](const FakeRequest& q) {
      if (q.target == "/start") return redirect_to(307, c.target);
      return FakeResponse{200, {}, "landed", 0ms, false, false};
    });
    http.set_handler([](const FakeRequest&) { return FakeResponse{200, {}, "landed", 0ms, false, false}; });
    Request r;
    r.url = "https://cal.service.test/start";
    r.max_redirects = 3;
    r.headers = {{"Authorization", "Basic c2VjcmV0"}, {"Cookie", "c=1"}, {"Accept", "text/xml"}};
    if (c.with_policy) r.redirect = same_service;
    auto outcome = send(r);
    ASSERT_TRUE(std::holds_alternative<Reply>(outcome)) << c.target;
    EXPECT_EQ(std::get<Reply>(outcome).body, "landed") << c.target;

    // The fakes keep their requests across cases, so the last entry belongs to this case; the
    // target check below makes sure it is the landing and not the start.
    auto hops = c.target.starts_with("http:") ? http.requests() : https.requests();
    ASSERT_FALSE(hops.empty());
    const FakeRequest& landed = hops.back();
    ASSERT_EQ(landed.target, "/landing");
    EXPECT_EQ(landed.header("Authorization").has_value(), c.credentials) << c.target;
    EXPECT_EQ(landed.header("Cookie").has_value(), c.credentials) << c.target;
    EXPECT_EQ(landed.header("Accept").value_or(""), "text/xml");
  }
  std::filesystem::remove_all(folder);
}

TEST(RedirectRules, CredentialsDroppedOnceStayDropped) {
  Request r;
  r.url = "https://cal.service.test/start";
  r.headers = {{"Authorization", "Basic c2VjcmV0"}};
  // Agrees to every target, so the loss on the first hop can only come from its http scheme.
  r.redirect.credentials_to = [](std::string_view) { return true; };
  Request away = follow_redirect(r, 302, "http://cal.service.test/plain", r.url);
  EXPECT_TRUE(away.headers.empty());
  // Continues from the stripped request, as a chain of hops does: the target is https again and
  // the policy agrees, but no header is left to send.
  Request back = follow_redirect(away, 302, "https://cal.service.test/again", r.url);
  EXPECT_TRUE(back.headers.empty());
  EXPECT_EQ(back.url, "https://cal.service.test/again");
}

TEST(RedirectRules, OriginsAndTargets) {
  using detail::resolve_location;
  using detail::same_origin;
  // Host names compare without case, 443 is the default port of https, and the path does not
  // count.
  EXPECT_TRUE(same_origin("https://a.example/x", "https://A.example:443/y"));
  EXPECT_FALSE(same_origin("https://a.example/x", "http://a.example/x"));
  EXPECT_FALSE(same_origin("https://a.example/x", "https://a.example:8443/x"));
  EXPECT_FALSE(same_origin("https://a.example/x", "https://b.example/x"));
  // Relative to /d/e the folder is /d/, so "../f" climbs to /f; the base's query is dropped.
  EXPECT_EQ(resolve_location("https://a.example/d/e?q", "../f").value_or(""), "https://a.example/f");
  // A location that starts with two slashes replaces the host and takes only the scheme from the
  // base.
  EXPECT_EQ(resolve_location("https://a.example/d", "//b.example/g").value_or(""), "https://b.example/g");
  // Targets with the file or javascript scheme yield no address at all.
  EXPECT_FALSE(resolve_location("https://a.example/d", "file:///etc/passwd"));
  EXPECT_FALSE(resolve_location("https://a.example/d", "javascript:alert(1)"));
}

TEST(TransportClasses, CurlFailuresMapToTheirClass) {
  using detail::classify_curl_failure;
  struct Case {
    CURLcode code;
    const char* detail;
    long os_errno;
    bool https;
    TransportClass kind;
    // Only the start is compared, because the rest may be system or libcurl wording. An empty
    // string matches any text, so those rows rely on the final check that some text is present.
    const char* text_start;
  } cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: x", 0, true, TransportClass::name_not_resolved,
       "Could not"},
      {CURLE_COULDNT_CONNECT, "Failed to connect", ECONNREFUSED, false, TransportClass::connect_failed, "Failed"},
      {CURLE_OPERATION_TIMEDOUT, "", 0, true, TransportClass::timed_out, ""},
      {CURLE_COULDNT_CONNECT, "CONNECT tunnel failed, response 403", 0, true, TransportClass::proxy_connect, "CONNECT"},
      {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", ECONNRESET, true, TransportClass::io,
       "TLS connection interrupted: "},
      {CURLE_SSL_CONNECT_ERROR, "OpenSSL SSL_connect: SSL_ERROR_SYSCALL", ECONNRESET, true, TransportClass::io,
       "TLS connection interrupted: "},
      {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", ECONNRESET, false, TransportClass::io, "Recv"},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem", 0, true, TransportClass::other, "TLS failure: "},
      {CURLE_URL_MALFORMAT, "", 0, false, TransportClass::other, ""},
  };
  // Two pairs of rows show what decides: the same connect code becomes proxy_connect when the
  // message speaks of a CONNECT tunnel, and the same reset gets the TLS prefix only for https.
  for (const auto& c : cases) {
    auto f = classify_curl_failure(c.code, c.detail, c.os_errno, c.https);
    EXPECT_EQ(f.kind, c.kind) << c.detail;
    EXPECT_TRUE(f.text.starts_with(c.text_start)) << f.text;
    EXPECT_FALSE(f.text.empty());
  }
}

}  // namespace
}  // namespace zarp::net
