// Dida365 against its fake: token connect, snapshot with the Inbox and known
// tasks, a create whose id comes from the operation so a retry finds it, and
// an update and a delete checked against what the app last saw.
#include "task_fixture.h"
#include "zarp/base/crypto.h"
#include "zarp/testing/json.h"

namespace zarp::tasks::testing {
namespace {

using zarp::test_support::j;

// The account name expected below is computed from this token, so a different token also means a
// different account.
constexpr const char* kToken = "dida-token-0000000000000";

// Seeds one ordinary project and the inbox, with one task in each. The account name stays empty
// until a test connects and stores it, and both requests and the saved settings have to carry it.
struct DidaService : TaskServicesFixture {
  std::string account;
  DidaService() {
    dida.add_list({{"id", "proj-a"}, {"name", "Home"}});
    // The fake lists the inbox like any other project, under its own id. The service has to report
    // it as "inbox" and must not list it a second time.
    dida.add_list({{"id", "inbox1234"}, {"name", "Inbox"}});
    // The content holds nothing but the link to app task app1. The snapshot turns that link into
    // the clientId, and the update test relies on the notes counting as empty.
    dida.add_task("proj-a", {{"id", "d1"},
                             {"projectId", "proj-a"},
                             {"title", "Water plants"},
                             {"status", 0},
                             {"content", "\n\nzarp-calendar://task/app1"}});
    dida.add_task("inbox1234", {{"id", "d2"}, {"projectId", "inbox1234"}, {"title", "Inbox task"}, {"status", 0}});
  }
  // Call this before building a request or settings, since those copy the account at that moment.
  void connect_dida() {
    const Json reply = run(TaskProvider::dida, "connect", {{"token", kToken}}).value();
    account = reply["account"];
  }
};

TEST_F(DidaService, ConnectAndSnapshotWithInboxAndKnownTasks) {
  const Json connected = run(TaskProvider::dida, "connect", {{"token", kToken}}).value();
  // The account is "dida:" and the first 24 of the 64 hex digits of the token's SHA-256, so the
  // same token gives the same account again.
  EXPECT_EQ(connected["account"], "dida:" + sha256_hex(kToken).substr(0, 24));
  EXPECT_EQ(connected["label"], "Dida365");
  ASSERT_EQ(connected["lists"].size(), 2u) << "the inbox project once, as the last list";
  EXPECT_EQ(dump_json(connected["lists"][1]), R"({"id":"inbox","title":"Inbox","writable":true,"isInbox":true})");
  account = connected["account"];

  Json payload = {{"account", account}};
  // Three kinds of known task: "gone" is missing from a list that still exists and comes back as
  // deleted, "d1" is in the snapshot already and must not appear twice, and "elsewhere" belongs to
  // a list the account does not have and yields no item. With d1 and d2 that makes three items.
  payload["knownTasks"] = j(R"([{"id":"gone","listId":"proj-a"},{"id":"d1","listId":"proj-a"},
                               {"id":"elsewhere","listId":"deleted-list"}])");
  const Json snapshot = run(TaskProvider::dida, "read", payload).value();
  ASSERT_EQ(snapshot["items"].size(), 3u);
  EXPECT_EQ(snapshot["items"][0]["clientId"], "app1");
  EXPECT_EQ(snapshot["items"][1]["listId"], "inbox");
  EXPECT_EQ(snapshot["items"][2]["id"], "gone");
  EXPECT_EQ(snapshot["items"][2]["deleted"], true);
  EXPECT_EQ(snapshot["full"], true);

  payload["knownTasks"] = Json::array();
  // The 10001 entries are identical, so the refusal also shows that repeated associations count
  // towards the limit.
  for (int i = 0; i < 10001; ++i) payload["knownTasks"].push_back({{"id", "x"}, {"listId", "proj-a"}});
  const std::size_t before = dida_server->requests().size();
  EXPECT_EQ(run(TaskProvider::dida, "read", payload).error(), "Too many Dida365 task associations");
  EXPECT_EQ(dida_server->requests().size(), before + 4) << "lists and project data only, no lookups";
}

TEST_F(DidaService, ACreateRepeatedAfterALostReplyIsFoundNotAddedAgain) {
  connect_dida();
  // The link marks app7 as a create still under way, with no remote id yet. The account is filled
  // in afterwards because it is only known once connected.
  document = j(R"({"tasks":[{"id":"app7"}],"taskSync":{"dida":{"enabled":true,"selectedIds":["proj-a"],
      "lists":[{"id":"proj-a","title":"Home","writable":true}],
      "links":{"app7":{"taskId":"app7","listId":"proj-a","pendingCreate":true}}}}})");
  (*document)["taskSync"]["dida"]["account"] = account;
  // Both attempts send this same object. The operationId must not change between them, as the task
  // id is derived from it.
  Json create = {{"account", account},
                 {"listId", "proj-a"},
                 {"clientId", "app7"},
                 {"operationId", "7f3e2a10-0000-4000-8000-000000000001"}};
  // The reminder is 15 minutes before the due day starts in UTC: 23:45 on 28 February against
  // 00:00 on 1 March.
  create["value"] = j(R"({"title":"Pay rent","notes":"","priority":5,"completed":false,"due":"2026-03-01",
                          "remindAt":"2026-02-28T23:45:00+00:00"})");
  // The fake stores the task but its reply never arrives, so the caller sees a failure although
  // the write took place.
  dida.lose_next_write_reply();
  EXPECT_EQ(run(TaskProvider::dida, "save", create).error(),
            "Cannot reach the task service; synchronization will retry later");
  const Json saved = run(TaskProvider::dida, "save", create).value();
  EXPECT_EQ(dida.writes(), 1) << "the retry found the task under its derived id";
  EXPECT_EQ(saved["id"], sha256_hex("7f3e2a10-0000-4000-8000-000000000001").substr(0, 24));
  const Json stored = dida.tasks_of("proj-a").back();
  // A due date without a time is stored as midnight UTC and marked as all day.
  EXPECT_EQ(stored["dueDate"], "2026-03-01T00:00:00+0000");
  EXPECT_EQ(stored["isAllDay"], true);
  // The two priority scales differ: the app's 5 is stored as 3.
  EXPECT_EQ(stored["priority"], 3);
  EXPECT_EQ(stored["reminders"], j(R"(["TRIGGER:-P0DT0H15M0S"])"));
  // Dida holds only an offset, so the moment is worked out again on reading: midnight on 1 March
  // less 15 minutes gives back 23:45 the day before.
  EXPECT_EQ(saved["remindAt"], "2026-02-28T23:45:00+00:00");
  EXPECT_EQ(saved["clientId"], "app7");
}

// The repeatFlag is what sets this task apart. The link, the retired entries and the previous
// state all agree, so the refusal comes from the recurrence and not from a mismatch.
TEST_F(DidaService, RecurringTasksAreLeftToDida) {
  connect_dida();
  dida.add_task(
      "proj-a",
      {{"id", "r1"}, {"projectId", "proj-a"}, {"title", "Daily"}, {"status", 0}, {"repeatFlag", "RRULE:FREQ=DAILY"}});
  const Json snapshot = run(TaskProvider::dida, "read", {{"account", account}}).value();
  // The previous state is taken from a snapshot and not written by hand, so it has the form the
  // service itself returns.
  Json previous;
  for (const Json& item : snapshot["items"])
    if (item["id"] == "r1") previous = item;
  document = j(R"({"tasks":[],"taskSync":{"dida":{"enabled":true,"selectedIds":["proj-a"],
      "lists":[{"id":"proj-a","title":"Home","writable":true}],
      "links":{"app3":{"taskId":"app3","listId":"proj-a","reminderId":"r1"}},
      "retiredLinks":{"app3":{"reminderId":"r1"}}}}})");
  (*document)["taskSync"]["dida"]["account"] = account;
  (*document)["taskSync"]["dida"]["retiredItems"]["app3"] = previous;
  Json remove = {{"account", account}, {"listId", "proj-a"}, {"id", "r1"}, {"previous", previous}};
  EXPECT_EQ(run(TaskProvider::dida, "delete", remove).error(),
            "Delete recurring Dida365 tasks in Dida365; their completion history cannot be restored");
  // The refusal must come before anything is sent that changes the task.
  EXPECT_EQ(dida.writes(), 0);
}

TEST_F(DidaService, AnUpdateSendsWhatChangedAndADeleteOnlyGoesForTheTaskTheAppSaw) {
  connect_dida();
  const Json snapshot = run(TaskProvider::dida, "read", {{"account", account}}).value();
  Json previous;
  for (const Json& item : snapshot["items"])
    if (item["id"] == "d1") previous = item;
  ASSERT_TRUE(previous.is_object());
  document = j(R"({"tasks":[{"id":"app1"}],"taskSync":{"dida":{"enabled":true,"selectedIds":["proj-a"],
      "lists":[{"id":"proj-a","title":"Home","writable":true}],
      "links":{"app1":{"taskId":"app1","listId":"proj-a","reminderId":"d1"}}}}})");
  // This reference points into the document, so the document must not be replaced as a whole while
  // it is in use. Assigning the existing "tasks" member further down leaves it valid.
  Json& settings = (*document)["taskSync"]["dida"];
  settings["account"] = account;
  Json update = {
      {"account", account}, {"listId", "proj-a"}, {"id", "d1"}, {"clientId", "app1"}, {"previous", previous}};
  // Notes, priority and completion repeat what the snapshot gave for d1, leaving the title as the
  // one difference.
  update["value"] = j(R"({"title":"Water plants and herbs","notes":"","priority":0,"completed":false})");
  const Result<Json> saved = run(TaskProvider::dida, "save", update);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ((*saved)["title"], "Water plants and herbs");
  EXPECT_EQ((*saved)["clientId"], "app1");
  // Finds the first batch write, which is the update, as nothing was written before it. The
  // request is returned by value, and an empty one stands for no match.
  const FakeRequest batch = [&] {
    for (const FakeRequest& request : dida_server->requests())
      if (request.method == "POST" && request.target.ends_with("/batch/task")) return request;
    return FakeRequest{};
  }();
  // The id and projectId are there to address the task. The content is left out, so the link to
  // app1 stays in place.
  EXPECT_EQ(parse_json(batch.body).value(),
            j(R"({"update":[{"id":"d1","projectId":"proj-a","title":"Water plants and herbs"}]})"))
      << "only the title changed";
  EXPECT_EQ(dida.tasks_of("proj-a")[0]["title"], "Water plants and herbs");

  // The same update again starts from a title Dida no longer holds.
  EXPECT_EQ(run(TaskProvider::dida, "save", update).error(), "Dida365 task changed remotely; refresh before editing");

  (*document)["tasks"] = Json::array();
  // From here the app no longer has the task: its task list is empty and the retired link names
  // the remote task to delete.
  settings["retiredLinks"]["app1"] = {{"reminderId", "d1"}};
  Json remove = {{"account", account}, {"listId", "proj-a"}, {"id", "d1"}};
  struct Case {
    Json previous;
    std::string outcome;
  };
  // The order matters, as each case starts from what the one before left. The state from before
  // the update is refused, the state the update returned deletes the task, and the same delete
  // again finds it gone.
  const Case cases[] = {
      {previous, "Dida365 task changed remotely; refresh before editing"},
      {*saved, "deleted"},
      {*saved, "Dida365 task was deleted; refresh before editing"},
  };
  for (const Case& c : cases) {
    // The request and the retired item get the same state, so the outcome depends on how that
    // state compares with Dida's, not on the two disagreeing.
    remove["previous"] = c.previous;
    settings["retiredItems"]["app1"] = c.previous;
    const Result<Json> deleted = run(TaskProvider::dida, "delete", remove);
    EXPECT_EQ(deleted.ok() ? "deleted" : deleted.error(), c.outcome);
  }
  EXPECT_EQ(dida.tasks_of("proj-a").size(), 0u);
  // The repeated update and the two refused deletes add nothing to the count.
  EXPECT_EQ(dida.writes(), 2) << "one update, one delete";
}

}  // namespace
}  // namespace zarp::tasks::testing
