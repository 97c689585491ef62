/*
 * Runs the whole sign-in flow against a fake server, with a thread playing the browser. The flow
 * hands its consent address to the opener, the played browser reads the redirect and state from it
 * and calls the loopback listener, and the flow then trades the code for tokens, loads the
 * calendars and stores the credentials. The tests vary what the callback carries, what the token
 * reply holds and what happens to the account while the flow waits.
 */
#include <fstream>
#include <thread>

#include "google_fixture.h"
#include "zarp/base/encoding.h"
#include "zarp/calendar/accounts/account_disconnect.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_connect.h"
#include "zarp/net/http.h"
#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"

namespace zarp::calendar::google {
namespace {

using namespace std::chrono_literals;
using oauth::query_param_value;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::json_reply;

// One writable primary calendar and one that can only be read, so a test sees both outcomes of the
// role mapping.
constexpr const char* kCalendars = R"({"items":[
  {"id":"me@example.com","summary":"me","accessRole":"owner","primary":true},
  {"id":"team","summary":"Team","accessRole":"reader"}]})";

// Plays the user's browser: receives the consent address and then sends the
// given requests to the loopback listener, one connection each.
struct PlayedBrowser {
  // Builds the request targets from the state of the consent address. It runs on the browser
  // thread before the first request goes out, so a test can also use it to change something while
  // the flow is waiting.
  std::function<std::vector<std::string>(const std::string& state)> targets;
  std::string address;
  std::vector<net::Reply> answers;
  std::thread thread;

  // The returned function keeps a pointer to this object, so the browser must outlive the flow
  // that uses it.
  oauth::BrowserOpener opener() {
    return [this](const std::string& consent) {
      address = consent;
      const std::string redirect = query_param_value(consent, "redirect_uri").value_or("");
      const std::string base = redirect.substr(0, redirect.find("/callback"));
      // Sending on a separate thread lets the opener return to the flow while the requests are
      // still waiting for answers. The previous thread must be joined before another is assigned
      // here, since assigning over a joinable one ends the program.
      thread = std::thread([this, base, state = query_param_value(consent, "state").value_or("")] {
        for (const auto& target : targets(state)) {
          net::Request r;
          r.url = base + target;
          r.total_timeout = 5s;
          auto outcome = net::send(r);
          // A request that gets no reply adds nothing, so answers can be shorter than the target
          // list; check its size before indexing.
          if (auto* reply = std::get_if<net::Reply>(&outcome)) answers.push_back(*reply);
        }
      });
      return ok();
    };
  }
  // Destroying a joinable std::thread would end the program, so this covers a test that leaves
  // before joining.
  ~PlayedBrowser() {
    if (thread.joinable()) thread.join();
  }
};

class GoogleConnectTest : public testing::GoogleFixture {
 protected:
  GoogleConnectTest() {
    // The blanks and the line break are there on purpose: the requests and the stored record are
    // expected to hold the trimmed values.
    request_.client = {" client-id ", "client-secret\n"};
    request_.locale = "en";
    request_.on_progress = [this](const std::string& step) { steps_.push_back(step); };
    request_.callback_limits.wait = 5s;
  }

  void serve_google(std::string token_reply, std::string calendars = kCalendars) {
    // The replies are captured by value because the handler goes on answering after this function
    // has returned.
    serve([token_reply, calendars](const FakeRequest& q) {
      if (q.target == "/token") return json_reply(200, token_reply);
      if (q.target.find("/users/me/calendarList") != std::string::npos) return json_reply(200, calendars);
      return json_reply(404, "{}");
    });
  }

  Result<CalendarConnection> connect(PlayedBrowser& browser) {
    request_.shell_opener = browser.opener();
    auto result = google_connect_flow(request_, *env_);
    // The browser thread writes the answers, so it has to finish before a test reads them.
    if (browser.thread.joinable()) browser.thread.join();
    return result;
  }

  GoogleConnectRequest request_;
  std::vector<std::string> steps_;
};

TEST_F(GoogleConnectTest, SignsInThroughTheLoopbackAndStoresTheRecord) {
  // The old credentials file must exist beforehand, so that its absence at the end shows that a
  // successful sign-in removes it.
  auto legacy = *credentials::legacy_google_auth_path(env_->places);
  std::ofstream(legacy) << "{}";
  serve_google(R"({"access_token":"at-new","refresh_token":"rt-new","expires_in":3599})");
  PlayedBrowser browser;
  browser.targets = [](const std::string& state) {
    // The icon request comes first and must not end the wait, or the real callback would go
    // unanswered. The code holds both an encoded slash and a bare plus.
    return std::vector<std::string>{"/favicon.ico", "/callback?state=" + state + "&code=4%2F0Ab+c&scope=x"};
  };
  auto connection = connect(browser);
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->account, "me@example.com");
  EXPECT_EQ(connection->canWrite, true);
  ASSERT_EQ(connection->calendars.size(), 2u);
  EXPECT_EQ(connection->calendars[0].title, "Team");  // byte order: "T" < "m"
  EXPECT_FALSE(connection->calendars[0].writable);    // a reader
  EXPECT_TRUE(connection->calendars[1].writable);
  // Steps arrive as JSON text, hence the quotes inside each string.
  EXPECT_EQ(steps_, (std::vector<std::string>{"\"browser_opened\"", "\"authorization_returned\"",
                                              "\"credentials_verified\"", "\"calendars_loaded\""}));

  // The site icon got the "invalid" page, the redirect the "received" one.
  ASSERT_EQ(browser.answers.size(), 2u);
  EXPECT_EQ(browser.answers[0].status, 400);
  EXPECT_EQ(browser.answers[1].status, 200);
  EXPECT_EQ(browser.answers[1].header("Cache-Control").value_or(""), "no-store");
  EXPECT_EQ(browser.answers[1].header("Referrer-Policy").value_or(""), "no-referrer");

  // The consent address and the code exchange agree on client, redirect and PKCE.
  const std::string& consent = browser.address;
  EXPECT_TRUE(consent.starts_with(net::net_settings().services.google_oauth_authorize +
                                  "?client_id=client-id&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
      << consent;
  EXPECT_NE(consent.find("&response_type=code&scope=" + percent_encode_unreserved(google_default_scope()) +
                         "&code_challenge="),
            std::string::npos);
  EXPECT_NE(consent.find("&code_challenge_method=S256&state="), std::string::npos);
  EXPECT_TRUE(consent.ends_with("&access_type=offline&prompt=consent"));
  auto exchange = token_requests().at(0);
  // The leading '?' lets the query parser read the form body like an address.
  const std::string form = "?" + exchange.body;
  // The bare plus of the callback is sent on as %2B: it was kept as a plus and not read as a
  // space. The client values are trimmed.
  EXPECT_TRUE(
      exchange.body.starts_with("code=4%2F0Ab%2Bc&client_id=client-id&client_secret=client-secret&redirect_uri="));
  EXPECT_EQ(query_param_value(form, "grant_type"), "authorization_code");
  EXPECT_EQ(query_param_value(form, "redirect_uri"), query_param_value(consent, "redirect_uri"));
  const auto verifier = query_param_value(form, "code_verifier").value_or("");
  // 32 bytes in base64url without padding give 43 characters, the shortest verifier PKCE allows.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(query_param_value(consent, "code_challenge"), oauth::pkce_s256_challenge(verifier));
  EXPECT_NE(query_param_value(consent, "state"), verifier);

  auto stored = stored_secret();
  // The token reply names no scope, so the record holds the default one that was requested.
  EXPECT_EQ(stored, (credentials::GoogleSecret{"at-new", "rt-new", now_s() + 3599, "me@example.com", "client-id",
                                               "client-secret", google_default_scope()}));
  EXPECT_FALSE(std::filesystem::exists(legacy));
}

TEST_F(GoogleConnectTest, ReadOnlyGrantCannotWrite) {
  const std::string read_only = "https://www.googleapis.com/auth/calendar.calendarlist.readonly";
  // The granted scope outweighs the calendar's role: even an owner gets no write access when the
  // token can only read the list.
  serve_google(R"({"access_token":"a","refresh_token":"r","scope":")" + read_only + R"("})",
               R"({"items":[{"id":"team","accessRole":"owner"}]})");
  PlayedBrowser browser;
  browser.targets = [](const std::string& state) {
    return std::vector<std::string>{"/callback?code=c&state=" + state};
  };
  auto connection = connect(browser);
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->canWrite, false);
  EXPECT_FALSE(connection->calendars.at(0).writable);
  // The fallback name is just for display; the stored email stays empty.
  EXPECT_EQ(connection->account, errors::kFallbackAccount);  // no primary calendar
  EXPECT_EQ(stored_secret().scope, read_only);
  EXPECT_EQ(stored_secret().email, "");
}

TEST_F(GoogleConnectTest, CallbackContentDecides) {
  // In the second case the state is right, but the parameter without '=' is enough to have the
  // callback refused as a mismatch.
  struct Case {
    std::function<std::string(const std::string&)> target;
    std::string error;
    long page_status;
  } cases[] = {
      {[](const std::string&) { return "/callback?state=forged&code=c"; }, errors::kStateMismatch, 400},
      {[](const std::string& s) { return "/callback?flag&state=" + s + "&code=c"; }, errors::kStateMismatch, 400},
      {[](const std::string& s) { return "/callback?state=" + s + "&error=access_denied"; }, errors::kCancelled, 400},
      {[](const std::string& s) { return "/callback?state=" + s + "&code="; }, errors::kNoCode, 400},
  };
  serve_google(R"({"access_token":"a","refresh_token":"r"})");
  for (const auto& c : cases) {
    PlayedBrowser browser;
    browser.targets = [&c](const std::string& state) { return std::vector<std::string>{c.target(state)}; };
    EXPECT_EQ(connect(browser).error(), c.error);
    ASSERT_EQ(browser.answers.size(), 1u);
    EXPECT_EQ(browser.answers[0].status, c.page_status);
  }
  // Checked after all the cases: a refused callback must not reach the token endpoint or leave
  // credentials behind.
  EXPECT_TRUE(token_requests().empty());
  EXPECT_FALSE(stored_text());
}

TEST_F(GoogleConnectTest, NoRefreshTokenAndNoBrowser) {
  serve_google(R"({"access_token":"a"})");
  PlayedBrowser browser;
  browser.targets = [](const std::string& state) {
    return std::vector<std::string>{"/callback?code=c&state=" + state};
  };
  EXPECT_EQ(connect(browser).error(), errors::kNoRefreshToken);

  // Nobody will call back here, so a short wait keeps the test quick.
  request_.callback_limits.wait = 300ms;
  request_.shell_opener = [](const std::string&) { return ok(); };  // the page never loads
  EXPECT_EQ(google_connect_flow(request_, *env_).error(), errors::kWaitTimedOut);
  EXPECT_FALSE(stored_text());
}

TEST_F(GoogleConnectTest, DisconnectWhileWaitingWins) {
  // Starts with a stored account, so that the disconnect has something to remove and the late
  // callback could wrongly bring an account back.
  store_secret(valid_secret());
  serve_google(R"({"access_token":"a","refresh_token":"r"})");
  PlayedBrowser browser;
  browser.targets = [this](const std::string& state) {
    EXPECT_TRUE(google_disconnect_task(*env_).ok());  // the user disconnects meanwhile
    return std::vector<std::string>{"/callback?code=c&state=" + state};
  };
  EXPECT_EQ(connect(browser).error(), calendar::errors::kAuthChanged);
  EXPECT_FALSE(stored_text());
}

TEST_F(GoogleConnectTest, SecondConnectWinsOverTheFirst) {
  serve_google(R"({"access_token":"a","refresh_token":"r"})");
  PlayedBrowser browser;
  browser.targets = [](const std::string& state) {
    // Raising the generation is enough to make the waiting flow out of date, even though its own
    // callback is valid.
    EXPECT_TRUE(bump_calendar_auth_generation(google_auth_lock()).ok());  // another connect starts
    return std::vector<std::string>{"/callback?code=c&state=" + state};
  };
  EXPECT_EQ(connect(browser).error(), calendar::errors::kAuthChanged);
  EXPECT_FALSE(stored_text());
}

TEST_F(GoogleConnectTest, MissingClientFailsBeforeAnything) {
  // Read first to show that a refused attempt leaves the generation alone and so does not cancel
  // another sign-in under way.
  const auto generation = read_calendar_auth_generation(google_auth_lock()).value();
  bool opened = false;
  request_.shell_opener = [&](const std::string&) {
    opened = true;
    return ok();
  };
  // A secret of blanks counts as missing, just like an empty id.
  for (GoogleOAuthClient client : {GoogleOAuthClient{"id", " \t"}, GoogleOAuthClient{"", "secret"}}) {
    request_.client = client;
    EXPECT_EQ(google_connect_flow(request_, *env_).error(), errors::kClientUnconfigured);
  }
  EXPECT_FALSE(opened);
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(read_calendar_auth_generation(google_auth_lock()).value(), generation);
}

}  // namespace
}  // namespace zarp::calendar::google
