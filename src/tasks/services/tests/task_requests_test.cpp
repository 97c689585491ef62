// The dispatcher's shared rules: status without a record, the account check
// before any request, the saved record's two readings, a disconnect that
// overtakes a sign-in, and writes the saved settings do not back, refused for
// every service before anything is sent.
#include <asio.hpp>

#include <functional>
#include <thread>

#include "task_fixture.h"
#include "zarp/credentials/store.h"
#include "zarp/tasks/task_sign_in.h"
#include "zarp/testing/json.h"

namespace zarp::tasks::testing {
namespace {

using zarp::test_support::j;

struct TaskRequests : TaskServicesFixture {};

TEST_F(TaskRequests, StatusAndTheSavedRecord) {
  // Neither service has a record yet, and still the answers differ in hasClient, so that value
  // does not depend on a saved record.
  EXPECT_EQ(dump_json(run(TaskProvider::microsoft_todo, "status", nullptr).value()),
            R"({"connected":false,"hasClient":true})");
  EXPECT_EQ(dump_json(run(TaskProvider::dida, "status", nullptr).value()), R"({"connected":false,"hasClient":false})");
  // Written past connect() to leave a record with a token and nothing else. status words the
  // failure differently from read and move, which share one text.
  ASSERT_TRUE(credentials::credential_write(*store, env.credential_service, "todoist", R"({"access_token":"x"})").ok());
  EXPECT_EQ(run(TaskProvider::todoist, "status", nullptr).error(), "Invalid task authorization");
  EXPECT_EQ(run(TaskProvider::todoist, "read", j(R"({"account":""})")).error(), "Invalid saved task authorization");
  EXPECT_EQ(run(TaskProvider::google_tasks, "read", j(R"({"account":""})")).error(),
            "Task account is unavailable; connect or unlock the credential store");
  // The unreadable record is reported ahead of the unknown operation name; with a good record and
  // the right account, the same move below gets as far as the name.
  EXPECT_EQ(run(TaskProvider::todoist, "move", j("{}")).error(), "Invalid saved task authorization");

  connect(TaskProvider::todoist, "acct", "todoist-token-000000000000");
  const std::size_t before = todoist_server->requests().size();
  // A missing account, a number, a padded name and a payload that is no object count as a changed
  // account. The leading space in " acct" shows that the names are compared without trimming.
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
  // The nested run() disconnects while the outer connect is still inside open_browser. The sign-in
  // then gets a good callback and has to notice the change before it saves.
  env.open_browser = [&](const std::string& url) {
    // While the browser is open the user disconnects; then the callback comes.
    EXPECT_TRUE(run(TaskProvider::google_tasks, "disconnect", nullptr).ok());
    const std::string redirect = "redirect_uri=http%3A%2F%2F127.0.0.1%3A";
    // stoi stops at the first character that is no digit, so whatever follows the port in the
    // encoded address does no harm.
    const std::size_t at = url.find(redirect) + redirect.size();
    const int port = std::stoi(url.substr(at));
    const std::size_t state_at = url.find("&state=") + 7;
    // The state is cut out still percent-encoded and goes back in that form, so it needs no
    // decoding here.
    const std::string state = url.substr(state_at, url.find('&', state_at) - state_at);
    // Runs on its own thread because the read below lasts until the connection is closed, and the
    // sign-in cannot answer before open_browser returns.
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
  // The thread exists only if open_browser was called; joining an empty one would throw, and
  // destroying one that was not joined would end the process.
  if (disconnect.joinable()) disconnect.join();
  EXPECT_FALSE(saved(TaskProvider::google_tasks));
}

TEST_F(TaskRequests, WritesTheSavedSettingsDoNotBackSendNothingToAnyService) {
  struct Service {
    TaskProvider provider;
    const char* key;
    const char* token;
    const net::testing::FakeHttpServer* server;
  };
  const Service services[] = {
      {TaskProvider::microsoft_todo, "microsoft-todo", "graph-token", graph_server.get()},
      {TaskProvider::google_tasks, "google-tasks", "google-token", google_server.get()},
      {TaskProvider::todoist, "todoist", "todoist-token-000000000000", todoist_server.get()},
      {TaskProvider::dida, "dida", "dida-token-0000000000000", dida_server.get()},
  };
  struct Case {
    const char* name;
    const char* action;
    // Breaks one thing in settings that would otherwise allow the write. Setting the document to
    // null stands for having none saved.
    std::function<void(Json& settings, Json& document)> change;
    std::string text;
  };
  const Case cases[] = {
      {"list not selected", "save", [](Json& s, Json&) { s["selectedIds"] = Json::array(); },
       "Task list is not enabled for synchronization"},
      {"sync off", "save", [](Json& s, Json&) { s["enabled"] = false; },
       "Task list is not enabled for synchronization"},
      {"settings of another account", "delete", [](Json& s, Json&) { s["account"] = "someone-else"; },
       "Task list is not enabled for synchronization"},
      {"no create intent", "save", [](Json& s, Json&) { s["links"]["app1"]["pendingCreate"] = false; },
       "New task create intent is not saved"},
      {"read-only list", "save", [](Json& s, Json&) { s["lists"][0]["writable"] = false; },
       "Task list is read-only or unavailable"},
      {"local task restored", "delete", [](Json&, Json& d) { d["tasks"] = j(R"([{"id":"app2"}])"); },
       "Local task was restored; remote deletion cancelled"},
      {"no recovery copy", "delete", [](Json& s, Json&) { s.erase("retiredItems"); },
       "Task deletion recovery checkpoint is not saved"},
      {"no saved document", "save", [](Json&, Json& d) { d = nullptr; }, "Task connection is not saved"},
  };
  // The same copy goes into the saved retiredItems and into the delete request, so a delete case
  // is refused for its own change and not for a mismatch between the two.
  const Json previous = j(R"({"id":"r2","listId":"list-1","title":"Old","notes":"","priority":0,"completed":false,
                              "version":""})");
  for (const Service& service : services) {
    connect(service.provider, "user-1", service.token);
    for (const Case& c : cases) {
      Json base = j(R"({"tasks":[{"id":"app1"}],"taskSync":{}})");
      // app1 is a task waiting to be created, for the save cases; app2 is already linked to r2 and
      // retired, for the delete cases.
      Json settings = j(R"({"enabled":true,"account":"user-1","selectedIds":["list-1"],
          "lists":[{"id":"list-1","title":"Work","writable":true}],
          "links":{"app1":{"taskId":"app1","listId":"list-1","pendingCreate":true},
                   "app2":{"taskId":"app2","listId":"list-1","reminderId":"r2"}},
          "retiredLinks":{"app2":{"reminderId":"r2"}}})");
      settings["retiredItems"]["app2"] = previous;
      c.change(settings, base);
      // The settings are placed in the document after the change has run, so a nulled document has
      // to be caught first or it would be given a taskSync.
      if (base.is_null()) {
        document.reset();
      } else {
        base["taskSync"][service.key] = settings;
        document = base;
      }
      Json request = {
          {"account", "user-1"}, {"listId", "list-1"}, {"operationId", "0a1b2c3d-0000-4000-8000-000000000001"}};
      if (std::string_view(c.action) == "save") {
        request["clientId"] = "app1";
        request["value"] = j(R"({"title":"Refused","notes":"","priority":0,"completed":false})");
      } else {
        request["id"] = "r2";
        request["previous"] = previous;
      }
      // The server's record grows from case to case, so the test compares counts taken around this
      // one request.
      const std::size_t sent = service.server->requests().size();
      const Result<Json> refused = run(service.provider, c.action, request);
      // An accepted write reads as "written", which no case expects.
      EXPECT_EQ(refused.ok() ? "written" : refused.error(), c.text) << service.key << ": " << c.name;
      EXPECT_EQ(service.server->requests().size(), sent) << service.key << ": " << c.name << " reached the service";
    }
  }
}

}  // namespace
}  // namespace zarp::tasks::testing
