// The Outlook connect through the loopback listeners, the browser played by
// the test, against the fake token endpoint and Graph.
#include <asio.hpp>

#include "outlook_fixture.h"
#include "played_browser.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/outlook_connect.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/net/net_settings.h"
#include "zarp/oauth/pkce.h"
#include "zarp/oauth/query_params.h"

namespace zarp::calendar::outlook {
namespace {

using namespace std::chrono_literals;
using oauth::query_param_value;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::json_reply;
using testing::PlayedBrowser;

// Each test runs one whole connect against the fake and then looks at three things: the result,
// what the fake and the browser saw, and what the credential store holds. request_ starts out as a
// connect that can succeed, and tests replace single fields of it before they run.
class OutlookConnectTest : public testing::OutlookFixture {
 protected:
  OutlookConnectTest() {
    add_two_calendars();
    request_.locale = "en";
    // Answering ok() keeps the reports coming. A failure here would end them, which one test below
    // brings about on purpose.
    request_.on_progress = [this](const std::string& step) {
      steps_.push_back(step);
      return ok();
    };
    // An upper limit for tests whose callback does arrive: if it is missed, the connect ends with
    // the time-out error instead of blocking the run.
    request_.sign_in_time = 10s;
  }

  // Takes the lock because the fake's server may be reading the same data. The body is captured by
  // value, since the stored function is called long after this one has returned.
  void token_reply(std::string body) {
    auto guard = graph_->lock();
    graph_->data().token_reply = [body](const FakeRequest&) { return json_reply(200, body); };
  }

  // The opener has to be in the request before the task starts, because the task itself opens the
  // browser and returns only when the sign-in has ended. join() comes before the return so that
  // the browser's answers are complete when a test reads them.
  Result<CalendarConnection> connect(PlayedBrowser& browser) {
    request_.shell_opener = browser.opener();
    auto result = outlook_connect_task(request_, *env_);
    browser.join();
    return result;
  }

  // Tests compare readings from before and after a connect, so the counter's starting value does
  // not matter.
  uint64_t generation() { return read_calendar_auth_generation(outlook_auth_lock()).value(); }

  OutlookConnectRequest request_;
  std::vector<std::string> steps_;
};

// The "at-9" token differs from the fixture's "at-1", so a stored or used token shows whether it
// came from this exchange. Calendars.ReadWrite in the scope is what makes the connection writable.
constexpr const char* kGrant = R"({"access_token":"at-9","refresh_token":"rt-9","expires_in":3599,)"
                               R"("scope":"openid profile offline_access User.Read Calendars.ReadWrite"})";

TEST_F(OutlookConnectTest, SignsInThroughTheLoopbackAndStoresTheCredential) {
  token_reply(kGrant);
  const uint64_t before = generation();
  PlayedBrowser browser;
  browser.addresses = [](const std::string& state, const std::string& base) {
    const std::string port = base.substr(base.rfind(':'));
    // The order matters: the first two must be turned away without ending the wait, or the third
    // would find no listener. The code is sent as "M.C5%2Bx" and has to reach the token endpoint
    // as "M.C5+x", so a plus sign lost to a space would show up in the exchange below.
    return std::vector<std::string>{
        "http://[::1]" + port + "/favicon.ico",  // the browser's own request, over IPv6
        base + "/?state=forged&code=stolen",     // someone else's callback
        "http://127.0.0.1" + port + "/?code=M.C5%2Bx&state=" + state + "&session_state=s",
    };
  };
  auto connection = connect(browser);
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->account, "me@example.com");
  EXPECT_EQ(connection->canWrite, true);
  ASSERT_EQ(connection->calendars.size(), 2u);
  EXPECT_TRUE(connection->calendars[0].writable);
  EXPECT_FALSE(connection->calendars[1].writable);
  // Steps arrive as JSON text, hence the quotes inside each string. The comparison covers their
  // order and also that nothing else was reported.
  EXPECT_EQ(steps_, (std::vector<std::string>{"\"browser_opened\"", "\"authorization_returned\"",
                                              "\"credentials_verified\"", "\"calendars_loaded\""}));

  // One answer for each address above, in the same order: the favicon and the forged state get
  // 400, the real callback 200.
  ASSERT_EQ(browser.answers.size(), 3u);
  EXPECT_EQ(browser.answers[0].status, 400);
  EXPECT_EQ(browser.answers[1].status, 400);
  EXPECT_EQ(browser.answers[2].status, 200);
  // The address of this page carries the authorization code, so the response must not be kept in a
  // cache.
  EXPECT_EQ(browser.answers[2].header("Cache-Control").value_or(""), "no-store");
  EXPECT_NE(browser.answers[2].body.find("Outlook Calendar"), std::string::npos);

  // The consent address: its query in the fixed order.
  const std::string& consent = browser.consent;
  const std::string redirect = query_param_value(consent, "redirect_uri").value_or("");
  EXPECT_TRUE(redirect.starts_with("http://localhost:") && redirect.ends_with("/")) << redirect;
  // The port differs from run to run, so the address is compared in two pieces: up to the encoded
  // colon before the port here, and from the encoded slash after it in the next check.
  EXPECT_TRUE(consent.starts_with(net::net_settings().services.microsoft_oauth_authorize +
                                  "?client_id=client-1&redirect_uri=http%3A%2F%2Flocalhost%3A"))
      << consent;
  EXPECT_NE(consent.find("%2F&response_type=code&response_mode=query&scope=openid%20profile%20offline_access%20User."
                         "Read%20Calendars.ReadWrite&state="),
            std::string::npos)
      << consent;
  EXPECT_TRUE(consent.ends_with("&code_challenge_method=S256&prompt=select_account"));

  // The exchange agrees with the consent address on client, redirect and PKCE.
  auto exchange = oauth::form_query_pairs(graph_->token_requests().at(0).body);
  // Exactly five pairs, which also shows that no client secret is sent.
  ASSERT_EQ(exchange.size(), 5u);
  EXPECT_EQ(exchange[0], (std::pair<std::string, std::string>{"client_id", "client-1"}));
  EXPECT_EQ(exchange[1], (std::pair<std::string, std::string>{"grant_type", "authorization_code"}));
  EXPECT_EQ(exchange[2], (std::pair<std::string, std::string>{"code", "M.C5+x"}));
  // redirect was decoded from the consent address, port and final slash included. The token
  // endpoint expects the same text in both places.
  EXPECT_EQ(exchange[3], (std::pair<std::string, std::string>{"redirect_uri", redirect}));
  EXPECT_EQ(exchange[4].first, "code_verifier");
  // 32 bytes in unpadded base64url make 43 characters, which is also the shortest verifier PKCE
  // allows.
  EXPECT_EQ(exchange[4].second.size(), 43u);
  // Hashing the verifier from the exchange must give the challenge from the consent address, which
  // proves that both belong to one sign-in.
  EXPECT_EQ(query_param_value(consent, "code_challenge"), oauth::pkce_s256_challenge(exchange[4].second));
  // The state travels through the browser in the open, while the verifier must stay unknown until
  // the exchange, so the two may not be the same value.
  EXPECT_NE(query_param_value(consent, "state"), exchange[4].second);

  // The question mark in the prefix keeps "/v1.0/me/calendars" out of the match.
  EXPECT_EQ(graph_->graph_requests("/v1.0/me?").at(0).target, "/v1.0/me?$select=id,mail,userPrincipalName");
  // The clock stands still at 1800000000 s, so the expiry can be compared exactly: 1800000000 +
  // 3599 = 1800003599.
  EXPECT_EQ(stored_credential(), (OutlookCredential{"at-9", "rt-9", now_s() + 3599, "me@example.com", "client-1",
                                                    "openid profile offline_access User.Read Calendars.ReadWrite"}));
  EXPECT_EQ(generation(), before + 2);  // once at the start, once at the save
}

// Runs one sign-in per callback form. A callback with the wrong path, state or code gets 400 and
// the wait goes on; one with the right state and an error parameter ends the sign-in. The
// "refused" case also holds a code, so error wins over code, and "empty error" shows that the
// parameter's presence counts, not its value.
TEST_F(OutlookConnectTest, WhatEachCallbackDecides) {
  token_reply(kGrant);
  struct Case {
    const char* name;
    std::function<std::string(const std::string& state)> target;
    long page;
    std::optional<std::string> ends_with;  // nothing: keeps waiting
  } cases[] = {
      {"other path", [](const std::string&) { return "/callback?code=c"; }, 400, std::nullopt},
      {"no code", [](const std::string& s) { return "/?state=" + s; }, 400, std::nullopt},
      {"empty code", [](const std::string& s) { return "/?state=" + s + "&code="; }, 400, std::nullopt},
      {"wrong state", [](const std::string& s) { return "/?state=" + s + "x&code=c"; }, 400, std::nullopt},
      {"refused", [](const std::string& s) { return "/?state=" + s + "&error=access_denied&code=c"; }, 400,
       errors::kSignInRefused},
      {"empty error", [](const std::string& s) { return "/?error=&state=" + s; }, 400, errors::kSignInRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayedBrowser browser;
    browser.addresses = [&c](const std::string& state, const std::string& base) {
      std::vector<std::string> urls{base + c.target(state)};
      // Added only where the first callback should not end the sign-in. Success through this
      // second address proves that the listener was still waiting.
      if (!c.ends_with) urls.push_back(base + "/?code=good&state=" + state);  // the real callback afterwards
      return urls;
    };
    auto result = connect(browser);
    ASSERT_GE(browser.answers.size(), 1u);
    EXPECT_EQ(browser.answers[0].status, c.page);
    if (c.ends_with) {
      EXPECT_EQ(result.error(), *c.ends_with);
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(browser.answers.at(1).status, 200);
    }
  }
}

TEST_F(OutlookConnectTest, AnyRequestButAGetKeepsWaiting) {
  token_reply(kGrant);
  PlayedBrowser browser;
  browser.addresses = [](const std::string& state, const std::string& base) {
    // The POST carries a code and the right state, so its method is the only reason left for the
    // 400. It is sent from inside the callback and therefore reaches the listener before the GET
    // returned below.
    net::Request post;
    post.method = "POST";
    post.url = base + "/?code=c&state=" + state;
    post.body = "";
    auto outcome = net::send(post);
    EXPECT_EQ(std::get<net::Reply>(outcome).status, 400);
    return std::vector<std::string>{base + "/?code=c&state=" + state};
  };
  auto result = connect(browser);
  ASSERT_TRUE(result.ok()) << result.error();
}

// The grant has only Calendars.Read and no expires_in, and the profile's mail is an empty string.
// The connect must still succeed, take userPrincipalName as the account and mark everything
// read-only.
TEST_F(OutlookConnectTest, ReadOnlyGrantAndTheAccountsOtherNames) {
  token_reply(R"({"access_token":"at-9","refresh_token":"rt-9","scope":"openid Calendars.Read"})");
  {
    // The inner block releases the lock before connect() runs, as the fake needs the same data to
    // answer.
    auto guard = graph_->lock();
    graph_->data().me = parse_json(R"({"id":"u1","mail":"","userPrincipalName":"me@contoso.com"})").value();
  }
  PlayedBrowser browser;
  browser.addresses = [](const std::string& state, const std::string& base) {
    return std::vector<std::string>{base + "/?code=c&state=" + state};
  };
  auto connection = connect(browser);
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->account, "me@contoso.com");
  EXPECT_EQ(connection->canWrite, false);
  // "work" has canEdit set in the fake, so it is the granted scope that takes the write access
  // away here.
  for (const auto& calendar : connection->calendars) EXPECT_FALSE(calendar.writable) << calendar.id;
  EXPECT_EQ(stored_credential()->scope, "openid Calendars.Read");
}

TEST_F(OutlookConnectTest, FailuresAfterTheCallbackStoreNothing) {
  struct Case {
    const char* grant;
    const char* me;
    std::string error;
  } cases[] = {
      {R"({"access_token":"a","refresh_token":"r","scope":"openid User.Read"})", nullptr, errors::kNoCalendarScope},
      {R"({"access_token":"a","scope":"Calendars.Read"})", nullptr, errors::kNoRefreshToken},
      {R"({"access_token":"a","refresh_token":"r","scope":"Calendars.Read"})", R"({"displayName":"x"})",
       std::string(calendar::errors::kMicrosoftAccountUnreadable)},
  };
  // An older credential is stored first, so the final comparison shows that a failed connect
  // neither overwrites nor deletes it.
  store_credential(valid_credential());
  const auto before = stored_text();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grant);
    token_reply(c.grant);
    // The changed profile stays in the fake for later rounds, so a case added after this one would
    // see it too.
    if (c.me) {
      auto guard = graph_->lock();
      graph_->data().me = parse_json(c.me).value();
    }
    PlayedBrowser browser;
    browser.addresses = [](const std::string& state, const std::string& base) {
      return std::vector<std::string>{base + "/?code=c&state=" + state};
    };
    EXPECT_EQ(connect(browser).error(), c.error);
  }
  EXPECT_EQ(stored_text(), before);
}

// The counter moves while the first connect waits, and no address is returned, so only the moved
// counter can end the wait before the ten seconds are up. No token request may follow.
TEST_F(OutlookConnectTest, ASecondConnectEndsTheWaitingOne) {
  store_credential(valid_credential());
  const auto before = stored_text();
  PlayedBrowser browser;
  browser.addresses = [](const std::string&, const std::string&) {
    EXPECT_TRUE(bump_calendar_auth_generation(outlook_auth_lock()).ok());  // another connect starts
    return std::vector<std::string>{};
  };
  EXPECT_EQ(connect(browser).error(), errors::kAuthMoved);
  EXPECT_EQ(stored_text(), before);
  EXPECT_TRUE(graph_->token_requests().empty());
}

TEST_F(OutlookConnectTest, AConnectionBeingReadIsDroppedUnansweredWhenTheSignInMoves) {
  // A starting value that no answer could leave behind: if the callback never ran, the final
  // comparison with "" fails.
  std::string answer = "not read";
  PlayedBrowser browser;
  browser.addresses = [&answer](const std::string&, const std::string& base) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    const auto port = static_cast<unsigned short>(std::stoi(base.substr(base.rfind(':') + 1)));
    socket.connect({asio::ip::address_v4::loopback(), port});
    // Only part of a request line, so the listener is left in the middle of reading. The pause
    // after it gives the listener time to accept the connection and start reading before the
    // counter moves.
    asio::write(socket, asio::buffer(std::string("GET /?code=c")));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(bump_calendar_auth_generation(outlook_auth_lock()).ok());  // another connect starts
    // The blank line that ends a request head is still missing, so the request stays incomplete.
    asio::write(socket, asio::buffer(std::string("&state=s HTTP/1.1\r\n")));
    answer.clear();
    asio::error_code ec;
    char buf[512];
    while (true) {
      std::size_t n = socket.read_some(asio::buffer(buf), ec);
      // A close and a reset both end the loop; the test only asks whether any bytes came first.
      if (ec) break;
      answer.append(buf, n);
    }
    return std::vector<std::string>{};
  };
  EXPECT_EQ(connect(browser).error(), errors::kAuthMoved);
  EXPECT_EQ(answer, "");
}

// Connections of other local programs (one that sends nothing, one with a
// request that is not even a head) neither delay nor end the sign-in.
TEST_F(OutlookConnectTest, SilentAndMalformedConnectionsDoNotHoldUpTheCallback) {
  token_reply(kGrant);
  // Declared outside the callback so that the silent socket stays open during the whole sign-in
  // and can be read afterwards.
  asio::io_context io;
  asio::ip::tcp::socket silent(io);
  std::string garbage_answer;
  PlayedBrowser browser;
  browser.addresses = [&](const std::string& state, const std::string& base) {
    const auto port = static_cast<unsigned short>(std::stoi(base.substr(base.rfind(':') + 1)));
    silent.connect({asio::ip::address_v4::loopback(), port});
    asio::ip::tcp::socket garbage(io);
    garbage.connect({asio::ip::address_v4::loopback(), port});
    // The answer to this request is read to its end before the real address is returned, so the
    // listener has dealt with both strangers' connections by the time the callback comes.
    asio::write(garbage, asio::buffer(std::string("\x01\x02 ::: \r\n\r\n")));
    asio::error_code ec;
    char buf[512];
    while (!ec) garbage_answer.append(buf, garbage.read_some(asio::buffer(buf), ec));
    return std::vector<std::string>{base + "/?code=good&state=" + state};
  };
  auto result = connect(browser);
  ASSERT_TRUE(result.ok()) << result.error();
  // Counts only the addresses the played browser fetched; the two raw sockets are not among them.
  ASSERT_EQ(browser.answers.size(), 1u);
  EXPECT_EQ(browser.answers[0].status, 200);
  EXPECT_TRUE(garbage_answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << garbage_answer.substr(0, 40);
  // The silent connection was still waiting when the sign-in ended: it was
  // closed without an answer, not answered after its read time ran out.
  std::string unread;
  asio::error_code ec;
  char buf[512];
  while (!ec) unread.append(buf, silent.read_some(asio::buffer(buf), ec));
  EXPECT_EQ(unread, "");
}

TEST_F(OutlookConnectTest, NobodyComesBackInTime) {
  request_.sign_in_time = 300ms;
  // Reports success without fetching anything, so the 300 ms limit is what ends the wait. The
  // single step shows that opening the browser is reported before the wait begins.
  request_.shell_opener = [](const std::string&) { return ok(); };  // the page never loads
  EXPECT_EQ(outlook_connect_task(request_, *env_).error(), errors::kSignInTimedOut);
  EXPECT_EQ(steps_, std::vector<std::string>{"\"browser_opened\""});
}

TEST_F(OutlookConnectTest, AProgressChannelThatFailsIsDropped) {
  token_reply(kGrant);
  request_.on_progress = [this](const std::string& step) -> Status {
    steps_.push_back(step);
    // Fails on the second of four steps. The connect must still succeed, and the count staying at
    // 2 shows that the channel is not called again.
    if (steps_.size() == 2) return fail("window closed");
    return ok();
  };
  PlayedBrowser browser;
  browser.addresses = [](const std::string& state, const std::string& base) {
    return std::vector<std::string>{base + "/?code=c&state=" + state};
  };
  ASSERT_TRUE(connect(browser).ok());
  EXPECT_EQ(steps_.size(), 2u);

  // Having no progress channel at all is allowed as well.
  request_.on_progress = nullptr;
  PlayedBrowser again;
  again.addresses = browser.addresses;
  EXPECT_TRUE(connect(again).ok());
}

// The client id is checked before anything else happens: no browser opens and the counter stays
// put, so a connect that cannot start does not end another one that is waiting.
TEST_F(OutlookConnectTest, WithoutAClientNothingStarts) {
  env_->client_id = "";
  const uint64_t before = generation();
  bool opened = false;
  request_.shell_opener = [&](const std::string&) {
    opened = true;
    return ok();
  };
  EXPECT_EQ(outlook_connect_task(request_, *env_).error(), errors::kClientUnconfigured);
  EXPECT_FALSE(opened);
  EXPECT_EQ(generation(), before);
}

}  // namespace
}  // namespace zarp::calendar::outlook
