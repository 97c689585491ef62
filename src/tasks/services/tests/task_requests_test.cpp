// The dispatcher's shared rules: status without a record, the account check
// before any request, the saved record's two readings, and a disconnect that
// overtakes a sign-in.
#include <asio.hpp>

#include <thread>

#include "task_fixture.h"
#include "zarp/credentials/store.h"
#include "zarp/tasks/task_sign_in.h"

namespace zarp::tasks::testing {
namespace {

Json j(std::string_view text) { return parse_json(text).value(); }

struct TaskRequests : TaskServicesFixture {};

TEST_F(TaskRequests, StatusAndTheSavedRecord) {
  EXPECT_EQ(dump_json(run(TaskProvider::microsoft_todo, "status", nullptr).value()),
            R"({"connected":false,"hasClient":true})");
  EXPECT_EQ(dump_json(run(TaskProvider::dida, "status", nullptr).value()), R"({"connected":false,"hasClient":false})");
  ASSERT_TRUE(credentials::credential_write(*store, env.credential_service, "todoist", R"({"access_token":"x"})").ok());
  EXPECT_EQ(run(TaskProvider::todoist, "status", nullptr).error(), "Invalid task authorization");
  EXPECT_EQ(run(TaskProvider::todoist, "read", j(R"({"account":""})")).error(), "Invalid saved task authorization");
  EXPECT_EQ(run(TaskProvider::google_tasks, "read", j(R"({"account":""})")).error(),
            "Task account is unavailable; connect or unlock the credential store");
  EXPECT_EQ(run(TaskProvider::todoist, "move", j("{}")).error(), "Invalid saved task authorization");

  connect(TaskProvider::todoist, "acct", "todoist-token-000000000000");
  const std::size_t before = todoist_server->requests().size();
  for (const char* payload : {R"({})", R"({"account":5})", R"({"account":" acct"})", "null"})
    EXPECT_EQ(run(TaskProvider::todoist, "read", j(payload)).error(), "Task account changed; refresh the connection")
        << payload;
  EXPECT_EQ(todoist_server->requests().size(), before);
  EXPECT_EQ(run(TaskProvider::todoist, "move", j(R"({"account":"acct"})")).error(), "Unknown task operation");

  EXPECT_TRUE(run(TaskProvider::todoist, "disconnect", nullptr)->is_null());
  EXPECT_EQ(run(TaskProvider::todoist, "status", nullptr)->at("connected"), false);
}

TEST_F(TaskRequests, TokensAreCheckedBeforeAnythingElse) {
  struct Case {
    TaskProvider provider;
    std::string token;
    std::string text;
  };
  const Case cases[] = {
      {TaskProvider::todoist, std::string(19, 'a'), "Invalid task API token"},
      {TaskProvider::todoist, "abcdefghij klmnopqrstu", "Invalid task API token"},
      {TaskProvider::microsoft_todo, std::string(30, 'a'), "Invalid task API token"},
      {TaskProvider::dida, "   ", "Connect Dida365 with an API token from Settings > Account > API Token"},
      {TaskProvider::todoist, "", "Todoist browser sign-in is not configured; connect with an API token"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.provider, "connect", {{"token", c.token}}).error(), c.text) << c.token;
  EXPECT_EQ(run(TaskProvider::todoist, "connect", {{"token", std::string(20, 'a')}}).error(),
            "Task authorization expired; reconnect the account")
      << "a well-formed token reaches the service, which refuses it";
}

TEST_F(TaskRequests, ADisconnectDuringSignInWins) {
  google.add_list({{"id", "g-list"}, {"title", "My Tasks"}});
  std::thread disconnect;
  env.open_browser = [&](const std::string& url) {
    // While the browser is open the user disconnects; then the callback comes.
    EXPECT_TRUE(run(TaskProvider::google_tasks, "disconnect", nullptr).ok());
    const std::string redirect = "redirect_uri=http%3A%2F%2F127.0.0.1%3A";
    const std::size_t at = url.find(redirect) + redirect.size();
    const int port = std::stoi(url.substr(at));
    const std::size_t state_at = url.find("&state=") + 7;
    const std::string state = url.substr(state_at, url.find('&', state_at) - state_at);
    disconnect = std::thread([port, state] {
      asio::io_context io;
      asio::ip::tcp::socket socket(io);
      socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)});
      asio::write(socket, asio::buffer("GET /callback?code=c&state=" + state + " HTTP/1.1\r\n\r\n"));
      asio::error_code ec;
      char buffer[512];
      while (!ec) socket.read_some(asio::buffer(buffer), ec);
    });
    return ok();
  };
  EXPECT_EQ(run(TaskProvider::google_tasks, "connect", j("{}")).error(), "Task connection changed during sign-in");
  if (disconnect.joinable()) disconnect.join();
  EXPECT_FALSE(saved(TaskProvider::google_tasks));
}

}  // namespace
}  // namespace zarp::tasks::testing
