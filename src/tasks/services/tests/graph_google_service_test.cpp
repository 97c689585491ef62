// Microsoft To Do and Google Tasks against their fakes: paged snapshots that
// arrive whole, updates and deletes under entity tags, a create whose reply
// was lost found again by its link, and the refresh of an expiring
// authorization, once.
#include <ctime>

#include "task_fixture.h"
#include "zarp/testing/json.h"

namespace zarp::tasks::testing {
namespace {

using zarp::test_support::j;

// Seconds since the epoch, the unit in which the tests give and check token expiry.
int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Both services start with five tasks and a page size of 2, so reading a task list takes three
// pages of 2, 2 and 1. Google also has a list without tasks. Each task gets its own entity tag, so
// a tag taken from the wrong task would not match.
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

// Follows the paging of both services to the end. The fifth task sits alone on the last page, so
// finding T4 shows that no page was dropped.
TEST_F(GraphGoogle, PagedSnapshotsArriveWhole) {
  connect(TaskProvider::microsoft_todo, "ms-user-1", "graph-token");
  connect(TaskProvider::google_tasks, "google-user-1", "google-token");
  const Json todo = run(TaskProvider::microsoft_todo, "read", j(R"({"account":"ms-user-1"})")).value();
  ASSERT_EQ(todo["items"].size(), 5u);
  EXPECT_EQ(todo["items"][4]["title"], "T4");
  EXPECT_EQ(todo["items"][4]["listId"], "ms-list");
  // The seeded importance "normal" reads as priority 5 in the app.
  EXPECT_EQ(todo["items"][0]["priority"], 5);
  const Json tasks = run(TaskProvider::google_tasks, "read", j(R"({"account":"google-user-1"})")).value();
  EXPECT_EQ(tasks["items"].size(), 5u);
  EXPECT_EQ(tasks["lists"].size(), 2u) << "an empty list still counts";
  // Counts the follow-up requests among everything sent to Google. Five tasks need two of them,
  // while the two lists fit one page and the empty list has no second page.
  std::size_t with_token = 0;
  for (const auto& request : google_server->requests())
    if (request.target.find("pageToken=") != std::string::npos) ++with_token;
  EXPECT_EQ(with_token, 2u) << "tasks in pages of 2: two follow-up pages";
}

// Creates a task, renames it from the state the create returned, then sends the same rename again.
// The second attempt must fail because the first one already moved the task past that state.
TEST_F(GraphGoogle, ACompletedOrEditedTaskIsNotOverwritten) {
  connect(TaskProvider::microsoft_todo, "ms-user-1", "graph-token");
  document = j(R"({"tasks":[{"id":"app1"}],"taskSync":{"microsoft-todo":{"enabled":true,"account":"ms-user-1",
      "selectedIds":["ms-list"],"lists":[{"id":"ms-list","title":"Tasks","writable":true}],
      "links":{"app1":{"taskId":"app1","listId":"ms-list","pendingCreate":true}}}}})");
  // The reminder carries an offset of one hour: 08:00+01:00 is 07:00 UTC, and that is the form in
  // which it is returned.
  Json create = j(R"({"account":"ms-user-1","listId":"ms-list","clientId":"app1",
      "value":{"title":"New","notes":"","priority":1,"completed":false,"due":"2026-03-01","remindAt":"2026-03-01T08:00:00+01:00"}})");
  const Json created = run(TaskProvider::microsoft_todo, "save", create).value();
  const std::string id = created["id"];
  EXPECT_EQ(created["remindAt"], "2026-03-01T07:00:00+00:00");
  EXPECT_EQ(created["due"], "2026-03-01");
  EXPECT_EQ(created["clientId"], "app1");

  (*document)["taskSync"]["microsoft-todo"]["links"]["app1"] = {
      {"taskId", "app1"}, {"listId", "ms-list"}, {"reminderId", id}};
  // Starts from the create and adds the remote id and the state last seen, which turn the save
  // into an update.
  Json update = create;
  update["id"] = id;
  update["previous"] = created;
  update["value"]["title"] = "Renamed";
  // Uses the UTC spelling the service returned. The moment is the same as in the create, so the
  // reminder is no change and stays out of the PATCH.
  update["value"]["remindAt"] = created["remindAt"];
  // The count is taken just before the save so that only its own requests are measured: two, with
  // the PATCH last.
  const std::size_t before = graph_server->requests().size();
  ASSERT_TRUE(run(TaskProvider::microsoft_todo, "save", update).ok());
  const auto requests = graph_server->requests();
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_EQ(requests.back().method, "PATCH");
  // The version handed out by the create goes back as the entity tag, which lets the service
  // refuse the write if the task has moved on.
  EXPECT_EQ(requests.back().header("If-Match"), created["version"].get<std::string>());
  EXPECT_EQ(parse_json(requests.back().body).value(), j(R"({"title":"Renamed"})")) << "only what changed";
  // The checkpoint is now stale: nothing is written.
  EXPECT_EQ(run(TaskProvider::microsoft_todo, "save", update).error(),
            "Task changed remotely; refresh before trying again");
  // The create and the first rename; the refused one never became a write.
  EXPECT_EQ(graph.writes(), 2);
}

// Covers three situations: a token close to its expiry with a refresh token, one refused while not
// close to its expiry, and one close to its expiry with nothing to refresh it.
TEST_F(GraphGoogle, AnExpiringAuthorizationIsRefreshedOnce) {
  graph.set_token("expired-token");  // what the service still accepted before
  graph.set_token("only-fresh-tokens");
  // With 60 seconds left the token already counts as expiring and is replaced before use. The case
  // further down with 120 seconds left is not, so the margin lies between the two.
  connect(TaskProvider::microsoft_todo, "ms-user-1", "expired-token", now() + 60, "refresh-1");
  Result<Json> first = run(TaskProvider::microsoft_todo, "lists", j(R"({"account":"ms-user-1"})"));
  ASSERT_TRUE(first.ok()) << first.error();
  // The second operation must pick up the token saved by the first. Refreshing again would raise
  // the call count to 2.
  Result<Json> second = run(TaskProvider::microsoft_todo, "read", j(R"({"account":"ms-user-1"})"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(microsoft_tokens->calls(), 1);
  // Compares the form as one string, so the order of its fields matters as well as their values.
  EXPECT_EQ(microsoft_tokens->forms()[0],
            "client_id=client-1&grant_type=refresh_token&refresh_token=refresh-1&scope=scope");
  const TaskAuthorization stored = saved(TaskProvider::microsoft_todo).value();
  EXPECT_EQ(stored.access_token, "fresh-token-1");
  EXPECT_EQ(stored.refresh_token, "refresh-1") << "a reply without a refresh token keeps the old one";
  // The new expiry must be saved together with the new token; with the old one, 60 seconds away,
  // the next operation would refresh again. The bound is a loose one, so the time the test takes
  // does not matter.
  EXPECT_GT(stored.expires_at, now() + 3000);

  // A token the service refuses without being near its expiry is not refreshed.
  connect(TaskProvider::google_tasks, "google-user-1", "revoked", now() + 120, "refresh-2");
  EXPECT_EQ(run(TaskProvider::google_tasks, "read", j(R"({"account":"google-user-1"})")).error(),
            "Task authorization expired; reconnect the account");
  // Checked before the next connect, while the account still has a refresh token that could have
  // been used.
  EXPECT_EQ(google_tokens->calls(), 0);
  // Ten seconds left and no refresh token: the operation fails with a message of its own, which
  // says "Task account authorization" where the refused token gives "Task authorization".
  connect(TaskProvider::google_tasks, "google-user-1", "revoked", now() + 10, "");
  EXPECT_EQ(run(TaskProvider::google_tasks, "read", j(R"({"account":"google-user-1"})")).error(),
            "Task account authorization expired; reconnect the account");
}

// Follows one Google task from create to delete. What the create returned serves as the state last
// seen, and its version becomes the entity tag of the delete.
TEST_F(GraphGoogle, GoogleCreateAndDeleteWithTheEntityTag) {
  connect(TaskProvider::google_tasks, "google-user-1", "google-token");
  document = j(R"({"tasks":[{"id":"app1"}],"taskSync":{"google-tasks":{"enabled":true,"account":"google-user-1",
      "selectedIds":["g-list"],"lists":[{"id":"g-list","title":"My Tasks","writable":true}],
      "links":{"app1":{"taskId":"app1","listId":"g-list","pendingCreate":true}}}}})");
  Json create = j(R"({"account":"google-user-1","listId":"g-list","clientId":"app1",
      "value":{"title":"Buy","notes":"milk","priority":0,"completed":false,"due":"2026-03-02"}})");
  const Json created = run(TaskProvider::google_tasks, "save", create).value();
  const Json stored = google.tasks_of("g-list").back();
  // Google gets the date as midnight UTC, though the app gave a day without a time.
  EXPECT_EQ(stored["due"], "2026-03-02T00:00:00Z");
  // The link to the app task follows the user's notes after a blank line. It is how a later
  // snapshot can tell which app task this is.
  EXPECT_EQ(stored["notes"], "milk\n\nzarp-calendar://task/app1");
  EXPECT_EQ(stored["status"], "needsAction");

  // A reference into the saved document, so the edits below take effect there. It stays valid
  // because "tasks" exists already and is only given a new value.
  Json& settings = (*document)["taskSync"]["google-tasks"];
  (*document)["tasks"] = Json::array();
  // The pending create is replaced by a link with the real remote id. The retired item and link
  // then describe the same task, as they would after the app dropped it.
  settings["links"] = {{"app1", {{"taskId", "app1"}, {"listId", "g-list"}, {"reminderId", created["id"]}}}};
  settings["retiredItems"]["app1"] = created;
  settings["retiredLinks"]["app1"] = {{"reminderId", created["id"]}};
  Json remove = {{"account", "google-user-1"}, {"listId", "g-list"}, {"id", created["id"]}, {"previous", created}};
  ASSERT_TRUE(run(TaskProvider::google_tasks, "delete", remove).ok());
  EXPECT_EQ(google_server->requests().back().method, "DELETE");
  EXPECT_EQ(google_server->requests().back().header("If-Match"), created["version"].get<std::string>());
  // The five seeded tasks remain, so the delete took the created one and no other.
  EXPECT_EQ(google.tasks_of("g-list").size(), 5u);
}

// An id of ".." would step up one level if it were placed in a URL path, and the request would
// then address something other than a task.
TEST_F(GraphGoogle, UnsafeIdentifiersNeverReachAPath) {
  connect(TaskProvider::google_tasks, "google-user-1", "google-token");
  // The bad id appears alike in the link, the retired item and the retired link, so the delete
  // agrees with the saved state and is refused for the id itself.
  document = j(R"({"tasks":[],"taskSync":{"google-tasks":{"enabled":true,"account":"google-user-1",
      "selectedIds":["g-list"],"lists":[{"id":"g-list","title":"My Tasks","writable":true}],
      "links":{"x":{"taskId":"x","listId":"g-list","reminderId":".."}},
      "retiredItems":{"x":{"id":"..","listId":"g-list","title":"t","notes":"","priority":0,"completed":false,"version":""}},
      "retiredLinks":{"x":{"reminderId":".."}}}}})");
  Json remove = {{"account", "google-user-1"}, {"listId", "g-list"}, {"id", ".."}};
  remove["previous"] = (*document)["taskSync"]["google-tasks"]["retiredItems"]["x"];
  // The equal count afterwards shows that the refusal comes before any request, including one that
  // would only read.
  const std::size_t before = google_server->requests().size();
  EXPECT_EQ(run(TaskProvider::google_tasks, "delete", remove).error(), "Invalid task endpoint");
  EXPECT_EQ(google_server->requests().size(), before);
}

// The settings of one service in the saved document, with the app task
// "app1" linked as given.
Json synced_document(const char* key, const char* account, const char* list, const Json& link) {
  // One app task and one service, with the given list both selected and writable.
  Json document = {{"tasks", Json::array({{{"id", "app1"}}})}};
  document["taskSync"][key] = {{"enabled", true},
                               {"account", account},
                               {"selectedIds", Json::array({list})},
                               {"lists", Json::array({{{"id", list}, {"title", "L"}, {"writable", true}}})}};
  // The members of `link` are laid over these two and win where names clash. Passing a reminderId
  // gives a link to an existing task, while passing pendingCreate gives one for a create under
  // way.
  Json full_link = {{"taskId", "app1"}, {"listId", list}};
  for (const auto& [member, value] : link.items()) full_link[member] = value;
  document["taskSync"][key]["links"]["app1"] = full_link;
  return document;
}

// Runs one sequence against both services: update, the same update again, a delete from the old
// state, and a delete from the new one. Only the first and the last may go through.
TEST_F(GraphGoogle, UpdatesAndDeletesGoUnderTheEntityTagOfWhatTheAppLastSaw) {
  // `service` holds the tasks and counts writes, while `server` records the requests as they came
  // in. Both are plain pointers to what the fixture holds and are valid only while the test runs.
  struct Case {
    TaskProvider provider;
    const char* key;
    const char* account;
    const char* list;
    FakeTaskService* service;
    const net::testing::FakeHttpServer* server;
    Json changed_body;  // what an update of the title and the completion sends, nothing else
  };
  // The two services use the same names for title and completion, so the expected bodies are
  // equal.
  const Case cases[] = {
      {TaskProvider::microsoft_todo, "microsoft-todo", "ms-user-1", "ms-list", &graph, graph_server.get(),
       j(R"({"title":"Renamed","status":"completed"})")},
      {TaskProvider::google_tasks, "google-tasks", "google-user-1", "g-list", &google, google_server.get(),
       j(R"({"title":"Renamed","status":"completed"})")},
  };
  connect(TaskProvider::microsoft_todo, "ms-user-1", "graph-token");
  connect(TaskProvider::google_tasks, "google-user-1", "google-token");
  for (const Case& c : cases) {
    const std::string name(c.key);
    const Json snapshot = run(c.provider, "read", {{"account", c.account}}).value();
    const Json previous = snapshot["items"][0];
    const std::string id = previous["id"];
    // Replaces the whole document for each service, so references into it must be taken again
    // after this line.
    document = synced_document(c.key, c.account, c.list, {{"reminderId", id}});
    Json update = {
        {"account", c.account}, {"listId", c.list}, {"clientId", "app1"}, {"id", id}, {"previous", previous}};
    // Notes and priority are copied from the snapshot, which leaves the title and the completion
    // as the only differences.
    update["value"] = {
        {"title", "Renamed"}, {"notes", previous["notes"]}, {"priority", previous["priority"]}, {"completed", true}};
    // The due date is copied only if the task has one, so the update neither adds nor clears it.
    if (previous.contains("due")) update["value"]["due"] = previous["due"];
    const Result<Json> saved = run(c.provider, "save", update);
    ASSERT_TRUE(saved.ok()) << name << ": " << saved.error();
    const FakeRequest patch = c.server->requests().back();
    EXPECT_EQ(patch.method, "PATCH") << name;
    EXPECT_EQ(patch.header("If-Match"), previous["version"].get<std::string>()) << name;
    EXPECT_EQ(parse_json(patch.body).value(), c.changed_body) << name;
    EXPECT_EQ((*saved)["title"], "Renamed") << name;
    EXPECT_EQ((*saved)["completed"], true) << name;
    // The version has to change with the write. The refusals that follow depend on the old one
    // being out of date.
    EXPECT_NE((*saved)["version"], previous["version"]) << name;

    // The app saw the task before this change: neither an update nor a delete from there may go.
    const int writes = c.service->writes();
    EXPECT_EQ(run(c.provider, "save", update).error(), "Task changed remotely; refresh before trying again") << name;
    Json& settings = (*document)["taskSync"][c.key];
    (*document)["tasks"] = Json::array();
    settings["retiredLinks"]["app1"] = {{"reminderId", id}};
    Json remove = {{"account", c.account}, {"listId", c.list}, {"id", id}, {"previous", previous}};
    // The retired item gets the same outdated state as the request, so the two agree and the
    // refusal comes from the service's newer version.
    settings["retiredItems"]["app1"] = previous;
    EXPECT_EQ(run(c.provider, "delete", remove).error(), "Task changed remotely; refresh before trying again") << name;
    EXPECT_EQ(c.service->writes(), writes) << name;

    // With the state returned by the update in both places, the same delete now matches what the
    // service holds.
    remove["previous"] = *saved;
    settings["retiredItems"]["app1"] = *saved;
    const Result<Json> deleted = run(c.provider, "delete", remove);
    ASSERT_TRUE(deleted.ok()) << name << ": " << deleted.error();
    // A delete that succeeds has no task to return, so its value is null.
    EXPECT_TRUE(deleted->is_null());
    EXPECT_EQ(c.server->requests().back().method, "DELETE") << name;
    EXPECT_EQ(c.server->requests().back().header("If-Match"), (*saved)["version"].get<std::string>()) << name;
    for (const Json& left : c.service->tasks_of(c.list)) EXPECT_NE(left["id"], id) << name;
  }
}

// To Do has no request key that would make a repeated create harmless: a
// create whose reply was lost is found again by the link to the app task
// written into its notes, so the next pass updates it instead of adding it.
TEST_F(GraphGoogle, AToDoCreateWhoseReplyWasLostIsFoundByItsLinkAndUpdated) {
  connect(TaskProvider::microsoft_todo, "ms-user-1", "graph-token");
  // The link has no remote id, which is all the app knows after a create without a reply.
  document = synced_document("microsoft-todo", "ms-user-1", "ms-list", {{"pendingCreate", true}});
  Json create = j(R"({"account":"ms-user-1","listId":"ms-list","clientId":"app1",
      "value":{"title":"Call the bank","notes":"before noon","priority":0,"completed":false}})");
  // The task is stored before the reply is lost, which is why the list grows to six although the
  // save reports an error.
  graph.lose_next_write_reply();
  EXPECT_EQ(run(TaskProvider::microsoft_todo, "save", create).error(),
            "Cannot reach the task service; synchronization will retry later");
  EXPECT_EQ(graph.tasks_of("ms-list").size(), 6u) << "the service did create it";

  const Json snapshot = run(TaskProvider::microsoft_todo, "read", j(R"({"account":"ms-user-1"})")).value();
  Json found;
  // Tasks without a clientId fall back to null, which never equals "app1", so the five seeded
  // tasks are passed over.
  for (const Json& item : snapshot["items"])
    if (item.value("clientId", Json(nullptr)) == "app1") found = item;
  ASSERT_TRUE(found.is_object()) << "the snapshot names the app task the lost create was for";
  EXPECT_EQ(found["title"], "Call the bank");
  EXPECT_EQ(found["notes"], "before noon") << "the link is read off the notes";

  (*document)["taskSync"]["microsoft-todo"]["links"]["app1"] = {
      {"taskId", "app1"}, {"listId", "ms-list"}, {"reminderId", found["id"]}};
  // Built from the lost create, now with the id and state found in the snapshot. This makes the
  // next save change the existing task.
  Json update = create;
  update["id"] = found["id"];
  update["previous"] = found;
  update["value"]["title"] = "Call the bank today";
  ASSERT_TRUE(run(TaskProvider::microsoft_todo, "save", update).ok());
  const Json tasks = graph.tasks_of("ms-list");
  // Five seeded tasks and the one create. A seventh would mean that the second save had added the
  // task again.
  EXPECT_EQ(tasks.size(), 6u);
  EXPECT_EQ(tasks.back()["title"], "Call the bank today");
}

}  // namespace
}  // namespace zarp::tasks::testing
