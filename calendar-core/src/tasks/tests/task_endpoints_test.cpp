/*
 * Checks the pure helpers behind the task services: building item URLs, choosing an If-Match
 * value, reading the account identity from a profile response and wording HTTP errors. Each helper
 * is called directly with literal input, so no request is sent. Results that can fail are compared
 * by their exact error text, so rewording a message breaks these tests.
 */
#include "zarp/calendar/tasks/task_endpoints.h"
#include "zarp/testing/json.h"

#include <gtest/gtest.h>

namespace zarp::calendar::tasks {
namespace {

using zarp::test_support::j;

// Reserved characters inside an id are percent-encoded, so "t?#%" becomes t%3F%23%25 and cannot
// start a query or fragment.
TEST(TaskEndpoints, SegmentsAreEncodedAndUnsafeOnesRefused) {
  EXPECT_EQ(task_item_url(TaskProvider::microsoft_todo, "https://g/v1.0", "l 1", "t?#%")->c_str(),
            std::string("https://g/v1.0/me/todo/lists/l%201/tasks/t%3F%23%25"));
  EXPECT_EQ(task_item_url(TaskProvider::google_tasks, "https://t/tasks/v1", "L", "T").value(),
            "https://t/tasks/v1/lists/L/tasks/T");
  EXPECT_EQ(dida_complete_url("https://d/open/v1", "p", "t").value(), "https://d/open/v1/project/p/task/t/complete");
  // These are refused rather than encoded, in the list position as well as the task position. A
  // slash would add a path segment, and dot segments would change the path.
  for (const char* bad : {".", "..", "a/b", ""}) {
    EXPECT_EQ(task_item_url(TaskProvider::google_tasks, "https://t/tasks/v1", "L", bad).error(),
              "Invalid task endpoint")
        << bad;
    EXPECT_EQ(task_item_url(TaskProvider::google_tasks, "https://t/tasks/v1", bad, "T").error(),
              "Invalid task endpoint")
        << bad;
  }
}

TEST(TaskEndpoints, EntityTagsIdentityAndStatusTexts) {
  EXPECT_EQ(if_match_etag("W/\"abc\""), "W/\"abc\"");
  EXPECT_EQ(if_match_etag("\"abc\""), "\"abc\"");
  // Only quoted tags, weak or strong, can be sent as If-Match. A bare timestamp yields no header
  // value.
  EXPECT_EQ(if_match_etag("2025-05-01T10:00:00Z"), std::nullopt);
  EXPECT_EQ(if_match_etag(""), std::nullopt);

  auto google = task_account_identity(TaskProvider::google_tasks, j(R"({"sub":"s1","email":"a@b"})")).value();
  EXPECT_EQ(google.account, "s1");
  EXPECT_EQ(google.label, "a@b");
  auto microsoft = task_account_identity(TaskProvider::microsoft_todo, j(R"({"id":"m","userPrincipalName":"u"})"));
  EXPECT_EQ(microsoft->label, "u");
  EXPECT_EQ(task_account_identity(TaskProvider::todoist, j(R"({"id":"7"})"))->label, "7");
  // The id must be a JSON string; the number 7 counts as missing.
  EXPECT_EQ(task_account_identity(TaskProvider::todoist, j(R"({"id":7})")).error(), "Task response missing id");
  // An email that is present but empty stays the label. The id is used only when the email is
  // absent.
  EXPECT_EQ(task_account_identity(TaskProvider::todoist, j(R"({"id":"7","email":""})"))->label, "");

  const std::string a = dida_account_id("token-one-0123456789"), b = dida_account_id("token-two-0123456789");
  // 29 is the five characters of "dida:" plus 24 more.
  EXPECT_EQ(a.size(), 29u);
  EXPECT_TRUE(a.starts_with("dida:"));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("token"), std::string::npos);

  EXPECT_EQ(task_http_error_text(401), "Task authorization expired; reconnect the account");
  EXPECT_EQ(task_http_error_text(403), "The task account does not allow this operation");
  EXPECT_EQ(task_http_error_text(404), "Task changed or was deleted; refresh before trying again");
  EXPECT_EQ(task_http_error_text(412), task_http_error_text(409));
  EXPECT_EQ(task_http_error_text(429), "Task service rate limit reached; synchronization will retry later");
  EXPECT_EQ(task_http_error_text(500), "Task service returned HTTP 500");
}

}  // namespace
}  // namespace zarp::calendar::tasks
