/*
 * Pins how Dida365 tasks, projects and HTTP answers are mapped. Most tests feed small JSON objects
 * to one mapping function and compare fields or exact error texts, so a changed message fails here
 * as well. The receipt test works in steps on one target, where each check relies on the changes
 * made before it.
 */
#include "zarp/calendar/tasks/dida_mapping.h"

#include <gtest/gtest.h>

#include "zarp/base/crypto.h"
#include "zarp/testing/json.h"

namespace zarp::calendar::tasks {
namespace {

using zarp::test_support::j;

// The smallest task these tests need, open and without dates. The extra text is pasted in as bare
// members without braces, so it must be valid JSON once joined by a comma.
Json task(std::string_view extra = "") {
  std::string text = R"({"id":"t1","projectId":"p1","title":"T","status":0)";
  if (!extra.empty()) text += "," + std::string(extra);
  return j(text + "}");
}

TEST(DidaMapping, DueDatesAndStatus) {
  // An all-day due is cut to its date, while a timed one keeps its offset.
  EXPECT_EQ(map_dida_task(task(R"("dueDate":"2025-05-01T16:00:00+0000","isAllDay":true)"))->fields.due, "2025-05-01");
  EXPECT_EQ(map_dida_task(task(R"("dueDate":"2025-05-01T16:00:00+0000")"))->fields.due, "2025-05-01T16:00:00+00:00");
  // The offset only gains a colon; the time isn't moved to UTC and the fraction stays.
  EXPECT_EQ(map_dida_task(task(R"("dueDate":"2025-05-01T16:00:00.250-0330")"))->fields.due,
            "2025-05-01T16:00:00.250-03:30");
  EXPECT_EQ(map_dida_task(task(R"("dueDate":"2025-05-01T16:00:00Z")"))->fields.due, "2025-05-01T16:00:00+00:00");
  EXPECT_EQ(map_dida_task(task(R"("dueDate":"soon")")).error(), "Invalid Dida365 due date");
  // Being all-day doesn't excuse a date that doesn't exist, here month 13.
  EXPECT_EQ(map_dida_task(task(R"("dueDate":"2025-13-01","isAllDay":true)")).error(), "Invalid Dida365 due date");

  // The same object is changed step by step. The title is emptied last, when the status is already
  // valid, so the error can only come from the title.
  Json one = task();
  one["status"] = 1;
  EXPECT_EQ(map_dida_task(one).error(), "Unsupported Dida365 task status");
  // A number in a string is not accepted as a status and has an error of its own, apart from that
  // for an unknown number.
  one["status"] = "2";
  EXPECT_EQ(map_dida_task(one).error(), "Incomplete Dida365 task status");
  one["status"] = 2;
  EXPECT_TRUE(map_dida_task(one)->fields.completed);
  one["title"] = "";
  EXPECT_EQ(map_dida_task(one).error(), "Task response missing title");
  // The scales run in opposite directions: 5 is highest at Dida365 and becomes 1, 3 becomes 5 and
  // 1 becomes 9. A value outside these, here 2, becomes 0, no priority.
  for (auto [dida, ours] : {std::pair{1, 9}, {3, 5}, {5, 1}, {2, 0}}) {
    Json t = task();
    t["priority"] = dida;
    EXPECT_EQ(map_dida_task(t)->fields.priority, uint64_t(ours));
  }
  // The backlink is split off the content, so only "n" is left as notes and c9 becomes the client
  // id.
  Item item =
      map_dida_task(task(R"("repeatFlag":"RRULE:FREQ=DAILY","content":"n\n\nzarp-calendar://task/c9")")).value();
  EXPECT_TRUE(item.recurring);
  EXPECT_EQ(item.client_id, "c9");
  EXPECT_EQ(item.fields.notes, "n");
  EXPECT_TRUE(item.native_data);
}

// Dida365 writes an all-day due as the local midnight of the task's own zone
// in UTC; what this program writes (midnight, "UTC") reads back as written.
TEST(DidaMapping, AllDayDuesAreDatesOfTheTasksZone) {
  struct Case {
    const char* members;
    const char* due;
  };
  // In the first case 16:00 UTC is midnight in Shanghai, eight hours ahead, so the date is the
  // 29th. Berlin is two hours ahead in July, which makes 22:00 UTC the start of the 6th. New York
  // is five hours behind in November, so 05:00 UTC is its midnight on the same date.
  const Case cases[] = {
      {R"("dueDate":"2023-11-28T16:00:00.000+0000","timeZone":"Asia/Shanghai","isAllDay":true)", "2023-11-29"},
      {R"("dueDate":"2026-07-05T22:00:00.000+0000","timeZone":"Europe/Berlin","isAllDay":true)", "2026-07-06"},
      {R"("dueDate":"2026-11-06T05:00:00.000+0000","timeZone":"America/New_York","isAllDay":true)", "2026-11-06"},
      {R"("dueDate":"2026-11-06T00:00:00+0000","timeZone":"UTC","isAllDay":true)", "2026-11-06"},
      {R"("dueDate":"2026-11-06T00:00:00+0000","timeZone":"Asia/Shanghai","isAllDay":true)", "2026-11-06"},
      // No zone to read it in: the written date.
      {R"("dueDate":"2023-11-28T16:00:00.000+0000","isAllDay":true)", "2023-11-28"},
      {R"("dueDate":"2023-11-28T16:00:00.000+0000","timeZone":"","isAllDay":true)", "2023-11-28"},
      // A timed due keeps its instant and offset.
      {R"("dueDate":"2023-11-28T16:00:00.000+0000","timeZone":"Asia/Shanghai","isAllDay":false)",
       "2023-11-28T16:00:00+00:00"},
  };
  for (const auto& c : cases) {
    auto item = map_dida_task(task(c.members));
    // Stops the test on an error, since the next line reads through the result.
    ASSERT_TRUE(item.ok()) << c.members << ": " << item.error();
    EXPECT_EQ(item->fields.due, c.due) << c.members;
  }
}

TEST(DidaMapping, Reminders) {
  struct Case {
    const char* members;
    std::optional<std::string> at;
  };
  // The trigger is added to the start, or to the due date when there is no start: 09:00 with
  // -PT15M gives 08:45. The first readable trigger wins, not the earliest. P and PT count as zero,
  // repeated units add up, so PT1M1M is two minutes, and a number without a unit is unreadable. A
  // day count too large to hold is skipped, and the next trigger, -P1D, gives 30 April.
  const Case cases[] = {
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:-PT15M"])", "2025-05-01T08:45:00+00:00"},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:P0DT9H0M0S","TRIGGER:-PT15M"])",
       "2025-05-01T18:00:00+00:00"},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:PT15"])", std::nullopt},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:PT0S"])", "2025-05-01T09:00:00+00:00"},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:P"])", "2025-05-01T09:00:00+00:00"},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:PT","TRIGGER:P1W"])",
       "2025-05-01T09:00:00+00:00"},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:PH","TRIGGER:+P1D"])",
       "2025-05-02T09:00:00+00:00"},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:P99999999999999999999D","TRIGGER:-P1D"])",
       "2025-04-30T09:00:00+00:00"},
      {R"("dueDate":"2025-05-01T09:00:00+0000","reminders":["TRIGGER:PT1M1M"])", "2025-05-01T09:02:00+00:00"},
      {R"("reminders":["TRIGGER:PT0S"])", std::nullopt},
      {R"("startDate":"2025-05-01T09:00:00+0000","reminders":[])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dida_reminder_at(task(c.members)), c.at) << c.members;
}

TEST(DidaMapping, VersionIsAFingerprintOfTheWholeObject) {
  // Key order must not matter, or the same task could look changed after each fetch.
  const std::string a = dida_task_version(j(R"({"b":1,"a":{"y":1.0,"x":"\u0001"}})"));
  EXPECT_EQ(a, dida_task_version(j(R"({"a":{"x":"\u0001","y":1.0},"b":1})")));
  // An added null member and 1 in place of 1.0 both change the version, so even small differences
  // in the answer are noticed.
  EXPECT_NE(a, dida_task_version(j(R"({"a":{"x":"\u0001","y":1.0},"b":1,"c":null})")));
  EXPECT_NE(a, dida_task_version(j(R"({"a":{"x":"\u0001","y":1},"b":1})")));
  EXPECT_EQ(a.size(), 64u);
  // Pins the hashed text itself: compact JSON with sorted keys. Another way of writing it would
  // change the version of every task.
  EXPECT_EQ(dida_task_version(j(R"({"b":1,"a":2})")), sha256_hex(R"({"a":2,"b":1})"));
}

TEST(DidaMapping, ListsInboxAndAnswers) {
  // Five projects go in and three come out: the one of kind NOTE and the closed one are left out.
  auto lists = dida_projects_to_lists(j(R"([{"id":"a","name":"A","permission":"read"},{"id":"b","name":"B"},
      {"id":"n","name":"N","kind":"NOTE"},{"id":"c","name":"C","closed":true},{"id":"inbox","name":"Inbox"}])"))
                   .value();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_FALSE(lists[0].writable);
  EXPECT_TRUE(lists[1].writable);
  EXPECT_TRUE(lists[2].is_inbox);
  // An inbox id is the word inbox alone or followed by digits only; a letter after the digits or a
  // prefix rules it out.
  for (auto [id, inbox] :
       {std::pair{"inbox", true}, {"inbox12345", true}, {"inbox1a", false}, {"", false}, {"xinbox1", false}})
    EXPECT_EQ(is_dida_inbox_id(id), inbox) << id;

  // The service may report the inbox under its numbered id, and the task is then filed under the
  // id that was asked for. A task from a different list fails the snapshot.
  Json inbox_task = task();
  inbox_task["projectId"] = "inbox12345";
  EXPECT_EQ(map_dida_list_task(inbox_task, "inbox")->list_id, "inbox");
  EXPECT_EQ(map_dida_list_task(inbox_task, "p1").error(), "Invalid Dida365 list snapshot");

  const std::string body = dump_json(task());
  // Not found is an answer, not an error: the result succeeds and holds no task. Other failing
  // statuses give errors, so a task isn't taken for deleted when the service is down.
  EXPECT_FALSE(read_dida_task_response(404, "", "p1", "t1").value());
  EXPECT_EQ(read_dida_task_response(500, "", "p1", "t1").error(), "Cannot confirm Dida365 task; local tasks were kept");
  EXPECT_EQ(read_dida_task_response(401, "", "p1", "t1").error(),
            "Dida365 authorization is unavailable; reconnect the account");
  EXPECT_EQ(read_dida_task_response(200, body, "p1", "other").error(),
            "Dida365 returned a different task; local tasks were kept");
  EXPECT_EQ(read_dida_task_response(200, "<html>", "p1", "t1").error(), "Invalid Dida365 task");
  // One byte over the limit. The body is all spaces and isn't valid JSON either, so the error
  // shows that size is checked before parsing.
  EXPECT_EQ(read_dida_task_response(200, std::string(kDidaTaskBodyLimit + 1, ' '), "p1", "t1").error(),
            "Dida365 task response is too large");
  EXPECT_EQ(read_dida_task_response(200, body, "p1", "t1").value()->id, "t1");
}

TEST(DidaMapping, Receipts) {
  Item receipt = map_dida_task(task(R"("content":"\n\nzarp-calendar://task/c1")")).value();
  // Starts as an exact match for the receipt: same client id, open, same fields.
  DidaWriteTarget target{"c1", false, receipt.fields};
  EXPECT_EQ(check_dida_completion_receipt(std::nullopt, target, true).error(), "Dida365 task receipt is unavailable");
  EXPECT_TRUE(check_dida_completion_receipt(receipt, target, true).ok());
  target.completed = true;
  EXPECT_EQ(check_dida_completion_receipt(receipt, target, true).error(),
            "Dida365 did not confirm task completion state; synchronize again or change it in Dida365");
  // The completion state is still wrong at this point, so the error shows that identity is checked
  // first.
  target.client_id = "c2";
  EXPECT_EQ(check_dida_completion_receipt(receipt, target, true).error(), "Dida365 task identity conflict");
  EXPECT_EQ(compare_dida_save_receipt(receipt, target).error(), "Dida365 task identity conflict");
  target.client_id = "c1";
  // The target is still marked completed while the receipt is open, yet nothing differs: this
  // comparison leaves that flag to the completion check.
  EXPECT_FALSE(compare_dida_save_receipt(receipt, target)->differs);
  target.fields.title = "changed";
  EXPECT_TRUE(compare_dida_save_receipt(receipt, target)->differs);
}

}  // namespace
}  // namespace zarp::calendar::tasks
