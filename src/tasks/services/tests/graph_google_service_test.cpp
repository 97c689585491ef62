// Microsoft To Do and Google Tasks against their fakes: paged snapshots that
// arrive whole, writes with entity tags, and the refresh of an expiring
// authorization, once.
#include <ctime>

#include "task_fixture.h"

namespace zarp::tasks::testing {
namespace {

Json j(std::string_view text) { return parse_json(text).value(); }

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

struct GraphGoogle : TaskServicesFixture {
  GraphGoogle() {
    graph.page_size = 2;
    google.page_size = 2;
    graph.add_list({{"id", "ms-list"}, {"displayName", "Tasks"}});
    google.add_list({{"id", "g-list"}, {"title", "My Tasks"}});
    google.add_list({{"id", "g-empty"}, {"title", "Empty"}});
    for (int i = 0; i < 5; ++i) {
      graph.add_task("ms-list", {{"title", "T" + std::to_string(i)},
                                 {"status", "notStarted"},
                                 {"importance", "normal"},
                                 {"@odata.etag", "W/\"e" + std::to_string(i) + "\""}});
      google.add_task(
          "g-list",
          {{"title", "G" + std::to_string(i)}, {"status", "needsAction"}, {"etag", "\"ge" + std::to_string(i) + "\""}});
    }
  }
};

TEST_F(GraphGoogle, PagedSnapshotsArriveWhole) {
  connect(TaskProvider::microsoft_todo, "ms-user-1", "graph-token");
  connect(TaskProvider::google_tasks, "google-user-1", "google-token");
  const Json todo = run(TaskProvider::microsoft_todo, "read", j(R"({"account":"ms-user-1"})")).value();
  ASSERT_EQ(todo["items"].size(), 5u);
  EXPECT_EQ(todo["items"][4]["title"], "T4");
  EXPECT_EQ(todo["items"][4]["listId"], "ms-list");
  EXPECT_EQ(todo["items"][0]["priority"], 5);
  const Json tasks = run(TaskProvider::google_tasks, "read", j(R"({"account":"google-user-1"})")).value();
  EXPECT_EQ(tasks["items"].size(), 5u);
  EXPECT_EQ(tasks["lists"].size(), 2u) << "an empty list still counts";
  std::size_t with_token = 0;
  for (const auto& request : google_server->requests())
    if (request.target.find("pageToken=") != std::string::npos) ++with_token;
  EXPECT_EQ(with_token, 2u) << "tasks in pages of 2: two follow-up pages";
}

TEST_F(GraphGoogle, ACompletedOrEditedTaskIsNotOverwritten) {
  connect(TaskProvider::microsoft_todo, "ms-user-1", "graph-token");
  document = j(R"({"tasks":[{"id":"app1"}],"taskSync":{"microsoft-todo":{"enabled":true,"account":"ms-user-1",
      "selectedIds":["ms-list"],"lists":[{"id":"ms-list","title":"Tasks","writable":true}],
      "links":{"app1":{"taskId":"app1","listId":"ms-list","pendingCreate":true}}}}})");
  Json create = j(R"({"account":"ms-user-1","listId":"ms-list","clientId":"app1",
      "value":{"title":"New","notes":"","priority":1,"completed":false,"due":"2026-03-01","remindAt":"2026-03-01T08:00:00+01:00"}})");
  const Json created = run(TaskProvider::microsoft_todo, "save", create).value();
  const std::string id = created["id"];
  EXPECT_EQ(created["remindAt"], "2026-03-01T07:00:00+00:00");
  EXPECT_EQ(created["due"], "2026-03-01");
  EXPECT_EQ(created["clientId"], "app1");

  (*document)["taskSync"]["microsoft-todo"]["links"]["app1"] = {
      {"taskId", "app1"}, {"listId", "ms-list"}, {"reminderId", id}};
  Json update = create;
  update["id"] = id;
  update["previous"] = created;
  update["value"]["title"] = "Renamed";
  update["value"]["remindAt"] = created["remindAt"];
  const std::size_t before = graph_server->requests().size();
  ASSERT_TRUE(run(TaskProvider::microsoft_todo, "save", update).ok());
  const auto requests = graph_server->requests();
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_EQ(requests.back().method, "PATCH");
  EXPECT_EQ(requests.back().header("If-Match"), created["version"].get<std::string>());
  EXPECT_EQ(parse_json(requests.back().body).value(), j(R"({"title":"Renamed"})")) << "only what changed";
  // The checkpoint is now stale: nothing is written.
  EXPECT_EQ(run(TaskProvider::microsoft_todo, "save", update).error(),
            "Task changed remotely; refresh before trying again");
  EXPECT_EQ(graph.writes(), 2);
}

TEST_F(GraphGoogle, AnExpiringAuthorizationIsRefreshedOnce) {
  graph.set_token("expired-token");  // what the service still accepted before
  graph.set_token("only-fresh-tokens");
  connect(TaskProvider::microsoft_todo, "ms-user-1", "expired-token", now() + 60, "refresh-1");
  Result<Json> first = run(TaskProvider::microsoft_todo, "lists", j(R"({"account":"ms-user-1"})"));
  ASSERT_TRUE(first.ok()) << first.error();
  Result<Json> second = run(TaskProvider::microsoft_todo, "read", j(R"({"account":"ms-user-1"})"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(microsoft_tokens->calls(), 1);
  EXPECT_EQ(microsoft_tokens->forms()[0],
            "client_id=client-1&grant_type=refresh_token&refresh_token=refresh-1&scope=scope");
  const TaskAuthorization stored = saved(TaskProvider::microsoft_todo).value();
  EXPECT_EQ(stored.access_token, "fresh-token-1");
  EXPECT_EQ(stored.refresh_token, "refresh-1") << "a reply without a refresh token keeps the old one";
  EXPECT_GT(stored.expires_at, now() + 3000);

  // A token the service refuses without being near its expiry is not refreshed.
  connect(TaskProvider::google_tasks, "google-user-1", "revoked", now() + 120, "refresh-2");
  EXPECT_EQ(run(TaskProvider::google_tasks, "read", j(R"({"account":"google-user-1"})")).error(),
            "Task authorization expired; reconnect the account");
  EXPECT_EQ(google_tokens->calls(), 0);
  connect(TaskProvider::google_tasks, "google-user-1", "revoked", now() + 10, "");
  EXPECT_EQ(run(TaskProvider::google_tasks, "read", j(R"({"account":"google-user-1"})")).error(),
            "Task account authorization expired; reconnect the account");
}

TEST_F(GraphGoogle, GoogleCreateAndDeleteWithTheEntityTag) {
  connect(TaskProvider::google_tasks, "google-user-1", "google-token");
  document = j(R"({"tasks":[{"id":"app1"}],"taskSync":{"google-tasks":{"enabled":true,"account":"google-user-1",
      "selectedIds":["g-list"],"lists":[{"id":"g-list","title":"My Tasks","writable":true}],
      "links":{"app1":{"taskId":"app1","listId":"g-list","pendingCreate":true}}}}})");
  Json create = j(R"({"account":"google-user-1","listId":"g-list","clientId":"app1",
      "value":{"title":"Buy","notes":"milk","priority":0,"completed":false,"due":"2026-03-02"}})");
  const Json created = run(TaskProvider::google_tasks, "save", create).value();
  const Json stored = google.tasks_of("g-list").back();
  EXPECT_EQ(stored["due"], "2026-03-02T00:00:00Z");
  EXPECT_EQ(stored["notes"], "milk\n\nzarp-calendar://task/app1");
  EXPECT_EQ(stored["status"], "needsAction");

  Json& settings = (*document)["taskSync"]["google-tasks"];
  (*document)["tasks"] = Json::array();
  settings["links"] = {{"app1", {{"taskId", "app1"}, {"listId", "g-list"}, {"reminderId", created["id"]}}}};
  settings["retiredItems"]["app1"] = created;
  settings["retiredLinks"]["app1"] = {{"reminderId", created["id"]}};
  Json remove = {{"account", "google-user-1"}, {"listId", "g-list"}, {"id", created["id"]}, {"previous", created}};
  ASSERT_TRUE(run(TaskProvider::google_tasks, "delete", remove).ok());
  EXPECT_EQ(google_server->requests().back().method, "DELETE");
  EXPECT_EQ(google_server->requests().back().header("If-Match"), created["version"].get<std::string>());
  EXPECT_EQ(google.tasks_of("g-list").size(), 5u);
}

TEST_F(GraphGoogle, UnsafeIdentifiersNeverReachAPath) {
  connect(TaskProvider::google_tasks, "google-user-1", "google-token");
  document = j(R"({"tasks":[],"taskSync":{"google-tasks":{"enabled":true,"account":"google-user-1",
      "selectedIds":["g-list"],"lists":[{"id":"g-list","title":"My Tasks","writable":true}],
      "links":{"x":{"taskId":"x","listId":"g-list","reminderId":".."}},
      "retiredItems":{"x":{"id":"..","listId":"g-list","title":"t","notes":"","priority":0,"completed":false,"version":""}},
      "retiredLinks":{"x":{"reminderId":".."}}}}})");
  Json remove = {{"account", "google-user-1"}, {"listId", "g-list"}, {"id", ".."}};
  remove["previous"] = (*document)["taskSync"]["google-tasks"]["retiredItems"]["x"];
  const std::size_t before = google_server->requests().size();
  EXPECT_EQ(run(TaskProvider::google_tasks, "delete", remove).error(), "Invalid task endpoint");
  EXPECT_EQ(google_server->requests().size(), before);
}

}  // namespace
}  // namespace zarp::tasks::testing
