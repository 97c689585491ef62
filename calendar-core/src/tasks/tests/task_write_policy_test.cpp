/*
 * Checks the gate that decides whether a remote task write may go ahead, judged against the saved
 * document and not against the request alone. One table drives authorize_task_write through save,
 * delete and create-project; each row alters a fresh copy of one document and one request and
 * names the refusal it expects. A second test covers the steps around that gate: attaching a
 * retired item to a create, and confirming that the remote task still matches what the caller last
 * saw.
 */
#include "zarp/calendar/tasks/task_write_policy.h"
#include "zarp/testing/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace zarp::calendar::tasks {
namespace {

using zarp::test_support::j;

// Used both as the saved checkpoint in the document and as the previous item in delete requests,
// so the two are equal unless a case changes one.
const Json kPrevious =
    j(R"({"id":"r1","listId":"L","title":"T","notes":"","priority":0,"completed":false,"version":""})");

// The base document allows one write of each kind. Link c1 joins a live local task to r1, c2
// points to a local task that is gone and so may be deleted remotely, and c3 is a pending create
// in the Inbox. The cache holds a parent in section s1 and an entry that is its own parent, for
// the hierarchy cases.
Json document() {
  Json doc = j(R"({
    "tasks":[{"id":"c1"},{"id":"c3"}],
    "projects":[{"id":"p1","name":"Work"}],
    "taskSync":{"todoist":{
      "enabled":true,"account":"acct","selectedIds":["L","IN"],
      "lists":[{"id":"L","title":"List","writable":true},{"id":"IN","title":"Inbox","writable":true},
               {"id":"RO","title":"Read","writable":false}],
      "links":{"c1":{"taskId":"c1","listId":"L","reminderId":"r1","pendingCreate":false},
               "c2":{"taskId":"gone","listId":"L","reminderId":"r2"},
               "c3":{"taskId":"c3","listId":"IN","pendingCreate":true}},
      "retiredItems":{},"retiredLinks":{"gone":{"reminderId":"r2"}},
      "cache":{"parent":{"sectionId":"s1"},"loop":{"parentId":"loop"}},
      "selectedSectionIds":["s1"],
      "exportProjects":true,"exportProjectIds":{},
      "operations":{"project:p1":{"id":"op1","signature":"[\"create-project\",\"p1\"]"}}}}})");
  // Filled in from kPrevious rather than spelled out in the text, so that the checkpoint cannot
  // drift from the item the delete requests carry.
  doc["taskSync"]["todoist"]["retiredItems"]["gone"] = kPrevious;
  return doc;
}

// One row of the table. The change function may edit the document, the request or both before the
// check runs.
struct Case {
  const char* name;
  std::string operation;
  std::function<void(Json& doc, Json& request)> change;
  std::string expected;  // empty: allowed
};

TEST(TaskWritePolicy, CasesAgainstTheSavedDocument) {
  // Matches link c1 in list, client id and remote id. Rows for "save" start from it and either
  // alter it or replace it.
  const Json save = j(R"({"listId":"L","clientId":"c1","id":"r1"})");
  // Names r2, which link c2 ties to the missing local task "gone", and carries the same previous
  // item as the checkpoint.
  const Json remove = [] {
    Json r = j(R"({"listId":"L","id":"r2"})");
    r["previous"] = kPrevious;
    return r;
  }();
  // Agrees with the saved project name and with the stored operation op1; the export cases below
  // break one of these agreements at a time.
  const Json exporting = j(R"({"projectId":"p1","title":"Work","operationId":"op1"})");
  auto none = [](Json&, Json&) {};
  const Case cases[] = {
      {"save allowed", "save", none, ""},
      {"list not selected", "save", [](Json& d, Json&) { d["taskSync"]["todoist"]["selectedIds"] = Json::array(); },
       "Task list is not enabled for synchronization"},
      {"other account", "save", [](Json& d, Json&) { d["taskSync"]["todoist"]["account"] = "x"; },
       "Task list is not enabled for synchronization"},
      {"no links", "save", [](Json& d, Json&) { d["taskSync"]["todoist"]["links"] = Json::array(); },
       "Task associations are not saved"},
      {"no tasks", "save", [](Json& d, Json&) { d.erase("tasks"); }, "Local tasks are not saved"},
      {"unlinked client", "save", [](Json&, Json& r) { r["clientId"] = "nope"; }, "Task association is not saved"},
      {"create without intent", "save", [](Json&, Json& r) { r.erase("id"); }, "New task create intent is not saved"},
      {"link moved", "save", [](Json&, Json& r) { r["id"] = "other"; }, "Task association changed; synchronize again"},
      {"task gone locally", "save", [](Json& d, Json&) { d["tasks"] = Json::array(); },
       "Task association changed; synchronize again"},
      {"read-only list", "save", [](Json& d, Json&) { d["taskSync"]["todoist"]["lists"][0]["writable"] = false; },
       "Task list is read-only or unavailable"},
      {"inbox create in selected section", "save",
       [](Json&, Json& r) { r = j(R"({"listId":"IN","clientId":"c3","sectionId":"s1"})"); }, ""},
      {"inbox section not selected", "save",
       [](Json&, Json& r) { r = j(R"({"listId":"IN","clientId":"c3","sectionId":"s9"})"); },
       "Todoist Inbox section is not enabled for synchronization"},
      {"subtask takes its parent's section", "save",
       [](Json&, Json& r) { r = j(R"({"listId":"IN","clientId":"c3","parentId":"parent"})"); }, ""},
      {"parent missing from cache", "save",
       [](Json&, Json& r) { r = j(R"({"listId":"IN","clientId":"c3","parentId":"missing"})"); },
       "Todoist parent is not available; refresh before editing"},
      {"parent loop", "save", [](Json&, Json& r) { r = j(R"({"listId":"IN","clientId":"c3","parentId":"loop"})"); },
       "Invalid Todoist task hierarchy"},
      {"unsectioned passes when the flag is absent", "save",
       [](Json&, Json& r) { r = j(R"({"listId":"IN","clientId":"c3"})"); }, ""},
      {"unsectioned refused when the flag is false", "save",
       [](Json& d, Json& r) {
         // Only an explicit false refuses an Inbox task without a section. The row before this one
         // has no flag at all and passes.
         d["taskSync"]["todoist"]["syncInboxUnsectioned"] = false;
         r = j(R"({"listId":"IN","clientId":"c3"})");
       },
       "Todoist Inbox section is not enabled for synchronization"},
      {"inbox by Chinese title", "save",
       [](Json& d, Json& r) {
         // The Inbox is recognised by its Chinese title too, so the unselected section s9 is
         // refused just as under the English title.
         d["taskSync"]["todoist"]["lists"][1]["title"] = "收件箱";
         r = j(R"({"listId":"IN","clientId":"c3","sectionId":"s9"})");
       },
       "Todoist Inbox section is not enabled for synchronization"},
      {"isInbox false wins over the title", "save",
       [](Json& d, Json& r) {
         // An explicit isInbox value decides before the title does. With false the list is treated
         // as an ordinary one, and section s9 is no longer checked.
         d["taskSync"]["todoist"]["lists"][1]["isInbox"] = false;
         r = j(R"({"listId":"IN","clientId":"c3","sectionId":"s9"})");
       },
       ""},
      {"delete allowed", "delete", [&](Json&, Json& r) { r = remove; }, ""},
      {"delete of an unlinked task", "delete", [&](Json&, Json& r) { r = remove, r["id"] = "r9"; },
       "Task is not linked to this app"},
      {"delete after local restore", "delete",
       [&](Json& d, Json& r) {
         r = remove;
         // Once a task with the retired id exists locally again, the remote copy must not be
         // deleted.
         d["tasks"].push_back(j(R"({"id":"gone"})"));
       },
       "Local task was restored; remote deletion cancelled"},
      {"delete without checkpoint", "delete",
       [&](Json& d, Json& r) {
         r = remove;
         // A delete needs a saved copy of the item, from which it could be restored. Without that
         // copy the request is refused although the link is valid.
         d["taskSync"]["todoist"]["retiredItems"] = Json::object();
       },
       "Task deletion recovery checkpoint is not saved"},
      {"delete with another previous", "delete",
       [&](Json&, Json& r) {
         r = remove;
         // The checkpoint must equal the previous item in the request; a different title is enough
         // to refuse.
         r["previous"]["title"] = "changed";
       },
       "Task deletion recovery checkpoint is not saved"},
      {"export allowed", "create-project", [&](Json&, Json& r) { r = exporting; }, ""},
      {"export of an unsaved project", "create-project", [&](Json&, Json& r) { r = exporting, r["projectId"] = "p9"; },
       "Local project is not saved"},
      {"export renamed", "create-project", [&](Json&, Json& r) { r = exporting, r["title"] = "Other"; },
       "Project export is not authorized by the saved sync settings"},
      {"export already done", "create-project",
       [&](Json& d, Json& r) {
         r = exporting;
         // An entry under the project id marks the export as done, even if it is an empty object,
         // so the project cannot be created twice.
         d["taskSync"]["todoist"]["exportProjectIds"]["p1"] = j("{}");
       },
       "Project export is not authorized by the saved sync settings"},
      {"export for another account", "create-project",
       [&](Json& d, Json& r) {
         r = exporting;
         d["taskSync"]["todoist"]["account"] = "x";
       },
       "Project export is not authorized by the saved sync settings"},
      {"export with another operation", "create-project",
       [&](Json&, Json& r) { r = exporting, r["operationId"] = "op2"; },
       "Project export is not authorized by the saved sync settings"},
  };
  // Document and request are rebuilt for each row, so the changes of one case cannot leak into the
  // next. The request starts as the save request, which is why the delete and export rows assign a
  // whole new one.
  for (const Case& c : cases) {
    Json doc = document();
    Json request = save;
    c.change(doc, request);
    Status verdict = authorize_task_write(TaskProvider::todoist, "acct", c.operation, doc, request);
    if (c.expected.empty()) EXPECT_TRUE(verdict.ok()) << c.name << ": " << (verdict.ok() ? "" : verdict.error());
    else EXPECT_EQ(verdict.ok() ? "allowed" : verdict.error(), c.expected) << c.name;
  }
  // Export belongs to Todoist only.
  Json doc = document();
  // The same settings under another provider, so the provider itself is the only difference from
  // the allowed export.
  doc["taskSync"]["dida"] = doc["taskSync"]["todoist"];
  EXPECT_EQ(authorize_task_write(TaskProvider::dida, "acct", "create-project", doc, exporting).error(),
            "Project export is not authorized by the saved sync settings");
}

// Covers what happens around the gate: a create for a retired task brings its saved copy along,
// and a remote task is compared with the expected one before it is changed.
TEST(TaskWritePolicy, RetiredItemsAndRemoteConfirmation) {
  const Json doc = document();
  Json update = j(R"({"id":"r1","clientId":"gone"})");
  // An update already has a remote id, so nothing is attached and the request comes back
  // unchanged.
  EXPECT_TRUE(json_equal(attach_retired_item("save", TaskProvider::todoist, doc, update), update));
  Json create = j(R"({"clientId":"gone"})");
  // Without a remote id the save is a create, and the client id finds the retired copy.
  EXPECT_TRUE(json_equal(attach_retired_item("save", TaskProvider::todoist, doc, create)["restore"], kPrevious));
  EXPECT_TRUE(attach_retired_item("save", TaskProvider::todoist, doc, j(R"({"clientId":"c1"})"))["restore"].is_null());
  // Only saves take a copy along; a delete with the same client id does not.
  EXPECT_FALSE(attach_retired_item("delete", TaskProvider::todoist, doc, create).contains("restore"));

  Item expected = deserialize_task_item(j(R"({"id":"g","listId":"L","title":"T","notes":"","priority":0,
                                              "completed":false,"version":""})"))
                      .value();
  const Json remote = j(R"({"id":"g","title":"T","etag":"\"v2\""})");
  // An empty expected version matches whatever tag the remote has, so here only the fields are
  // compared.
  EXPECT_TRUE(confirm_remote_task(TaskProvider::google_tasks, "L", remote, expected, nullptr).ok());
  expected.version = "\"v1\"";
  EXPECT_EQ(confirm_remote_task(TaskProvider::google_tasks, "L", remote, expected, nullptr).error(),
            "Task changed remotely; refresh before trying again");
  expected.version = "";
  // The fields count even when no version is known: the remote task is still open, so expecting a
  // completed one fails.
  expected.fields.completed = true;
  EXPECT_FALSE(confirm_remote_task(TaskProvider::google_tasks, "L", remote, expected, nullptr).ok());
  expected.fields.completed = false;
  // A task marked as deleted is refused even though its id and title match.
  EXPECT_FALSE(confirm_remote_task(TaskProvider::google_tasks, "L", j(R"({"id":"g","title":"T","deleted":true})"),
                                   expected, nullptr)
                   .ok());
}

}  // namespace
}  // namespace zarp::calendar::tasks
