/*
 * Checks how task data is read, written and limited: the backlink kept at the end of the notes,
 * the change request sent by the client, the JSON form of an item, and the small text helpers.
 * Shared JSON from item_json gives a minimal valid item, and single tests alter one field at a
 * time so that a failure points to that field.
 */
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/testing/json.h"

#include <gtest/gtest.h>

namespace zarp::calendar::tasks {
namespace {

using zarp::test_support::j;

// Holds only the fields a valid item needs. Leaving out due, deleted, recurring and nativeData
// lets the tests observe their defaults.
Json item_json() {
  return j(R"({"id":"t1","listId":"l1","title":"Buy","notes":"","priority":5,"completed":false,"version":"v"})");
}

// The backlink is cut off only when what follows the last marker is a valid id; otherwise the
// notes come back unchanged with no id. In "a" + m + "x" + m + "y-1" only the last marker splits,
// and the earlier one stays in the text.
TEST(TaskBacklink, SplitsAtTheLastValidMarker) {
  struct Case {
    std::string notes, rest;
    std::optional<std::string> id;
  };
  const std::string m = "\n\nzarp-calendar://task/";
  // An id may hold 100 characters but not 101, may not be empty and may not contain a space.
  const Case cases[] = {
      {"Buy milk" + m + "t_42", "Buy milk", "t_42"},
      {"Buy milk" + m + "t 42", "Buy milk" + m + "t 42", std::nullopt},
      {"a" + m + "x" + m + "y-1", "a" + m + "x", "y-1"},
      {"plain", "plain", std::nullopt},
      {"a" + m, "a" + m, std::nullopt},
      {"a" + m + std::string(101, 'x'), "a" + m + std::string(101, 'x'), std::nullopt},
      {"a" + m + std::string(100, 'x'), "a", std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    auto [rest, id] = split_task_backlink(c.notes);
    EXPECT_EQ(rest, c.rest) << c.notes;
    EXPECT_EQ(id, c.id) << c.notes;
  }
  EXPECT_EQ(append_task_backlink("Buy", std::string("t1")), "Buy" + m + "t1");
  EXPECT_EQ(append_task_backlink("Buy", std::nullopt), "Buy");
}

TEST(TaskChangeReading, LimitsAndMissingParts) {
  // Wraps the value in an otherwise valid request, so that an error can come only from the value.
  auto change = [](Json value) {
    Json request = j(R"({"listId":"l1"})");
    request["value"] = std::move(value);
    return parse_task_change(request);
  };
  auto fields = [](std::string title, std::string notes) {
    Json v = j(R"({"priority":0,"completed":false})");
    v["title"] = std::move(title);
    v["notes"] = std::move(notes);
    return v;
  };
  // A title of blanks only is refused with the same message as one that is too long.
  EXPECT_EQ(change(fields("   ", "")).error(), "Task title or notes exceed the service limits");
  EXPECT_EQ(change(fields(std::string(1001, 'a'), "")).error(), "Task title or notes exceed the service limits");
  EXPECT_EQ(change(fields("a", std::string(10001, 'n'))).error(), "Task title or notes exceed the service limits");
  // Exactly 1000 title characters and 10000 note characters still pass; one more of either fails
  // above.
  EXPECT_TRUE(change(fields(std::string(1000, 'a'), std::string(10000, 'n'))).ok());
  EXPECT_EQ(parse_task_change(j(R"({"listId":"l1"})")).error(), "Invalid task fields");
  EXPECT_EQ(parse_task_change(j(R"({"value":{}})")).error(), "Task response missing listId");
  EXPECT_EQ(change(j(R"({"title":"a","notes":"","priority":-1,"completed":false})")).error(), "Invalid task fields");

  Json request = j(R"({"listId":"l1","id":"r1","value":{"title":"a","notes":"","priority":0,"completed":false},
                       "restore":{"id":"t1","listId":"l1","title":"a","notes":"","priority":0,"completed":false}})");
  TaskChange read = parse_task_change(request).value();
  EXPECT_TRUE(read.has_remote_id);
  // An incomplete restore is dropped without failing the whole request.
  EXPECT_FALSE(read.restore) << "a restore without version is no Item";
  request["restore"]["version"] = "v";
  EXPECT_TRUE(parse_task_change(request)->restore);
  // An empty id means the same as no id: the task does not exist remotely yet.
  request["id"] = "";
  EXPECT_FALSE(parse_task_change(request)->has_remote_id);
}

TEST(TaskItemJson, DefaultsAndRefusals) {
  Item item = deserialize_task_item(item_json()).value();
  EXPECT_FALSE(item.deleted);
  EXPECT_FALSE(item.recurring);
  EXPECT_FALSE(item.fields.due);
  Json written = task_item_to_json(item);
  // Absent optional values are still written, as null, so the key count stays at 17 whatever the
  // item holds.
  EXPECT_EQ(written.size(), 17u);
  EXPECT_TRUE(written.contains("due") && written["due"].is_null());
  EXPECT_TRUE(written["priority"].is_number_integer());
  // Reading the written form and writing it again must change nothing.
  EXPECT_TRUE(json_equal(task_item_to_json(deserialize_task_item(written).value()), written));

  // Negative, fractional and quoted priorities are all refused, not rounded or converted.
  for (const char* priority : {"-1", "2.5", "\"1\""}) {
    Json bad = item_json();
    bad["priority"] = j(priority);
    EXPECT_FALSE(deserialize_task_item(bad).ok()) << priority;
  }
  Json missing = item_json();
  missing.erase("version");
  EXPECT_EQ(deserialize_task_item(missing).error(), "missing field `version`");
  Json nulls = item_json();
  nulls["nativeData"] = nullptr;
  nulls["due"] = nullptr;
  EXPECT_FALSE(deserialize_task_item(nulls)->native_data);
}

TEST(TaskTexts, RequiredOptionalAndClientId) {
  // Empty, absent, non-string and non-object inputs give one and the same error.
  EXPECT_EQ(required_task_text(j(R"({"id":""})"), "id").error(), "Task response missing id");
  EXPECT_EQ(required_task_text(j(R"({})"), "id").error(), "Task response missing id");
  EXPECT_EQ(required_task_text(j(R"({"id":5})"), "id").error(), "Task response missing id");
  EXPECT_EQ(required_task_text(j(R"([1])"), "id").error(), "Task response missing id");
  EXPECT_EQ(required_task_text(j(R"({"id":"x"})"), "id").value(), "x");
  EXPECT_EQ(optional_task_text(j(R"("")")), std::nullopt);
  // The limit counts characters, not bytes: the three kept here take nine bytes in UTF-8.
  EXPECT_EQ(take_chars("日历任务abc", 3), "日历任");

  Item previous = deserialize_task_item(item_json()).value();
  // An empty client id in the receipt is kept as it is; only a value that is not a string gives
  // none.
  EXPECT_EQ(receipt_client_id(j(R"({"clientId":""})"), nullptr), "");
  EXPECT_EQ(receipt_client_id(j(R"({"clientId":5})"), nullptr), std::nullopt);
  EXPECT_EQ(receipt_client_id(j(R"({"clientId":"c"})"), &previous), "c");
  // A client id already known from the previous item wins over the one in the receipt.
  previous.client_id = "p";
  EXPECT_EQ(receipt_client_id(j(R"({"clientId":"c"})"), &previous), "p");
}

}  // namespace
}  // namespace zarp::calendar::tasks
