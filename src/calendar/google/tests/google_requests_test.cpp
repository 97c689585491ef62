/*
 * Checks the GET path to the Calendar API: which outcomes are tried again, how long the waits are,
 * and which message an outcome turns into. google_get_with_retry gives the raw outcome of the last
 * attempt, google_get_json gives the parsed body or an error text, and google_error_message is
 * also tested alone on hand-made outcomes. Waits are read from the fixture's recorded pauses, so
 * no test sleeps through them. Two tests lay their own network settings over the fixture's to make
 * the connection fail.
 */
#include <atomic>

#include "google_fixture.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_requests.h"

namespace zarp::calendar::google {
namespace {

using namespace std::chrono_literals;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::json_reply;

class GoogleRequestsTest : public testing::GoogleFixture {
 protected:
  std::string address() const { return std::string(google_calendar_api_base()) + "/users/me/calendarList"; }
};

TEST_F(GoogleRequestsTest, RetriedStatusesWaitOneThenTwoSecondsWithJitter) {
  serve([](const FakeRequest&) { return json_reply(503, "{\"error\":{\"message\":\"Backend Error\"}}"); });
  auto value = google_get_json(address(), "tok", *env_);
  EXPECT_EQ(value.error(), "Google 请求失败（503）：Backend Error");
  ASSERT_EQ(requests().size(), 3u);
  EXPECT_EQ(requests()[0].header("Authorization").value_or(""), "Bearer tok");
  // The jitter comes from the clock: 1,800,000,000,123 % 250 = 123, so the waits are exactly 1123
  // ms and 2123 ms. Three attempts have two gaps, and nothing is waited after the last.
  const auto jitter = std::chrono::milliseconds(now_ms_ % 250);  // 123 ms
  EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{1000ms + jitter, 2000ms + jitter}));
}

// A 5xx status is not enough for a retry: 501 ends after one attempt, like 404 and 412. When the
// attempts run out, the last reply is still returned as a Reply, here the 504.
TEST_F(GoogleRequestsTest, WhichOutcomesAreRetried) {
  struct Case {
    std::vector<int> statuses;  // answered in turn, the last one repeated
    std::size_t attempts;
    long final_status;
  } cases[] = {
      {{501}, 1, 501},      {{404}, 1, 404},           {{412}, 1, 412},
      {{429, 200}, 2, 200}, {{500, 502, 504}, 3, 504}, {{502, 200}, 2, 200},
  };
  for (const auto& c : cases) {
    std::atomic<std::size_t> seen{0};
    serve([&](const FakeRequest&) {
      std::size_t i = seen++;
      // The index stops at the last status, so an unexpected extra attempt shows up in the count
      // instead of reading past the end.
      return json_reply(c.statuses[std::min(i, c.statuses.size() - 1)], "{}");
    });
    auto outcome = google_get_with_retry(address(), "tok", *env_);
    EXPECT_EQ(seen.load(), c.attempts) << c.statuses.front();
    ASSERT_TRUE(std::holds_alternative<net::Reply>(outcome));
    EXPECT_EQ(std::get<net::Reply>(outcome).status, c.final_status);
  }
}

TEST_F(GoogleRequestsTest, TransportFailuresOfClassOtherAreNotRetried) {
  // Without the test CA the certificate check fails: a TLS failure, class other.
  auto settings = net::net_settings();
  // The copy keeps the connect-to mapping, so the request still reaches the fake; only the trust
  // in its CA is gone.
  settings.transport.ca_file.clear();
  net::ScopedNetSettings untrusted(settings);
  serve([](const FakeRequest&) { return json_reply(200, "{}"); });
  auto outcome = google_get_with_retry(address(), "tok", *env_);
  EXPECT_TRUE(pauses().empty());
  EXPECT_EQ(google_error_message(outcome), errors::kTlsInterrupted);
}

TEST_F(GoogleRequestsTest, UnreachableHostIsRetriedThreeTimes) {
  auto settings = net::net_settings();
  unsigned short closed_port;
  {
    // The server is created just to obtain a port. It is destroyed at the end of the block, so
    // connections to that port are refused.
    net::testing::FakeHttpServer gone([](const FakeRequest&) { return FakeResponse{}; });
    closed_port = gone.port();
  }
  settings.transport.connect_to = {testing::host_of(google_calendar_api_base()) +
                                   ":443:127.0.0.1:" + std::to_string(closed_port)};
  net::ScopedNetSettings refused(settings);
  auto value = google_get_json(address(), "tok", *env_);
  EXPECT_EQ(value.error(), errors::kUnreachable);
  // Two pauses stand for three attempts; the dead port leaves no requests to count.
  EXPECT_EQ(pauses().size(), 2u);
}

// The cases fix an order for the detail text: error.message, then error_description beside a
// string error, then the error string itself, or error.status when there is no message. A
// description without an error member is ignored. An empty message still counts as present, hence
// the bare colon, while a body that is not JSON leaves only the status.
TEST_F(GoogleRequestsTest, ErrorMessages) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {412, "{\"error\":{\"message\":\"Precondition Failed\"}}", errors::kChangedElsewhere},
      {403, "{\"error\":{\"message\":\"Request had INSUFFICIENT authentication scopes.\"}}", errors::kReadOnlyGrant},
      {403, "{\"error\":{\"code\":403,\"message\":\"Rate Limit Exceeded\"}}",
       "Google 请求失败（403）：Rate Limit Exceeded"},
      {400, "{\"error\":\"invalid_grant\",\"error_description\":\"Token has been expired or revoked.\"}",
       "Google 请求失败（400）：Token has been expired or revoked."},
      {400, "{\"error\":\"invalid_grant\"}", "Google 请求失败（400）：invalid_grant"},
      {400, "{\"error_description\":\"no error member\"}", "Google 请求失败（400）"},
      {404, "{\"error\":{\"status\":\"NOT_FOUND\"}}", "Google 请求失败（404）：NOT_FOUND"},
      {400, "{\"error\":{\"message\":\"\"}}", "Google 请求失败（400）："},
      {500, "<html>oops</html>", "Google 请求失败（500）"},
  };
  for (const auto& c : cases) {
    net::Reply reply;
    reply.status = c.status;
    reply.body = c.body;
    EXPECT_EQ(google_error_message(net::Outcome(reply)), c.message) << c.body;
  }
  // The interrupted-TLS text is expected for class io too, not only for class other as in the CA
  // test.
  EXPECT_EQ(google_error_message(
                net::Outcome(net::TransportFailure{"TLS connection interrupted: x", net::TransportClass::io})),
            errors::kTlsInterrupted);
  EXPECT_EQ(google_error_message(
                net::Outcome(net::TransportFailure{"Could not resolve host", net::TransportClass::name_not_resolved})),
            errors::kUnreachable);
}

TEST_F(GoogleRequestsTest, UnreadableReplies) {
  // Column 8 in the expected message is the closing brace right after the comma.
  serve([](const FakeRequest&) { return json_reply(200, "{\"a\":1,}"); });
  EXPECT_EQ(google_get_json(address(), "tok", *env_).error(),
            std::string(errors::kUnreadableCalendarReply) + "trailing comma at line 1 column 8");
  // The reply is a JSON value: a repeated key keeps its last value.
  serve([](const FakeRequest&) { return json_reply(200, "{\"a\":1,\"a\":2}"); });
  auto repeated = google_get_json(address(), "tok", *env_);
  ASSERT_TRUE(repeated.ok()) << repeated.error();
  EXPECT_EQ(dump_json(*repeated), R"({"a":2})");
  // One byte over the limit, 10,485,761 in all. The expected error is about the size, not about
  // the blank content failing to parse.
  serve([](const FakeRequest&) { return json_reply(200, std::string(10 * 1024 * 1024 + 1, ' ')); });
  EXPECT_EQ(google_get_json(address(), "tok", *env_).error(),
            std::string(errors::kUnreadableCalendarReply) + "HTTP response exceeds 10 MiB");
}

}  // namespace
}  // namespace zarp::calendar::google
