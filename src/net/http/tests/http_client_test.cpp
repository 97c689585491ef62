/*
 * Drives send and send_form against local fake servers and checks both kinds of outcome: a reply,
 * whatever its status, and a transport failure with its class and text. A test gives its fake a
 * handler, points a request at it, and then inspects the outcome and, where the wire matters, the
 * requests the fake recorded. The helpers unwrap the outcome and report the wrong kind as a test
 * failure. The base fixture keeps proxy-free settings in force for each test; HTTPS tests share
 * one set of certificates and nest further settings scopes on top.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fake_http_server.h"
#include "zarp/net/http.h"
#include "zarp/net/net_settings.h"
#include "zarp/net/reply_body.h"

namespace zarp::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;

// Nothing from the environment (a proxy) between the tests and the fakes.
NetSettings local_settings() {
  NetSettings s = build_net_settings();
  s.transport.proxy = "";
  return s;
}

Reply reply_of(const Outcome& o) {
  // ADD_FAILURE records the failure without returning, which also lets it work in a function that
  // returns a value; ASSERT macros need a void one.
  if (auto* f = std::get_if<TransportFailure>(&o)) ADD_FAILURE() << "transport failure: " << f->text;
  auto* r = std::get_if<Reply>(&o);
  return r ? *r : Reply{};
}

TransportFailure failure_of(const Outcome& o) {
  auto* f = std::get_if<TransportFailure>(&o);
  if (!f) {
    ADD_FAILURE() << "expected a transport failure, got status " << std::get<Reply>(o).status;
    return {};
  }
  return *f;
}

class HttpClientTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so this scope starts before the test body and
  // ends after it. A test that needs other settings opens its own scope inside this one.
  ScopedNetSettings settings_{local_settings()};
};

TEST_F(HttpClientTest, SendsHeadersInOrderAndReadsTheReply) {
  FakeHttpServer server([](const FakeRequest&) {
    // The last letter of X-Odd is the two UTF-8 bytes 0xC3 0xA9, both outside ASCII, so the header
    // arrives but response_header_text gives no value for it.
    return FakeResponse{201, {{"ETag", "\"v1\""}, {"X-Odd", "caf\xc3\xa9"}}, "hello", 0ms, false, false};
  });
  Request r;
  r.url = server.url("/path?q=1");
  r.headers = {{"User-Agent", "ZarpCalendar/CalDAV"}, {"Authorization", "Bearer t"}, {"Depth", "1"}};
  Reply reply = reply_of(send(r));
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.body, "hello");
  // The fake sent "ETag" and the lookup asks for "etag": header names match without regard to
  // case.
  EXPECT_EQ(reply.header("etag").value_or(""), "\"v1\"");
  EXPECT_EQ(response_header_text(reply, "ETag").value_or(""), "\"v1\"");
  EXPECT_FALSE(response_header_text(reply, "X-Odd"));  // not visible ASCII
  EXPECT_FALSE(response_header_text(reply, "Missing"));

  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/path?q=1");
  std::vector<std::string> ours;
  // The recorded request also carries headers the caller did not set, such as Host, so the order
  // is compared for these three names only.
  for (const auto& [name, value] : seen.headers)
    if (name == "User-Agent" || name == "Authorization" || name == "Depth") ours.push_back(name);
  EXPECT_EQ(ours, (std::vector<std::string>{"User-Agent", "Authorization", "Depth"}));
}

TEST_F(HttpClientTest, StatusFailuresAreRepliesWithTheirBody) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{503, {}, "busy", 0ms, false, false}; });
  Request r;
  r.url = server.url("/");
  Reply reply = reply_of(send(r));
  EXPECT_TRUE(is_status_failure(reply));
  EXPECT_EQ(http_body_read_limited(reply).value_or("?"), "busy");
}

TEST_F(HttpClientTest, FormPairsAreSentEncodedInOrder) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{}; });
  Request r;
  r.url = server.url("/token");
  (void)send_form(r, {{"code", "4/a b+c/d"}, {"client_id", "id~1"}, {"grant_type", "authorization_code"}});
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
  // Traced by character: "/" becomes %2F, the space "+", the plus sign %2B and "~" %7E, while "_"
  // stays as it is.
  EXPECT_EQ(seen.body, "code=4%2Fa+b%2Bc%2Fd&client_id=id%7E1&grant_type=authorization_code");
}

TEST_F(HttpClientTest, BodyBeyondTheLimitIsNotRead) {
  FakeHttpServer server(
      [](const FakeRequest&) { return FakeResponse{200, {}, std::string(5000, 'x'), 0ms, false, false}; });
  Request r;
  r.url = server.url("/big");
  // The limit is inclusive: 5000 bytes against 4096 are cut at exactly 4096 and flagged, while
  // 5000 against 5000 below arrive whole and unflagged.
  r.body_limit = 4096;
  Reply cut = reply_of(send(r));
  EXPECT_TRUE(cut.body_exceeded);
  EXPECT_EQ(cut.body.size(), 4096u);
  EXPECT_EQ(http_body_read_limited(cut).error(), errors::kBodyExceeds10MiB);

  r.body_limit = 5000;
  Reply whole = reply_of(send(r));
  EXPECT_FALSE(whole.body_exceeded);
  EXPECT_EQ(whole.body.size(), 5000u);
}

TEST_F(HttpClientTest, InvalidUtf8BodyIsNotText) {
  // The bytes 0xFF and 0xFE occur in no valid UTF-8 text.
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{200, {}, "\xff\xfe", 0ms, false, false}; });
  Request r;
  r.url = server.url("/");
  EXPECT_EQ(http_body_read_limited(reply_of(send(r))).error(), errors::kBodyNotUtf8);
}

TEST_F(HttpClientTest, BodySinkTakesSuccessfulBodiesPieceByPiece) {
  const std::string big(300'000, 'b');
  FakeHttpServer server([&](const FakeRequest& r) {
    if (r.target == "/missing") return FakeResponse{404, {}, "not here"};
    // Content-Range counts both ends, so 5 to 300004 is 300,000 bytes, the size of the body.
    return FakeResponse{206, {{"Content-Range", "bytes 5-300004/300005"}}, big};
  });
  std::string received;
  long seen_status = 0;
  Request r;
  r.url = server.url("/file");
  r.body_limit = 16;  // the sink's bytes do not count against the limit
  r.body_sink = [&](const Reply& head, std::string_view piece) {
    seen_status = head.status;
    EXPECT_EQ(head.header("Content-Range").value_or(""), "bytes 5-300004/300005");
    // Appends, because the body may come in several pieces; comparing the sum with the original
    // proves that none is lost or repeated.
    received += piece;
    return true;
  };
  Reply reply = reply_of(send(r));
  EXPECT_EQ(reply.status, 206);
  EXPECT_TRUE(reply.body.empty());
  EXPECT_EQ(seen_status, 206);
  EXPECT_EQ(received, big);

  received.clear();
  // The request keeps its sink and its limit of 16; the 8 bytes of "not here" go to reply.body and
  // fit.
  r.url = server.url("/missing");
  reply = reply_of(send(r));
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "not here");  // an error reply never reaches the sink
  EXPECT_TRUE(received.empty());

  r.url = server.url("/file");
  r.body_sink = [&](const Reply&, std::string_view) { return false; };
  // The call is itself the check: failure_of fails the test if send returns a reply.
  failure_of(send(r));  // the sink stopped the transfer
}

// The abort flag ends a transfer that waits for a silent peer, and one that
// is between two pieces of a streamed body, well before any time limit.
TEST_F(HttpClientTest, AbortFlagEndsTheTransferAtOnce) {
  FakeHttpServer server([](const FakeRequest& q) {
    FakeResponse r;
    if (q.target == "/silent") {
      r.stall = true;
    } else {
      r.pieces = {"first", "second"};
      // The abort fires after 300 ms, which falls into this gap between the two pieces.
      r.piece_gap = 3s;
    }
    return r;
  });
  for (const char* path : {"/silent", "/stream"}) {
    SCOPED_TRACE(path);
    // Shared ownership keeps the flag alive for both the request and the thread that sets it.
    auto abort = std::make_shared<std::atomic<bool>>(false);
    Request r;
    r.url = server.url(path);
    r.total_timeout = 20s;
    r.abort = abort;
    r.body_sink = [](const Reply&, std::string_view) { return true; };
    std::thread firing([abort] {
      std::this_thread::sleep_for(300ms);
      *abort = true;
    });
    const auto start = std::chrono::steady_clock::now();
    TransportFailure failure = failure_of(send(r));
    // A std::thread destroyed while still joinable terminates the program, so it is joined before
    // any later step can leave the loop body.
    firing.join();
    EXPECT_EQ(failure.text, errors::kAborted);
    // The bound lies below the 3 s gap and the 20 s total timeout, so neither of them can be what
    // ended the transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  }
}

TEST_F(HttpClientTest, StalledServerTimesOut) {
  FakeHttpServer server([](const FakeRequest&) {
    FakeResponse r;
    r.stall = true;
    return r;
  });
  Request r;
  r.url = server.url("/slow");
  r.total_timeout = 300ms;
  auto started = std::chrono::steady_clock::now();
  auto failure = failure_of(send(r));
  EXPECT_EQ(failure.kind, TransportClass::timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectFailure) {
  unsigned short port;
  {
    // The fake is destroyed at the end of this block and only its port number survives, so nothing
    // listens there when the request goes out. This relies on no other process taking the port in
    // between.
    FakeHttpServer gone([](const FakeRequest&) { return FakeResponse{}; });
    port = gone.port();
  }
  Request r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(failure_of(send(r)).kind, TransportClass::connect_failed);
}

class HttpsClientTest : public HttpClientTest {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("zarp-net-tls-" + std::to_string(::getpid()));
    certs_ = testing::make_test_certificates(folder_, {"api.service.test"});
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  // Static because the suite's setup and teardown run without a fixture object; the fixtures are
  // created and destroyed between them.
  static inline std::filesystem::path folder_;
  static inline testing::TestCertificates certs_;
};

TEST_F(HttpsClientTest, ConnectToKeepsTheHostNameAndItsCertificateCheck) {
  FakeHttpServer server(
      [](const FakeRequest& q) { return FakeResponse{200, {}, q.header("Host").value_or(""), 0ms, false, false}; },
      &certs_);
  NetSettings s = local_settings();
  // Makes the client accept the throwaway authority. The setting stays in s for the second half,
  // so there only the host name can fail the check.
  s.transport.ca_file = certs_.ca_file.string();
  s.transport.connect_to = {server.connect_to("api.service.test")};
  ScopedNetSettings scoped(s);
  Request r;
  r.url = "https://api.service.test/v1";
  EXPECT_EQ(reply_of(send(r)).body, "api.service.test");

  // A name the certificate does not carry still fails its check.
  s.transport.connect_to = {server.connect_to("other.service.test")};
  // Nests inside the first scope and puts the new mapping in force for the second request.
  ScopedNetSettings other(s);
  r.url = "https://other.service.test/v1";
  auto failure = failure_of(send(r));
  EXPECT_EQ(failure.kind, TransportClass::other);
  EXPECT_TRUE(failure.text.starts_with(errors::kTlsFailure)) << failure.text;
}

TEST_F(HttpsClientTest, UntrustedCertificateIsATlsFailure) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse{}; }, &certs_);
  // The fixture's settings name no CA file for the test authority, so the server's certificate has
  // an issuer the client does not know.
  Request r;
  r.url = server.url("/");
  auto failure = failure_of(send(r));
  EXPECT_EQ(failure.kind, TransportClass::other);
  // Only the prefix is compared, since the rest of the text comes from the TLS library.
  EXPECT_TRUE(failure.text.starts_with(errors::kTlsFailure)) << failure.text;
}

TEST_F(HttpsClientTest, CutConnectionIsAnInterruptedTlsStream) {
  FakeHttpServer server(
      [](const FakeRequest&) {
        FakeResponse r;
        r.cut = true;
        return r;
      },
      &certs_);
  NetSettings s = local_settings();
  s.transport.ca_file = certs_.ca_file.string();
  ScopedNetSettings scoped(s);
  Request r;
  r.url = server.url("/");
  auto failure = failure_of(send(r));
  EXPECT_EQ(failure.kind, TransportClass::io);
  EXPECT_TRUE(failure.text.starts_with(errors::kTlsInterrupted)) << failure.text;
  EXPECT_EQ(failure.status, 0);  // no reply head arrived

  // The head arrived, the body ended early: the failure keeps the status.
  server.set_handler([](const FakeRequest&) {
    FakeResponse short_body;
    short_body.status = 207;
    // Promises 100 bytes while the body has 12, so the client sees the stream end early after a
    // complete head.
    short_body.headers = {{"Content-Length", "100"}};
    short_body.body = "<multistatus";
    return short_body;
  });
  failure = failure_of(send(r));
  EXPECT_EQ(failure.kind, TransportClass::io);
  EXPECT_EQ(failure.status, 207);
}

}  // namespace
}  // namespace zarp::net
