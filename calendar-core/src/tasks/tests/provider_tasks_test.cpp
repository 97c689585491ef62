#include <gtest/gtest.h>

#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/tasks/task_mapping.h"
#include "zarp/testing/json.h"

namespace zarp::calendar::tasks {
namespace {

using zarp::test_support::j;

TEST(TodoistMapping, ItemsProjectsSections) {
  struct Case {
    const char* item;
    uint64_t priority;
  };
  for (const Case& c :
       {Case{R"({"id":"1","project_id":"p","priority":1})", 0}, Case{R"({"id":"1","project_id":"p","priority":4})", 1},
        Case{R"({"id":"1","project_id":"p","priority":3})", 5}, Case{R"({"id":"1","project_id":"p","priority":2})", 9},
        Case{R"({"id":"1","project_id":"p","priority":"4"})", 0}})
    EXPECT_EQ(map_provider_task(TaskProvider::todoist, "", j(c.item), nullptr)->fields.priority, c.priority) << c.item;

  // A deleted item needs only its id, while a live one without a project fails.
  EXPECT_EQ(map_provider_task(TaskProvider::todoist, "", j(R"({"id":"1","is_deleted":true})"), nullptr)->list_id, "");
  EXPECT_EQ(map_provider_task(TaskProvider::todoist, "", j(R"({"id":"1"})"), nullptr).error(),
            "Task response missing project_id");
  EXPECT_EQ(map_provider_task(TaskProvider::todoist, "", j(R"({"id":"","project_id":"p"})"), nullptr).error(),
            "Task response missing id");
  Item item =
      map_provider_task(TaskProvider::todoist, "ignored",
                        j(R"({"id":"1","project_id":"p","content":"","description":"d\n\nzarp-calendar://task/c1",
                                      "due":{"date":"2025-05-01T10:00:00","is_recurring":true},"checked":true,
                                      "parent_id":"","updated_at":"2025-05-01T00:00:00Z"})"),
                        nullptr)
          .value();
  // An empty title is accepted here, whereas the Dida365 mapping rejects one.
  EXPECT_EQ(item.fields.title, "");
  EXPECT_EQ(item.fields.notes, "d");
  EXPECT_EQ(item.client_id, "c1");
  // A due time without an offset is kept as written and no zone is added.
  EXPECT_EQ(item.fields.due, "2025-05-01T10:00:00");
  EXPECT_TRUE(item.recurring);
  EXPECT_TRUE(item.fields.completed);
  // An empty parent id stays an empty string and doesn't become absent.
  EXPECT_EQ(item.parent_id, "");
  EXPECT_EQ(item.list_id, "p");
  EXPECT_EQ(item.version, "2025-05-01T00:00:00Z");
  EXPECT_TRUE(item.native_due);

  // The archived project is dropped, so index 0 is the read-only one and index 1 the inbox.
  auto lists = todoist_projects_to_lists(j(R"([{"id":"a","name":"A","is_archived":true},
      {"id":"b","name":"B","is_read_only":true},{"id":"c","name":"Inbox","inbox_project":true}])"))
                   .value();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_FALSE(lists[0].writable);
  EXPECT_TRUE(lists[1].is_inbox);
  EXPECT_EQ(todoist_section_entry(j(R"({"id":"s","project_id":"p"})"))->title, "");
  EXPECT_EQ(todoist_section_entry(j(R"({"id":"s"})")).error(), "Task response missing project_id");
  EXPECT_TRUE(todoist_section_entry(j(R"({"id":"s","project_id":"p","is_archived":true})"))->deleted);
  EXPECT_EQ(todoist_sync_request("*").size(), 2u);
  // An empty array still adds the commands member; only leaving out the argument omits it.
  Json commands = Json::array();
  EXPECT_EQ(dump_json(todoist_sync_request("*", &commands)),
            R"({"sync_token":"*","resource_types":["items","projects","sections"],"commands":[]})");
}

TEST(TodoistMapping, WriteReceipt) {
  const Json request = j(R"({"listId":"p","clientId":"c1","value":{"title":"T","notes":"n","due":"2025-05-01",
                             "priority":5,"completed":false}})");
  // When the response holds the task, its own values win over those in the request.
  Json found =
      todoist_write_receipt(j(R"({"items":[{"id":"9","project_id":"p","content":"Remote"}]})"), "9", request, nullptr)
          .value();
  EXPECT_EQ(found["title"], "Remote");
  Item previous;
  // Completing a recurring task moves it to its next date, which the request can't supply. So a
  // response without the item is an error here instead of being filled in from the request.
  previous.recurring = true;
  EXPECT_EQ(todoist_write_receipt(j("{}"), "9", request, &previous).error(),
            "Recurring Todoist completion receipt missing; refresh to recover its next occurrence");
  // For an ordinary task the receipt is built from the request. Its version is empty because the
  // service sent none, and confirm_remote_task takes an empty expected version as matching any.
  Json echoed = todoist_write_receipt(j("{}"), "9", request, nullptr).value();
  EXPECT_EQ(
      dump_json(echoed),
      R"({"id":"9","listId":"p","parentId":null,"sectionId":null,"clientId":"c1","version":"","recurring":false,)"
      R"("deleted":false,"title":"T","notes":"n","due":"2025-05-01","priority":5,"completed":false,"remindAt":null})");
}

// The To Do apps keep a due date as the person's local midnight in UTC; what
// this program writes (midnight, "UTC") reads back as written.
TEST(TodoMapping, DueDatesAreThePersonsDates) {
  struct Case {
    const char* due;  // the dueDateTime object as Graph sends it
    const char* person_zone;
    const char* date;
  };
  // Berlin is one hour ahead in November and two in July, so 23:00 and 22:00 UTC are both midnight
  // of the next day there. In Los Angeles 08:00 UTC is midnight on the same date. The Windows zone
  // case is 23:30 UTC on the 5th, which is 08:30 on the 6th in Tokyo. A UTC midnight is not
  // converted; in Los Angeles that would give 5 November.
  const Case cases[] = {
      {R"({"dateTime":"2026-11-05T23:00:00.0000000","timeZone":"UTC"})", "Europe/Berlin", "2026-11-06"},
      {R"({"dateTime":"2026-07-05T22:00:00.0000000","timeZone":"UTC"})", "Europe/Berlin", "2026-07-06"},
      {R"({"dateTime":"2026-11-05T16:00:00.0000000","timeZone":"UTC"})", "Asia/Shanghai", "2026-11-06"},
      {R"({"dateTime":"2026-11-06T08:00:00.0000000","timeZone":"UTC"})", "America/Los_Angeles", "2026-11-06"},
      // A due in a zone of its own, Windows names included.
      {R"({"dateTime":"2026-11-06T00:30:00.0000000","timeZone":"W. Europe Standard Time"})", "Asia/Tokyo",
       "2026-11-06"},
      // Midnight keeps its date: a date written by this program.
      {R"({"dateTime":"2026-11-06T00:00:00.0000000","timeZone":"UTC"})", "Europe/Berlin", "2026-11-06"},
      {R"({"dateTime":"2026-11-06T00:00:00","timeZone":"UTC"})", "America/Los_Angeles", "2026-11-06"},
      // Nothing to convert with: the written date.
      {R"({"dateTime":"2026-11-05T23:00:00.0000000","timeZone":"Nowhere/Else"})", "Europe/Berlin", "2026-11-05"},
      {R"({"dateTime":"2026-11-05"})", "Europe/Berlin", "2026-11-05"},
  };
  for (const auto& c : cases) {
    Json task = j(R"({"id":"1","title":"t"})");
    task["dueDateTime"] = j(c.due);
    // The zone belongs to the person and is separate from the zone named inside the due object.
    auto item = map_provider_task(TaskProvider::microsoft_todo, "L", task, tz::find_zone(c.person_zone));
    ASSERT_TRUE(item.ok()) << c.due;
    EXPECT_EQ(item->fields.due, c.date) << c.due << " for " << c.person_zone;
  }
}

TEST(TodoMapping, RemindersAcrossZones) {
  // An empty zone leaves the timeZone member out altogether. No person zone is passed, so the
  // results rest on the reminder's own zone.
  auto todo = [](std::string reminder, std::string zone) {
    Json task = j(R"({"id":"1","title":"t","isReminderOn":true})");
    task["reminderDateTime"]["dateTime"] = reminder;
    if (!zone.empty()) task["reminderDateTime"]["timeZone"] = zone;
    return map_provider_task(TaskProvider::microsoft_todo, "L", task, nullptr);
  };
  // Clocks in this zone jump from 02:00 to 03:00 that night, so 02:30 doesn't exist. Guessing
  // could ring an hour off, so the mapping reports an error.
  EXPECT_EQ(todo("2025-03-30T02:30:00.0000000", "W. Europe Standard Time").error(),
            "Ambiguous To Do reminder time; local tasks were kept");
  // The opposite case: clocks go back from 03:00 to 02:00 and 02:30 occurs twice.
  EXPECT_EQ(todo("2025-10-26T02:30:00.0000000", "Europe/Berlin").error(),
            "Ambiguous To Do reminder time; local tasks were kept");
  // UTC has no clock changes, so the same time is valid; a missing zone is read as UTC.
  EXPECT_EQ(todo("2025-03-30T02:30:00.0000000", "UTC")->fields.remind_at, "2025-03-30T02:30:00+00:00");
  EXPECT_EQ(todo("2025-03-30T02:30:00.0000000", "")->fields.remind_at, "2025-03-30T02:30:00+00:00");
  // A Windows zone name and its IANA counterpart must give the same instant. Los Angeles is seven
  // hours behind UTC in June, so 09:00 there is 16:00 UTC.
  EXPECT_EQ(todo("2025-06-01T09:00:00.0000000", "Pacific Standard Time")->fields.remind_at,
            todo("2025-06-01T09:00:00.0000000", "America/Los_Angeles")->fields.remind_at);
  EXPECT_EQ(todo("2025-06-01T09:00:00.0000000", "America/Los_Angeles")->fields.remind_at, "2025-06-01T16:00:00+00:00");
  // A fraction is written with three digits, so .5 becomes .500.
  EXPECT_EQ(todo("2025-06-01T09:00:00.5", "UTC")->fields.remind_at, "2025-06-01T09:00:00.500+00:00");
  // An offset in the time itself settles the instant, so the unknown zone name does no harm: 09:00
  // at +02:00 is 07:00 UTC.
  EXPECT_EQ(todo("2025-06-01T09:00:00+02:00", "Nowhere")->fields.remind_at, "2025-06-01T07:00:00+00:00");
  // Without an offset an unknown zone is an error, while a due date falls back to the date as
  // written.
  EXPECT_EQ(todo("2025-06-01T09:00:00", "Mars/Base").error(),
            "Unsupported To Do reminder timezone; local tasks were kept");
  EXPECT_EQ(todo("2025-06-01 09:00", "UTC").error(), "Invalid To Do reminder time");

  // With the reminder switched off its time isn't read, so even the unreadable "x" passes.
  Json off = j(R"({"id":"1","isReminderOn":false,"reminderDateTime":{"dateTime":"x"}})");
  EXPECT_FALSE(map_provider_task(TaskProvider::microsoft_todo, "L", off, nullptr)->fields.remind_at);
  EXPECT_EQ(
      map_provider_task(TaskProvider::microsoft_todo, "L", j(R"({"id":"1","isReminderOn":true})"), nullptr).error(),
      "Task response missing dateTime");
}

TEST(TodoMapping, FieldsAndGoogleTasks) {
  Item todo = map_provider_task(TaskProvider::microsoft_todo, "L",
                                j(R"({"id":"1","title":"T","importance":"High","status":"completed",
                                      "dueDateTime":{"dateTime":"2025-05-01T00:00:00.0000000","timeZone":"UTC"},
                                      "@odata.etag":"W/\"e\"","recurrence":{"pattern":{}}})"),
                                nullptr)
                  .value();
  // Importance is matched by exact case, so "High" gives 0 while "high" below gives 1.
  EXPECT_EQ(todo.fields.priority, 0u);
  EXPECT_EQ(todo.fields.due, "2025-05-01");
  EXPECT_TRUE(todo.fields.completed);
  EXPECT_EQ(todo.version, "W/\"e\"");
  EXPECT_TRUE(todo.recurring);
  EXPECT_TRUE(todo.native_recurrence);
  for (auto [importance, priority] : {std::pair{"low", 9}, {"normal", 5}, {"high", 1}}) {
    Json task = j(R"({"id":"1"})");
    task["importance"] = importance;
    EXPECT_EQ(map_provider_task(TaskProvider::microsoft_todo, "L", task, nullptr)->fields.priority, uint64_t(priority));
  }
  // The list id comes from the fetch, not from the listId inside the object. The deleted task has
  // no title and still maps.
  Item google = map_provider_task(TaskProvider::google_tasks, "fetched",
                                  j(R"({"id":"g","deleted":true,"due":"2025-05-01T00:00:00.000Z","etag":"\"x\"",
                                        "listId":"other"})"),
                                  nullptr)
                    .value();
  EXPECT_TRUE(google.deleted);
  EXPECT_EQ(google.list_id, "fetched");
  EXPECT_EQ(google.fields.due, "2025-05-01");
  EXPECT_EQ(google.version, "\"x\"");
  // One entry without an id fails the whole page, so a partial page isn't taken for a complete
  // one.
  EXPECT_EQ(map_task_page(j(R"([{"id":"a"},{"title":"no id"}])"), TaskProvider::google_tasks, "L", nullptr).error(),
            "Task response missing id");
}

}  // namespace
}  // namespace zarp::calendar::tasks
