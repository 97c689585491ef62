/*
 * Checks the steps of a cloud request one by one: which method and path may be sent, how a
 * transport reply is sorted into a result, and how a token grant is obtained and verified. The
 * first two are plain function calls without a server. The grant tests talk to the fake cloud over
 * HTTPS, where an interceptor can replace the token endpoint's answer while the user request that
 * follows still reaches the fake. Failures are compared by their exact codes, since those are what
 * callers get to see.
 */
#include "zarp/cloud_auth/cloud_http.h"

#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace zarp::cloud_auth {
namespace {

using testing::CloudTest;
using testing::FakeRequest;
using testing::FakeResponse;

constexpr const char* kOrigin = "https://api.example.com";
// Upper-case hex digits, so the accepted rows also show that ids are not limited to lower case.
constexpr const char* kId = "0A1B2C3D-0000-4000-8000-00000000000A";

// Methods are compared with case, so "get" is refused, and an id of zeros only does not count as
// one. Paths that a URL parser would change or cut are refused as well: "..", a backslash, a space
// and a fragment, even an empty one.
TEST(CloudRouteCheck, AdmitsOnlyTheAllowlistAndPathsThatParsingLeavesAlone) {
  const std::string id = kId;
  struct Case {
    std::string method;
    std::string path;
    bool allowed;
  } cases[] = {
      {"GET", "/api/v1/", false},
      {"GET", "/api/v1/sync/pull?deviceId=" + id + "&cursor=12&limit=500", true},
      {"GET", "/api/v1/account/context", true},
      {"get", "/api/v1/account/context", false},
      {"PATCH", "/api/v1/devices/" + id, false},
      {"PUT", "/api/v1/devices/" + id, true},
      {"DELETE", "/api/v1/devices/" + id, true},
      {"GET", "/api/v1/devices/" + id, false},
      {"PUT", "/api/v1/devices/" + id + "/x", false},
      {"PUT", "/api/v1/devices/00000000-0000-0000-0000-000000000000", false},
      {"GET", "/api/v1/sync/operations/" + id, true},
      {"POST", "/api/v1/mcp/connections/" + id + "/approval", true},
      {"DELETE", "/api/v1/mcp/connections/" + id + "/approval", false},
      {"DELETE", "/api/v1/mcp/connections/" + id, true},
      {"POST", "/api/v1/sync/push", true},
      {"GET", "/api/v1/sync/push", false},
      {"GET", "/api/v1/sync/../account/context", false},
      {"GET", "/api/v1/sync/pull?x=1#frag", false},
      {"GET", "/api/v1/sync/pull?x=a#", false},
      {"GET", "/api/v1/sync/pull\\x", false},
      {"GET", "/api/v1/sync/pu ll", false},
      {"GET", "/api/v1/account/context/", false},
      {"GET", "/api/v1/" + std::string(4089, 'a'), false},  // 4,097 bytes
  };
  for (const Case& c : cases) {
    Result<std::string> url = cloud_route_check(kOrigin, c.method, c.path);
    // The message names method and path, because the loop goes on after a mismatch and may report
    // several rows.
    EXPECT_EQ(url.ok(), c.allowed) << c.method << " " << c.path;
    if (!url.ok()) {
      EXPECT_EQ(url.error(), "CLOUD_INVALID_ROUTE");
    }
  }
  // The query reaches the server as it was given.
  EXPECT_EQ(cloud_route_check(kOrigin, "GET", "/api/v1/sync/pull?cursor=12&limit=500").value(),
            "https://api.example.com/api/v1/sync/pull?cursor=12&limit=500");
  // The part up to the question mark has 18 bytes, so the path is exactly 4,096 bytes long, the
  // longest one expected to pass.
  EXPECT_TRUE(cloud_route_check(kOrigin, "GET", "/api/v1/sync/pull?" + std::string(4096 - 18, 'q')).ok());
}

// A body that is not JSON is an error with status 200, but is dropped with status 500, where the
// status already tells the failure. The 404 keeps its JSON body, so a caller can read the error
// code in it.
TEST(ReadCloudReply, SortsStatusesAndBodies) {
  // Builds the transport's reply by hand; the flag stands for a body that the transport cut off at
  // its limit.
  auto reply = [](long status, std::string body, bool exceeded = false) {
    net::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.body_exceeded = exceeded;
    return r;
  };
  struct Case {
    net::Reply reply;
    const char* failure;  // nullptr: read
    Json body;
  } cases[] = {
      {reply(302, ""), "CLOUD_INVALID_REPLY", nullptr},
      {reply(500, "<html>oops</html>"), nullptr, nullptr},
      {reply(200, "<html>oops</html>"), "CLOUD_NETWORK_ERROR", nullptr},
      {reply(204, ""), nullptr, nullptr},
      {reply(404, R"({"error":"NOT_FOUND"})"), nullptr, Json{{"error", "NOT_FOUND"}}},
      {reply(200, "x", true), "CLOUD_REPLY_TOO_LARGE", nullptr},
  };
  for (const Case& c : cases) {
    Result<CloudReply> read = read_cloud_reply(c.reply);
    if (c.failure) {
      ASSERT_FALSE(read.ok()) << c.reply.status;
      EXPECT_EQ(read.error(), c.failure);
    } else {
      ASSERT_TRUE(read.ok()) << c.reply.status;
      EXPECT_EQ(read->status, c.reply.status);
      // A null body is expected for the empty 204 as well as for the dropped HTML page.
      EXPECT_EQ(read->body, c.body);
    }
  }
}

// Supplies Alice's login and a way to stage the token endpoint's reply; without staging the fake
// answers by itself.
class TokenGrantTest : public CloudTest {
 protected:
  Json password_body() {
    Json body = Json::object();
    body["email"] = "alice@example.com";
    body["password"] = "alice-password";
    return body;
  }
  // The token endpoint answers `reply` (a JSON object text), the user endpoint stays the fake's.
  void stage_token_reply(int status, std::string body) {
    // Status and body are captured by value, because the interceptor is still called after this
    // function has returned.
    cloud().set_interceptor([status, body](const FakeRequest& request) -> std::optional<FakeResponse> {
      // A prefix test, so the query with the grant type does not matter. Returning nullopt passes
      // the request on to the fake, which keeps the user endpoint real.
      if (request.target.rfind("/auth/v1/token", 0) != 0) return std::nullopt;
      FakeResponse r;
      r.status = status;
      r.headers = {{"Content-Type", "application/json"}};
      r.body = body;
      return r;
    });
  }
};

TEST_F(TokenGrantTest, PasswordGrantChecksTheUserAndDatesTheExpiryFromNow) {
  // The clock is passed in and stands at 1000, so the fake's lifetime of 3600 seconds must give an
  // expiry of exactly 4600.
  Result<CloudGrant> grant = cloud_token_grant(config(), kGrantPassword, password_body(), [] { return 1000; });
  ASSERT_TRUE(grant.ok()) << grant.error();
  EXPECT_EQ(grant->user_id, testing::kAlice);
  EXPECT_EQ(grant->email, "alice@example.com");
  EXPECT_EQ(grant->expires_at, 1000 + 3600);
  EXPECT_EQ(cloud().grants("password"), 1);
  // The identity is confirmed by a second request with the new token and is not just read from the
  // token reply.
  EXPECT_EQ(cloud().count(testing::kFakeAuthHost, "GET", "/auth/v1/user"), 1);
}

TEST_F(TokenGrantTest, StatusesOfTheServiceAndAnUnknownGrantType) {
  EXPECT_EQ(cloud_token_grant(config(), "implicit", password_body()).error(), "CLOUD_INVALID_LOGIN");
  // An unknown grant type is refused before anything is sent, so the login does not leave the
  // program.
  EXPECT_EQ(cloud().total(), 0);
  Json wrong = password_body();
  wrong["password"] = "nope";
  // This refusal comes from the fake's own password check; the statuses below are staged.
  EXPECT_EQ(cloud_token_grant(config(), kGrantPassword, wrong).error(), "CLOUD_LOGIN_REQUIRED");
  // 401, 403 and 422 all mean that the user has to log in again, and 429 is kept apart from them.
  // A redirect is treated like a server failure.
  struct Case {
    int status;
    const char* failure;
  } cases[] = {{401, "CLOUD_LOGIN_REQUIRED"}, {403, "CLOUD_LOGIN_REQUIRED"}, {422, "CLOUD_LOGIN_REQUIRED"},
               {429, "CLOUD_RATE_LIMITED"},   {500, "CLOUD_NETWORK_ERROR"},  {302, "CLOUD_NETWORK_ERROR"}};
  for (const Case& c : cases) {
    stage_token_reply(c.status, "{}");
    EXPECT_EQ(cloud_token_grant(config(), kGrantPassword, password_body()).error(), c.failure) << c.status;
  }
  stage_token_reply(200, "not json");
  EXPECT_EQ(cloud_token_grant(config(), kGrantPassword, password_body()).error(), "CLOUD_NETWORK_ERROR");
  // This body is well-formed JSON, but a bare string of just over 2 MiB, and gives another code
  // than the text above that does not parse.
  stage_token_reply(200, "\"" + std::string(2 * 1024 * 1024, 'x') + "\"");
  EXPECT_EQ(cloud_token_grant(config(), kGrantPassword, password_body()).error(), "CLOUD_INVALID_SESSION");
}

TEST_F(TokenGrantTest, TokenReplyRules) {
  // The access token is a real one of the fake, so the user request succeeds.
  const std::string access = [&] {
    Result<CloudGrant> g = cloud_token_grant(config(), kGrantPassword, password_body());
    return g.value().access_token;
  }();
  // The lifetime is inserted as raw text, so that forms such as 3600.5 and 3.6e3 reach the parser
  // as written.
  auto token_reply = [&](const std::string& expires_in, const std::string& user_id) {
    return R"({"access_token":")" + access + R"(","refresh_token":"r","expires_in":)" + expires_in +
           R"(,"user":{"id":")" + user_id + R"("}})";
  };
  // A lifetime of 31536000 seconds, which is 365 days of 86400, is the longest accepted; one more
  // second is refused, and so is zero. 3.6e3 equals 3600 but is not written as an integer, so it
  // fails too. Bob's id fails because the access token is Alice's and the user endpoint says so.
  struct Case {
    std::string body;
    bool accepted;
  } cases[] = {
      {token_reply("31536000", testing::kAlice), true},
      {token_reply("0", testing::kAlice), false},
      {token_reply("31536001", testing::kAlice), false},
      {token_reply("3600.5", testing::kAlice), false},
      {token_reply("3.6e3", testing::kAlice), false},
      {token_reply("3600", "0A1B2C3D-0000-4000-8000-00000000000A"), true},  // the same user, upper case
      {token_reply("3600", testing::kBob), false},
      {R"({"access_token":"","refresh_token":"r","expires_in":60,"user":{"id":"x"}})", false},
  };
  for (const Case& c : cases) {
    // Each call replaces the reply staged before it, so the rows do not affect one another.
    stage_token_reply(200, c.body);
    Result<CloudGrant> grant = cloud_token_grant(config(), kGrantPassword, password_body());
    EXPECT_EQ(grant.ok(), c.accepted) << c.body;
    if (!grant.ok()) {
      EXPECT_EQ(grant.error(), "CLOUD_INVALID_SESSION") << c.body;
    }
  }
}

TEST_F(TokenGrantTest, AnAnonymousUserIsRefused) {
  cloud().reset();
  // The login is the usual one for Alice, so the password is accepted and only the last field,
  // which marks the user as anonymous, can cause the refusal.
  cloud().add_user({testing::kAlice, "alice@example.com", "alice-password", "", true});
  EXPECT_EQ(cloud_token_grant(config(), kGrantPassword, password_body()).error(), "CLOUD_INVALID_SESSION");
}

TEST_F(TokenGrantTest, NeitherTokensNorTheKeyAreSentAnywhereButInHeadersAndBody) {
  ASSERT_TRUE(cloud_token_grant(config(), kGrantPassword, password_body()).ok());
  // Goes through every request the server recorded. Targets tend to end up in logs, so neither the
  // key nor a token may appear in them.
  for (const FakeRequest& seen : server_->https.requests()) {
    EXPECT_EQ(seen.target.find("sb_publishable"), std::string::npos) << seen.target;
    EXPECT_EQ(seen.target.find("fake-access"), std::string::npos) << seen.target;
    // The Host header may carry a port after the name, hence the prefix test.
    if (seen.header("Host").value_or("").starts_with(testing::kFakeAuthHost)) {
      EXPECT_EQ(seen.header("apikey"), std::string(testing::kFakePublishableKey));
    }
  }
}

}  // namespace
}  // namespace zarp::cloud_auth
