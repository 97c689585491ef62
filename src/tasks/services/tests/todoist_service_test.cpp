// Todoist end to end against the fake: token connect, snapshot, and writes
// that are safe to repeat after a lost reply.
#include <cstdio>
#include <map>

#include "task_fixture.h"
#include "zarp/testing/json.h"

namespace zarp::tasks::testing {
namespace {

using zarp::test_support::j;

// Reused where a test repeats an operation: the id is what lets a second send be taken for the
// first. Tests with several separate writes make an id for each.
constexpr const char* kOperation = "0a1b2c3d-0000-4000-8000-00000000aaaa";

struct TodoistService : TaskServicesFixture {
  // Runs after the base constructor, so the fake is already being served when the projects are
  // added. The saved document enables work-1 and holds app1 with pendingCreate, which a create
  // needs; inbox-1 exists at the service but is not selected.
  TodoistService() {
    todoist.add_project("inbox-1", "Inbox", true);
    todoist.add_project("work-1", "Work");
    document = j(R"({"tasks":[{"id":"app1"}],"projects":[],"taskSync":{"todoist":{
      "enabled":true,"account":"fake-user-1","selectedIds":["work-1"],
      "lists":[{"id":"work-1","title":"Work","writable":true}],
      "links":{"app1":{"taskId":"app1","listId":"work-1","pendingCreate":true}}}}})");
  }
  // Builds a create. A test that wants an update adds id and previous and changes value.
  Json save_request(std::string title) {
    Json request = j(R"({"account":"fake-user-1","listId":"work-1","clientId":"app1"})");
    request["operationId"] = kOperation;
    request["value"] = {{"title", std::move(title)},
                        {"notes", "n"},
                        {"due", "2026-02-01T09:30:00"},
                        {"priority", 1},
                        {"completed", false}};
    return request;
  }
};

TEST_F(TodoistService, ConnectWithAnApiTokenAndReadASnapshot) {
  // The blanks and the newline around the token are stripped before use, or the fake would refuse
  // it.
  Result<Json> connected = run(TaskProvider::todoist, "connect", j(R"({"token":"  todoist-token-000000000000 \n"})"));
  ASSERT_TRUE(connected.ok()) << connected.error();
  EXPECT_EQ((*connected)["account"], "fake-user-1");
  EXPECT_EQ((*connected)["label"], "tester@example.com");
  EXPECT_EQ(dump_json((*connected)["lists"][0]), R"({"id":"inbox-1","title":"Inbox","writable":true,"isInbox":true})");
  EXPECT_EQ(saved(TaskProvider::todoist)->scope, "data:read_write,data:delete");
  EXPECT_EQ(saved(TaskProvider::todoist)->expires_at, kNeverExpires);

  todoist.add_item(j(R"({"project_id":"work-1","content":"Call","description":"x\n\nzarp-calendar://task/app1",
                         "priority":4,"due":{"date":"2026-02-01"}})"));
  Result<Json> snapshot = run(TaskProvider::todoist, "read", j(R"({"account":"fake-user-1"})"));
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  ASSERT_EQ((*snapshot)["items"].size(), 1u);
  EXPECT_EQ((*snapshot)["items"][0]["clientId"], "app1");
  EXPECT_EQ((*snapshot)["items"][0]["priority"], 1);
  EXPECT_EQ((*snapshot)["full"], true);
  EXPECT_TRUE((*snapshot)["cursor"].get<std::string>().starts_with("fake-sync-"));
  EXPECT_EQ(run(TaskProvider::todoist, "read", j(R"({"account":"someone-else"})")).error(),
            "Task account changed; refresh the connection");
  EXPECT_EQ(dump_json(run(TaskProvider::todoist, "status", nullptr).value()),
            R"({"connected":true,"account":"fake-user-1","label":"tester@example.com","hasClient":false})");
}

TEST_F(TodoistService, ACreateRepeatedAfterALostReplyCreatesOneTask) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  // The fake carries out the command but its reply is lost, so the caller sees a network failure
  // for a task that exists.
  todoist.lose_next_command_reply();
  Result<Json> lost = run(TaskProvider::todoist, "save", save_request("Write report"));
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error(), "Cannot reach the task service; synchronization will retry later");
  // save_request gives the same operation id and content, so the task made by the first try is
  // found and not made again. The pendingCreate link is still in the document, so the repeat
  // passes the same checks.
  Result<Json> retried = run(TaskProvider::todoist, "save", save_request("Write report"));
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_EQ(todoist.items().size(), 1u);
  EXPECT_EQ(todoist.commands_applied(), 1);
  EXPECT_EQ((*retried)["clientId"], "app1");
  const Json item = todoist.find_item((*retried)["id"].get<std::string>());
  EXPECT_EQ(item["content"], "Write report");
  EXPECT_EQ(item["due"]["date"], "2026-02-01T09:30:00");
  EXPECT_EQ(item["priority"], 4);
  EXPECT_EQ(item["description"], "n\n\nzarp-calendar://task/app1");
}

TEST_F(TodoistService, UpdateCompleteAndDeleteConfirmTheCheckpointFirst) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  const std::string id =
      todoist.add_item(j(R"({"project_id":"work-1","content":"Old","description":"n\n\nzarp-calendar://task/app1"})"));
  const Json snapshot = run(TaskProvider::todoist, "read", j(R"({"account":"fake-user-1"})")).value();
  const Json previous = snapshot["items"][0];
  (*document)["taskSync"]["todoist"]["links"]["app1"] = {{"taskId", "app1"}, {"listId", "work-1"}, {"reminderId", id}};

  // With id and previous the request is an update. Besides the new title it completes the task,
  // which takes a command of its own.
  Json update = save_request("New");
  update["id"] = id;
  update["previous"] = previous;
  update["value"]["completed"] = true;
  update["value"]["due"] = nullptr;
  update["value"]["priority"] = 0;
  Result<Json> saved = run(TaskProvider::todoist, "save", update);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(todoist.find_item(id)["content"], "New");
  EXPECT_EQ(todoist.find_item(id)["checked"], true);
  EXPECT_EQ(todoist.commands_applied(), 2) << "item_update, then item_close";

  // The same update again: the checkpoint no longer matches what Todoist holds.
  EXPECT_EQ(run(TaskProvider::todoist, "save", update).error(), "Task changed remotely; refresh before trying again");
}

TEST_F(TodoistService, DeleteOnlyWhatTheRecoveryCopyAndTheServiceAgreeOn) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  const std::string id = todoist.add_item(j(R"({"project_id":"work-1","content":"Gone"})"));
  const Json previous = run(TaskProvider::todoist, "read", j(R"({"account":"fake-user-1"})")).value()["items"][0];
  // A reference into document: edits through it are seen by the next run(), and it holds as long
  // as document itself is not assigned anew.
  Json& settings = (*document)["taskSync"]["todoist"];
  (*document)["tasks"] = Json::array();
  // The delete is backed in three places: the link from app9 to the remote id, a copy of the item
  // in retiredItems, and its link in retiredLinks. The local task must also be gone from tasks.
  settings["links"] = {{"app9", {{"taskId", "app9"}, {"listId", "work-1"}, {"reminderId", id}}}};
  settings["retiredItems"]["app9"] = previous;
  settings["retiredLinks"]["app9"] = {{"reminderId", id}};
  Json remove = {{"account", "fake-user-1"}, {"listId", "work-1"}, {"id", id}, {"operationId", kOperation}};
  remove["previous"] = previous;

  // Differs from the copy in retiredItems by its title alone, so it is refused although the id is
  // right.
  Json stale = remove;
  stale["previous"]["title"] = "Something else";
  EXPECT_EQ(run(TaskProvider::todoist, "delete", stale).error(), "Task deletion recovery checkpoint is not saved");
  (*document)["tasks"] = j(R"([{"id":"app9"}])");
  EXPECT_EQ(run(TaskProvider::todoist, "delete", remove).error(), "Local task was restored; remote deletion cancelled");
  (*document)["tasks"] = Json::array();
  EXPECT_EQ(todoist.commands_applied(), 0);

  Result<Json> deleted = run(TaskProvider::todoist, "delete", remove);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(deleted->is_null());
  EXPECT_EQ(todoist.find_item(id)["is_deleted"], true);
}

TEST_F(TodoistService, ProjectExportNeedsTheSavedOperation) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  (*document)["projects"] = j(R"([{"id":"proj1","name":"Garden"}])");
  Json& settings = (*document)["taskSync"]["todoist"];
  settings["exportProjects"] = true;
  // The export is allowed by an entry under project:proj1 whose id equals the request's
  // operationId and whose signature names the action and the project.
  settings["operations"]["project:proj1"] = {{"id", kOperation}, {"signature", R"(["create-project","proj1"])"}};
  Json request = {{"account", "fake-user-1"}, {"projectId", "proj1"}, {"title", "Garden"}, {"operationId", kOperation}};
  Result<Json> exported = run(TaskProvider::todoist, "create-project", request);
  ASSERT_TRUE(exported.ok()) << exported.error();
  EXPECT_EQ((*exported)["title"], "Garden");
  EXPECT_EQ(run(TaskProvider::todoist, "create-project", request).value()["title"], "Garden")
      << "a retry finds the same project";
  EXPECT_EQ(todoist.commands_applied(), 1);
  // The title no longer equals the saved project's name, Garden, so the same operation is refused.
  request["title"] = "Other";
  EXPECT_EQ(run(TaskProvider::todoist, "create-project", request).error(),
            "Project export is not authorized by the saved sync settings");
}

TEST_F(TodoistService, SnapshotsCarryTheSectionsOfEveryProject) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  // One section of each kind: open, archived, deleted and without a name. Archived and deleted
  // both come out as deleted, and a missing name becomes an empty title.
  todoist.add_section("s-errands", "inbox-1", "Errands");
  todoist.add_section("s-old", "inbox-1", "Old", "archived");
  todoist.add_section("s-gone", "work-1", "Gone", "deleted");
  todoist.add_section("s-unnamed", "work-1", nullptr);
  todoist.add_project("old-1", "Old project");
  todoist.archive_project("old-1");
  todoist.add_item(j(R"({"project_id":"inbox-1","section_id":"s-errands","content":"Milk"})"));
  todoist.add_item(j(R"({"project_id":"inbox-1","content":"Loose"})"));

  Result<Json> snapshot = run(TaskProvider::todoist, "read", j(R"({"account":"fake-user-1"})"));
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_EQ(dump_json((*snapshot)["sections"]),
            R"([{"id":"s-errands","listId":"inbox-1","title":"Errands","deleted":false},)"
            R"({"id":"s-old","listId":"inbox-1","title":"Old","deleted":true},)"
            R"({"id":"s-gone","listId":"work-1","title":"Gone","deleted":true},)"
            R"({"id":"s-unnamed","listId":"work-1","title":"","deleted":false}])");
  std::map<std::string, Json> section_of;
  // An item without the field and an item with null both end as null here, so the check on Loose
  // accepts either.
  for (const Json& item : (*snapshot)["items"]) section_of[item["title"]] = item.value("sectionId", Json(nullptr));
  EXPECT_EQ(section_of["Milk"], "s-errands");
  EXPECT_TRUE(section_of["Loose"].is_null()) << "a null section_id is no section";
  EXPECT_EQ(dump_json((*snapshot)["removedListIds"]), R"(["old-1"])");
  for (const Json& list : (*snapshot)["lists"]) EXPECT_NE(list["id"], "old-1") << "an archived project is not listed";

  // A section that names no project makes the whole snapshot fail: nothing partial reaches the front end.
  todoist.add_section("s-orphan", "", "Orphan");
  EXPECT_EQ(run(TaskProvider::todoist, "read", j(R"({"account":"fake-user-1"})")).error(),
            "Task response missing project_id");
}

TEST_F(TodoistService, SectionsOfTheInboxGuardWhatMayBeWritten) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  todoist.add_section("s-errands", "inbox-1", "Errands");
  todoist.add_section("s-reading", "inbox-1", "Reading");
  Json& settings = (*document)["taskSync"]["todoist"];
  settings["selectedIds"] = j(R"(["inbox-1"])");
  settings["lists"] = j(R"([{"id":"inbox-1","title":"Inbox","writable":true,"isInbox":true}])");
  settings["selectedSectionIds"] = j(R"(["s-errands"])");
  const std::string chosen =
      todoist.add_item(j(R"({"project_id":"inbox-1","section_id":"s-errands","content":"Milk"})"));
  const std::string other =
      todoist.add_item(j(R"({"project_id":"inbox-1","section_id":"s-reading","content":"Book"})"));
  const Json snapshot = run(TaskProvider::todoist, "read", j(R"({"account":"fake-user-1"})")).value();
  // Looks in the snapshot taken before the loop. That stays right because the cases save each of
  // the two tasks once, and a refused save changes nothing; a second accepted save would find its
  // previous out of date.
  auto previous_of = [&](const std::string& id) {
    for (const Json& item : snapshot["items"])
      if (item["id"] == id) return item;
    return Json(nullptr);
  };
  // The request names the task's section; without one, the inbox's unsectioned choice decides.
  struct Case {
    std::string id;
    Json section;
    Json unsectioned;  // syncInboxUnsectioned
    std::string outcome;
  };
  // Book lies in s-reading. Named with its section it is refused, since that section is not
  // selected; sent without one it depends on syncInboxUnsectioned, where false refuses and null
  // lets it through. Milk passes despite the false, because its section is selected.
  const Case cases[] = {
      {other, "s-reading", nullptr, "Todoist Inbox section is not enabled for synchronization"},
      {other, nullptr, false, "Todoist Inbox section is not enabled for synchronization"},
      {chosen, "s-errands", false, "saved"},
      {other, nullptr, nullptr, "saved"},
  };
  int operation = 0;
  for (const Case& c : cases) {
    char operation_id[40];
    // A new id per case, so that no write is taken for a repeat of an earlier one; the first ends
    // in 000000000001. With 36 characters and the closing zero it takes 37 of the 40 bytes.
    std::snprintf(operation_id, sizeof operation_id, "0a1b2c3d-0000-4000-8000-%012d", ++operation);
    settings["syncInboxUnsectioned"] = c.unsectioned;
    // Points the one local task at the case's remote task, so the saved link matches the id in the
    // request.
    settings["links"]["app1"] = {{"taskId", "app1"}, {"listId", "inbox-1"}, {"reminderId", c.id}};
    Json update = save_request("Renamed " + c.id);
    update["listId"] = "inbox-1";
    update["id"] = c.id;
    update["previous"] = previous_of(c.id);
    update["operationId"] = operation_id;
    if (!c.section.is_null()) update["sectionId"] = c.section;
    const int before = todoist.commands_applied();
    Result<Json> saved = run(TaskProvider::todoist, "save", update);
    EXPECT_EQ(saved.ok() ? "saved" : saved.error(), c.outcome) << c.id << " " << c.section;
    // The rename is one command; the task is not completed, so there is no second.
    EXPECT_EQ(todoist.commands_applied() - before, saved.ok() ? 1 : 0);
  }
  EXPECT_EQ(todoist.find_item(chosen)["content"], "Renamed " + chosen);
  EXPECT_EQ(todoist.find_item(other)["content"], "Renamed " + other);
}

TEST_F(TodoistService, ProjectExportChecksTheNameAndReadsTheNewProject) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  Json& settings = (*document)["taskSync"]["todoist"];
  settings["exportProjects"] = true;
  struct Case {
    std::string title;
    std::string outcome;  // the exported list's title, or the failure text
  };
  // The limit is 1000 bytes, not characters: é takes two bytes in UTF-8, so 998 letters and é make
  // 1000 and pass, while 999 and é make 1001 and fail, though that is just 1000 characters. A name
  // of blanks alone is refused, but blanks around a real name are kept.
  const Case cases[] = {
      {std::string(1000, 'g'), std::string(1000, 'g')},
      {std::string(998, 'g') + "é", std::string(998, 'g') + "é"},
      {std::string(1001, 'g'), "Invalid project name"},
      {std::string(999, 'g') + "é", "Invalid project name"},
      {"   ", "Invalid project name"},
      {" \t\n", "Invalid project name"},
      {"  Garden  ", "  Garden  "},
  };
  int operation = 0;
  for (const Case& c : cases) {
    char id[40];
    std::snprintf(id, sizeof id, "0a1b2c3d-0000-4000-8000-%012d", ++operation);
    (*document)["projects"] = Json::array({{{"id", "proj1"}, {"name", c.title}}});
    // proj1 is exported again in each round, and the new operation id makes that a new command and
    // not a retry. The name in the document is changed along with the title, as the two have to
    // agree.
    settings["operations"]["project:proj1"] = {{"id", id}, {"signature", R"(["create-project","proj1"])"}};
    const int before = todoist.commands_applied();
    Result<Json> exported =
        run(TaskProvider::todoist, "create-project",
            {{"account", "fake-user-1"}, {"projectId", "proj1"}, {"title", c.title}, {"operationId", id}});
    EXPECT_EQ(exported.ok() ? (*exported)["title"].get<std::string>() : exported.error(), c.outcome)
        << c.title.size() << " bytes";
    EXPECT_EQ(todoist.commands_applied() - before, exported.ok() ? 1 : 0) << "a refused name reaches nobody";
  }
  const Json projects = todoist.projects();
  EXPECT_EQ(projects.back()["name"], "  Garden  ") << "the name is sent with its spaces";
}

TEST_F(TodoistService, ProjectExportAsksForTheProjectOnlyWhenTheReplyLacksIt) {
  connect(TaskProvider::todoist, "fake-user-1", "todoist-token-000000000000");
  (*document)["projects"] = j(R"([{"id":"proj1","name":"Garden"},{"id":"proj2","name":"Kitchen"}])");
  Json& settings = (*document)["taskSync"]["todoist"];
  settings["exportProjects"] = true;
  // Counts the requests for a single project, told by the slash after projects, since the fixture
  // was built.
  auto gets = [&] {
    int count = 0;
    for (const auto& request : todoist_server->requests())
      if (request.method == "GET" && request.target.find("/api/v1/projects/") != std::string::npos) ++count;
    return count;
  };
  // The two exports need ids of their own, or the second would look like a repeat of the first.
  const char* second = "0a1b2c3d-0000-4000-8000-00000000bbbb";
  settings["operations"]["project:proj1"] = {{"id", kOperation}, {"signature", R"(["create-project","proj1"])"}};
  settings["operations"]["project:proj2"] = {{"id", second}, {"signature", R"(["create-project","proj2"])"}};

  Result<Json> listed =
      run(TaskProvider::todoist, "create-project",
          {{"account", "fake-user-1"}, {"projectId", "proj1"}, {"title", "Garden"}, {"operationId", kOperation}});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(gets(), 0) << "the command reply lists the new project";

  // From here on the reply confirms the command without the project itself, so the export has to
  // fetch it with one GET.
  todoist.omit_projects_from_command_replies();
  Result<Json> fetched =
      run(TaskProvider::todoist, "create-project",
          {{"account", "fake-user-1"}, {"projectId", "proj2"}, {"title", "Kitchen"}, {"operationId", second}});
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(gets(), 1);
  EXPECT_EQ(dump_json(*fetched), R"({"id":")" + todoist.projects().back()["id"].get<std::string>() +
                                     R"(","title":"Kitchen","writable":true,"isInbox":false})");
}

}  // namespace
}  // namespace zarp::tasks::testing
