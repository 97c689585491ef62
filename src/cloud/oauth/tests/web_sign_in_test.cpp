/*
 * Checks the sign-in in two layers: the address builders, the callback judge and the permit are
 * called directly, while the whole wait runs against a real loopback listener. For the second
 * layer sign_in_with runs the wait on another thread and passes the authorize address through a
 * promise to a function that plays the browser on the test's thread. Port and token are new in
 * each run, so these tests read the callback address out of the authorize address before they
 * connect.
 */
#include "zarp/cloud_oauth/web_sign_in.h"

#include <gtest/gtest.h>

#include <future>

#include "loopback_browser.h"
#include "zarp/oauth/pkce.h"

namespace zarp::cloud_oauth {
namespace {

using namespace testing;

// The second value is supabase_url, which the expected authorize address carries percent-encoded.
const cloud_auth::CloudConfig kConfig{"https://api.example.com", "https://auth.example.com", "sb_publishable_abcdef"};

// Surrounding spaces and a lone trailing slash are tolerated, and the port is kept. A longer path,
// a query, credentials, plain http to another host and the IPv6 loopback are refused.
TEST(WebLoginUrl, AdmitsOnlyAnHttpsOriginOrALoopbackHttpOne) {
  struct Case {
    const char* origin;
    const char* login;  // nullptr: CLOUD_INVALID_URL
  } cases[] = {
      {"https://app.example.com", "https://app.example.com/login"},
      {" https://app.example.com/ ", "https://app.example.com/login"},
      {"http://127.0.0.1:3000", "http://127.0.0.1:3000/login"},
      {"http://localhost:3000/", "http://localhost:3000/login"},
      {"http://[::1]:3000", nullptr},
      {"http://app.example.com", nullptr},
      {"https://app.example.com/app", nullptr},
      {"https://app.example.com/?a=1", nullptr},
      {"https://user@app.example.com", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    Result<std::string> login = web_login_url(c.origin);
    if (c.login == nullptr) {
      ASSERT_FALSE(login.ok()) << c.origin;
      EXPECT_EQ(login.error(), "CLOUD_INVALID_URL");
    } else {
      ASSERT_TRUE(login.ok()) << c.origin;
      EXPECT_EQ(login.value(), c.login);
    }
  }
}

TEST(CloudLoginUrl, CarriesThePairsInOrderAndOnlyKnownLocalesAndThemes) {
  const std::string redirect = "http://127.0.0.1:4000/cloud-auth/abc";
  // The redirect is an address inside an address: ':' must become %3A and '/' %2F for it to travel
  // as one query value.
  EXPECT_EQ(
      cloud_login_url("https://app.example.com/login", redirect, "CHALLENGE", kConfig.supabase_url, "zh", "dracula")
          .value(),
      "https://app.example.com/login?desktop=1&callback=http%3A%2F%2F127.0.0.1%3A4000%2Fcloud-auth%2Fabc"
      "&challenge=CHALLENGE&supabase=https%3A%2F%2Fauth.example.com&locale=zh&theme=dracula");
  // An unknown locale or theme is left out instead of failing the call, so the sign-in can still
  // go on.
  const std::string plain =
      cloud_login_url("https://app.example.com/login", redirect, "C", kConfig.supabase_url, "fr", "neon").value();
  EXPECT_EQ(plain.find("locale="), std::string::npos);
  EXPECT_EQ(plain.find("theme="), std::string::npos);
  // An admitted origin is not enough; the path must be exactly "/login".
  EXPECT_EQ(cloud_login_url("https://app.example.com/signin", redirect, "C", "s", std::nullopt, std::nullopt).error(),
            "CLOUD_INVALID_URL");
}

// The judge reads nothing of the head but its text, so that is all a test fills in.
oauth::RequestHead head(std::string text) {
  oauth::RequestHead h;
  h.text = std::move(text);
  return h;
}

TEST(JudgeCloudCallback, ReadsTheRequestLineOnly) {
  const std::string path = "/cloud-auth/token";
  // Exactly kMaxCode characters, the longest code accepted; the row that appends one more "c" must
  // be invalid.
  const std::string long_code(16384, 'c');
  struct Case {
    std::string text;
    CallbackOutcome outcome;
  } cases[] = {
      {get_request(path + "?code=abc"), CallbackOutcome::received},
      {"GET " + path + "?code=abc HTTP/1.1\r\n", CallbackOutcome::received},  // the line alone is enough
      {get_request(path + "?code=" + long_code), CallbackOutcome::received},
      {get_request(path + "?code=" + long_code + "c"), CallbackOutcome::invalid},
      {get_request(path + "?code=abc&error=denied"), CallbackOutcome::error},
      {get_request(path + "?error_code=otp_expired"), CallbackOutcome::error},
      {get_request(path + "?code=a&code=b"), CallbackOutcome::invalid},
      {get_request(path + "?code="), CallbackOutcome::invalid},
      {get_request(path), CallbackOutcome::invalid},
      {get_request("/favicon.ico"), CallbackOutcome::invalid},
      {get_request("/" + path + "?code=abc"), CallbackOutcome::invalid},
      {"POST " + path + "?code=abc HTTP/1.1\r\n\r\n", CallbackOutcome::invalid},
      {"get " + path + "?code=abc HTTP/1.1\r\n\r\n", CallbackOutcome::invalid},
      {"GET " + path + "?code=abc HTTP/1.1", CallbackOutcome::invalid},  // no line end
      {"GET " + path + "?code=a\xEF\xBF\xBD HTTP/1.1\r\n", CallbackOutcome::invalid},
      {"", CallbackOutcome::invalid},
  };
  // The text is cut to 80 characters so that a failing long-code row does not print 16 KB.
  for (const Case& c : cases)
    EXPECT_EQ(judge_cloud_callback(head(c.text), path).outcome, c.outcome) << c.text.substr(0, 80);
  // Form decoding turns %2B into a plus but a bare plus into a space, so both must be told apart
  // here.
  EXPECT_EQ(judge_cloud_callback(head(get_request(path + "?code=a%2Bb+c")), path).code, "a+b c");
}

TEST(WebSignInPermit, OneAtATime) {
  auto first = WebSignInPermit::try_take();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(WebSignInPermit::try_take(), nullptr);
  // Destroying the permit is what frees the place; the failed attempt before it must not have done
  // so.
  first.reset();
  // This permit is a temporary that dies at the end of the statement, so nothing stays taken for a
  // later test.
  EXPECT_NE(WebSignInPermit::try_take(), nullptr);
}

// Runs a web sign-in whose browser is `browse` (given the authorize address).
Result<WebCallback> sign_in_with(const std::function<void(const std::string&)>& browse,
                                 WebSignInLimits limits = {std::chrono::seconds(20), std::chrono::milliseconds(300)}) {
  // Declared before `waiting`, so it is destroyed after it. The future of std::async blocks in its
  // destructor until the task ends, hence the opener never touches a dead promise, even on the
  // early return below.
  std::promise<std::string> opened;
  // std::launch::async is needed: a deferred task would start only at get(), and the address would
  // never arrive.
  auto waiting = std::async(std::launch::async, [&] {
    return wait_for_web_callback(
        kConfig, "https://app.example.com", "en", std::nullopt,
        [&](const std::string& address) {
          // The opener only hands the address over. Requests are served after it returns, so an
          // exchange made in here would wait for an answer that cannot come yet.
          opened.set_value(address);
          return ok();
        },
        limits);
  });
  auto address = opened.get_future();
  if (address.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return fail("browser never opened");
  // Runs on the test's own thread, so the variables that `browse` captures need no lock.
  browse(address.get());
  return waiting.get();
}

std::string callback_of(const std::string& authorize) { return query_value(authorize, "callback"); }

TEST(WaitForWebCallback, AFaviconRequestIsAnsweredInvalidAndTheCallbackStillCompletes) {
  std::string verifier_challenge;
  std::vector<std::string> statuses;
  Result<WebCallback> got = sign_in_with([&](const std::string& authorize) {
    EXPECT_TRUE(authorize.starts_with("https://app.example.com/login?desktop=1&callback=http%3A%2F%2F127.0.0.1%3A"));
    EXPECT_NE(authorize.find("&locale=en"), std::string::npos);
    verifier_challenge = query_value(authorize, "challenge");
    const std::string callback = callback_of(authorize);
    // The token differs from run to run, so only its length of 43 after the prefix can be checked.
    EXPECT_EQ(path_of(callback).size(), std::string("/cloud-auth/").size() + 43);
    const std::uint16_t port = port_of(callback);
    // A stray request gets its own answer and does not use up the wait: the real callback follows
    // on a second connection.
    const std::string invalid = loopback_exchange(port, get_request("/favicon.ico"));
    statuses.push_back(status_of(invalid));
    EXPECT_NE(invalid.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(invalid.find("\"status\":\"invalid\""), std::string::npos);
    const std::string received = loopback_exchange(port, get_request(path_of(callback) + "?code=the-code"));
    statuses.push_back(status_of(received));
    EXPECT_NE(received.find("\"provider\":\"account\""), std::string::npos);
  });
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->code, "the-code");
  // The challenge went out in the authorize address and the verifier came back from the wait; PKCE
  // needs the one to be the hash of the other.
  EXPECT_EQ(oauth::pkce_s256_challenge(got->verifier), verifier_challenge);
  EXPECT_EQ(statuses, (std::vector<std::string>{"400", "200"}));
}

TEST(WaitForWebCallback, AnErrorEndsItCancelledAndASilentConnectionIsAnsweredInvalid) {
  Result<WebCallback> got = sign_in_with([&](const std::string& authorize) {
    // per_connection is 300 ms here, far below the 10 second limit of loopback_exchange, so the
    // silent client still sees its answer.
    const std::string callback = callback_of(authorize);
    // Sends nothing: answered "invalid" once its time is up.
    EXPECT_EQ(status_of(loopback_exchange(port_of(callback), "")), "400");
    const std::string refused =
        loopback_exchange(port_of(callback), get_request(path_of(callback) + "?code=x&error=access_denied"));
    // The error outweighs the code sent beside it: the browser gets 400 and the page status
    // "error", and the caller gets the cancelled failure.
    EXPECT_EQ(status_of(refused), "400");
    EXPECT_NE(refused.find("\"status\":\"error\""), std::string::npos);
  });
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "CLOUD_OAUTH_CANCELLED");
}

TEST(WaitForWebCallback, NoValidCallbackInTimeIsATimeOutAndTheListenerCloses) {
  std::string callback;
  Result<WebCallback> got = sign_in_with(
      [&](const std::string& authorize) {
        // Kept outside the lambda because the address is used again once the wait is over.
        callback = callback_of(authorize);
        EXPECT_EQ(status_of(loopback_exchange(port_of(callback), get_request("/cloud-auth/wrong?code=x"))), "400");
      },
      {std::chrono::milliseconds(600), std::chrono::milliseconds(200)});
  // The request with the wrong token was answered but did not end the wait, so it is the 600 ms
  // limit that does.
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "CLOUD_OAUTH_TIMEOUT");
  // With the listener closed the connection fails, and loopback_exchange then returns an empty
  // answer.
  EXPECT_EQ(loopback_exchange(port_of(callback), get_request(path_of(callback) + "?code=late")), "");
}

TEST(WaitForWebCallback, ABrowserThatCannotBeOpenedIsANetworkError) {
  // Neither the given opener nor the fallback (absent on test machines, or
  // refused by the empty PATH) can open it.
  const char* path = std::getenv("PATH");
  // Copied before setenv runs, since changing the variable may invalidate the pointer that getenv
  // returned.
  const std::string saved = path ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  Result<WebCallback> got = wait_for_web_callback(kConfig, "https://app.example.com", std::nullopt, std::nullopt,
                                                  [](const std::string&) { return Status(fail("no browser")); });
  ::setenv("PATH", saved.c_str(), 1);
  // PATH is restored before this line because a failing ASSERT leaves the test at once.
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "CLOUD_NETWORK_ERROR");
}

}  // namespace
}  // namespace zarp::cloud_oauth
