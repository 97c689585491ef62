// The browser sign-in: the loopback wait's verdicts on each kind of request,
// and whole Google Tasks and Microsoft To Do sign-ins with a browser that
// follows the redirect.
#include <asio.hpp>

#include <thread>

#include "task_fixture.h"
#include "zarp/base/encoding.h"
#include "zarp/oauth/query_params.h"
#include "zarp/tasks/task_sign_in.h"
#include "zarp/testing/json.h"

namespace zarp::tasks::testing {
namespace {

using zarp::test_support::j;

// Sends one raw request to the loopback address and port and returns the whole answer.
std::string send_raw(uint16_t port, const std::string& request, const char* address = "127.0.0.1") {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address(address), port});
  asio::write(socket, asio::buffer(request));
  std::string answer;
  asio::error_code ec;
  char buffer[4096];
  // Reads until the other side closes the connection, which shows up as an error code; a read that
  // fails yields no bytes, so nothing is lost by leaving before the append.
  while (true) {
    const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
    if (ec) break;
    answer.append(buffer, n);
  }
  return answer;
}

// The target is pasted in as it is, so that a test can send one that is no valid URL.
std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n"; }

TEST(TaskCallbackWait, VerdictsOnEachRequest) {
  struct Case {
    std::vector<std::string> requests;  // sent in order; the last one decides
    std::string outcome;                // the code, or the failure
    std::string last_status;
  };
  // Requests before the last must get a 400 and leave the wait running: another path, a wrong
  // state even with an error, an empty code, a POST, a broken request line. A right state ends it,
  // with a code or with an error, and the denied sign-in is answered 400 as well. The path /
  // serves as well as /callback, and state=X&state=S passes although its first value is wrong.
  const Case cases[] = {
      {{get("/favicon.ico"), get("/callback?state=S&code=c1")}, "c1", "200 OK"},
      {{get("/?state=S&code=c2")}, "c2", "200 OK"},
      {{get("/callback?state=X&error=access_denied"), get("/callback?state=S&error=access_denied")},
       "Task sign-in was cancelled or denied",
       "400 Bad Request"},
      {{get("/callback?state=S&code="), get("/callback?state=X&state=S&code=c3")}, "c3", "200 OK"},
      {{"POST /callback?state=S&code=c4 HTTP/1.1\r\n\r\n", get("/callback?state=S&code=c5")}, "c5", "200 OK"},
      // A target that is no URL carries no state: any local program could
      // send it, so it ends nothing.
      {{get(":99999/callback?state=S&error=access_denied"), get("/callback?state=S&code=c6")}, "c6", "200 OK"},
      {{"GET\r\n\r\n", "\r\n\r\n", get("/callback?state=S&code=c7")}, "c7", "200 OK"},
  };
  for (const Case& c : cases) {
    Result<oauth::LoopbackListener> listener = oauth::LoopbackListener::bind();
    ASSERT_TRUE(listener.ok());
    const uint16_t port = *listener->port();
    std::vector<std::string> answers;
    // wait_for_task_callback blocks this thread, so the requests come from another. Each send_raw
    // returns after its answer is complete, which fixes the order in which the wait sees them.
    std::thread browser([&] {
      for (const std::string& request : c.requests) answers.push_back(send_raw(port, request));
    });
    Result<std::string> outcome = wait_for_task_callback({&*listener}, "S", TaskProvider::google_tasks, "en", "default",
                                                         std::chrono::seconds(20));
    // answers is filled by the other thread without a lock, so it may be read only after the join.
    browser.join();
    EXPECT_EQ(outcome.ok() ? *outcome : outcome.error(), c.outcome) << c.requests.back();
    ASSERT_EQ(answers.size(), c.requests.size());
    // Adding to i, not subtracting from the unsigned size, leaves out the last answer with no risk
    // of wrapping round.
    for (std::size_t i = 0; i + 1 < answers.size(); ++i)
      EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 400 Bad Request\r\n")) << answers[i].substr(0, 40);
    EXPECT_TRUE(answers.back().starts_with("HTTP/1.1 " + c.last_status + "\r\n")) << answers.back().substr(0, 40);
    // The body starts 4 characters after the point where the blank line's two line ends begin;
    // with a body of 120 bytes the header has to say 120.
    const std::size_t body = answers.back().find("\r\n\r\n") + 4;
    EXPECT_NE(answers.back().find("Content-Length: " + std::to_string(answers.back().size() - body)),
              std::string::npos);
  }
}

// A connection that sends nothing holds no one up: the browser's callback
// behind it is served while it is still open, and it gets no answer.
TEST(TaskCallbackWait, ASilentConnectionDoesNotDelayTheCallback) {
  Result<oauth::LoopbackListener> listener = oauth::LoopbackListener::bind();
  ASSERT_TRUE(listener.ok());
  const uint16_t port = *listener->port();
  asio::io_context io;
  asio::ip::tcp::socket silent(io);
  // Connected before the browser thread starts, so it stands first in the listener's queue.
  silent.connect({asio::ip::make_address("127.0.0.1"), port});
  std::string answer;
  std::thread browser([&] { answer = send_raw(port, get("/callback?state=S&code=fast")); });
  Result<std::string> outcome =
      wait_for_task_callback({&*listener}, "S", TaskProvider::google_tasks, "en", "default", std::chrono::seconds(20));
  browser.join();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(*outcome, "fast");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 40);
  // The wait ended with the silent connection still unread: it is closed
  // without a word (never judged as a bad request after its read time).
  std::string unread;
  asio::error_code ec;
  char buffer[512];
  // Ends when the other side closes, whether that shows as end of file or as a reset; the last,
  // failed read adds nothing.
  while (!ec) {
    const std::size_t n = silent.read_some(asio::buffer(buffer), ec);
    unread.append(buffer, n);
  }
  EXPECT_EQ(unread, "");
}

TEST(TaskCallbackWait, EndsAtItsDeadline) {
  Result<oauth::LoopbackListener> listener = oauth::LoopbackListener::bind();
  // Nobody connects, so the 120 milliseconds run out; locale and theme may be left open.
  EXPECT_EQ(wait_for_task_callback({&*listener}, "S", TaskProvider::todoist, std::nullopt, std::nullopt,
                                   std::chrono::milliseconds(120))
                .error(),
            "Task sign-in timed out; start a new connection in the app");
}

struct GoogleSignIn : TaskServicesFixture {};

TEST_F(GoogleSignIn, BrowserSignInStoresTheAuthorizationWithItsIdentity) {
  // Starts from the settings the fixture put in place, so the addresses still lead to the fakes
  // and just the client differs. scoped is a local and goes before the fixture drops its own
  // settings.
  TaskServiceSettings settings = task_service_settings();
  settings.clients.google_client_id = "google-client";
  settings.clients.google_client_secret = "google-secret";
  ScopedTaskServiceSettings scoped(settings);
  google.add_list({{"id", "g-list"}, {"title", "My Tasks"}});
  std::string opened;
  std::thread browser;
  env.open_browser = [&](const std::string& url) {
    opened = url;
    const std::string query = url.substr(url.find('?') + 1);
    const oauth::QueryPairs pairs = oauth::form_query_pairs(query);
    // The pairs come back decoded, so the redirect is a plain URL and its last colon is the one
    // before the port; stoi then stops at whatever follows the digits.
    const std::string redirect = *oauth::first_query_value(pairs, "redirect_uri");
    const std::string state = *oauth::first_query_value(pairs, "state");
    const uint16_t port = static_cast<uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
    // Captures copies, because the thread outlives this call and its locals. The state was decoded
    // above and holds a colon, so it is encoded again for the callback's query.
    browser = std::thread(
        [port, state] { send_raw(port, get("/callback?code=the-code&state=" + percent_encode_unreserved(state))); });
    return ok();
  };
  Result<Json> connected = run(TaskProvider::google_tasks, "connect", j(R"({"locale":"zh","theme":"dracula"})"));
  if (browser.joinable()) browser.join();
  ASSERT_TRUE(connected.ok()) << connected.error();
  EXPECT_EQ((*connected)["account"], "google-user-1");
  EXPECT_EQ((*connected)["label"], "g@example.com");
  EXPECT_TRUE(opened.ends_with("&code_challenge_method=S256&access_type=offline&prompt=consent")) << opened;
  EXPECT_NE(opened.find("&state=zc%3A"), std::string::npos) << opened;
  // at(0) throws if no code was ever exchanged, which fails the test here and not on an empty
  // form.
  const std::string form = google_tokens->forms().at(0);
  EXPECT_TRUE(form.starts_with("client_id=google-client&grant_type=authorization_code&code=the-code&redirect_uri="))
      << form;
  EXPECT_TRUE(form.ends_with("&client_secret=google-secret")) << form;
  EXPECT_NE(form.find("&code_verifier="), std::string::npos);
  const TaskAuthorization stored = saved(TaskProvider::google_tasks).value();
  EXPECT_EQ(stored.refresh_token, "refresh-from-code");
  EXPECT_EQ(stored.client_id, "google-client");
  EXPECT_EQ(stored.scope, "https://www.googleapis.com/auth/tasks openid email");
}

struct MicrosoftSignIn : TaskServicesFixture {};

// To Do's redirect names "localhost", which a browser may reach over IPv4 or
// IPv6: both listeners take the callback on the same port.
TEST_F(MicrosoftSignIn, BrowserSignInReturnsOnEitherLoopbackAddress) {
  TaskServiceSettings settings = task_service_settings();
  settings.clients.microsoft_client_id = "ms-client";
  ScopedTaskServiceSettings scoped(settings);
  graph.add_list({{"id", "ms-list"}, {"displayName", "Tasks"}});
  // Both rounds share the fixture, so the second signs in while the first one's record is in the
  // store.
  for (const char* address : {"127.0.0.1", "::1"}) {
    std::string opened, redirect;
    std::thread browser;
    // Set again in each round because it refers to that round's opened, redirect and browser,
    // which are gone when the round ends.
    env.open_browser = [&](const std::string& url) {
      opened = url;
      const oauth::QueryPairs pairs = oauth::form_query_pairs(url.substr(url.find('?') + 1));
      redirect = *oauth::first_query_value(pairs, "redirect_uri");
      const std::string state = *oauth::first_query_value(pairs, "state");
      const auto port = static_cast<uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
      browser = std::thread([port, state, address] {
        // The callback comes on the path /, as the redirect for this service ends in a slash.
        send_raw(port, get("/?code=the-code&state=" + percent_encode_unreserved(state)), address);
      });
      return ok();
    };
    Result<Json> connected = run(TaskProvider::microsoft_todo, "connect", j("{}"));
    if (browser.joinable()) browser.join();
    ASSERT_TRUE(connected.ok()) << address << ": " << connected.error();
    EXPECT_EQ(dump_json(*connected), R"({"account":"ms-user-1","label":"me@example.com",)"
                                     R"("lists":[{"id":"ms-list","title":"Tasks","writable":true,"isInbox":false}]})")
        << address;
    EXPECT_TRUE(redirect.starts_with("http://localhost:") && redirect.ends_with("/")) << redirect;
    EXPECT_TRUE(opened.ends_with("&code_challenge_method=S256&prompt=select_account")) << opened;
    // back() is this round's form; the first round's is still in the list during the second.
    const oauth::QueryPairs form = oauth::form_query_pairs(microsoft_tokens->forms().back());
    EXPECT_EQ(oauth::first_query_value(form, "client_id"), "ms-client");
    EXPECT_EQ(oauth::first_query_value(form, "code"), "the-code");
    // An OAuth server may refuse the code when the two addresses differ, so the port has to be the
    // one from the browser's URL.
    EXPECT_EQ(oauth::first_query_value(form, "redirect_uri"), redirect) << "the same address as the browser's";
    EXPECT_FALSE(oauth::first_query_value(form, "client_secret")) << "To Do is a public client";
    const TaskAuthorization stored = saved(TaskProvider::microsoft_todo).value();
    EXPECT_EQ(stored.account, "ms-user-1");
    EXPECT_EQ(stored.refresh_token, "refresh-from-code");
    EXPECT_EQ(stored.client_id, "ms-client");
    EXPECT_EQ(stored.scope, "openid profile offline_access User.Read Tasks.ReadWrite");
  }
}

}  // namespace
}  // namespace zarp::tasks::testing
