/*
 * Sends planner requests as JSON text through the dispatcher and checks the plan, the refusals and
 * how the command is registered. Requests are built as text instead of JSON values so that cases
 * such as a repeated field reach the parser intact. A shared builder supplies one block, one task
 * and the labels, and each test varies the date, the message or an extra field. Answers are
 * compared whole, so field order counts too.
 */
#include <gtest/gtest.h>

#include "command_harness.h"
#include "zarp/base/json.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

// The arguments are pasted in without escaping, so they must not hold quotes or backslashes.
// `extra` lands between two fields and has to end with its own comma. The fixed block runs from
// minute 540 to 570, that is 9:00 to 9:30.
std::string request_text(std::string_view today, std::string_view message, std::string_view extra = "") {
  return R"({"schemaVersion":1,"message":")" + std::string(message) + R"(","today":")" + std::string(today) +
         R"(","blocks":[{"title":"standup","date":"2026-03-11","startMin":540,"endMin":570}],)" + std::string(extra) +
         R"("tasks":[{"id":"t1","title":"Report","status":"unscheduled","hours":1.5}],"projects":[],)"
         R"("labels":{"workout":"W","share":"S","timebox":"B","part":"{title} {index}","wrapUp":"{title} end"}})";
}

TEST(PlannerCommands, LocalPlanAnswersThePlannersResponse) {
  CommandHarness h;
  const std::string args = R"({"request":)" + request_text("2026-03-11", "把任务放进这周，写方案 1 小时") + "}";
  auto first = h.call_text("local_plan", args);
  ASSERT_TRUE(first->resolved) << first->value.dump();
  // The plan starts where the standup ends. The 1.5-hour task takes 90 minutes, 570 to 660, and
  // the hour asked for in the message follows, 660 to 720, giving 2.5 hours. Only the block made
  // from a listed task carries a `taskId`.
  EXPECT_EQ(dump_json(first->value),
            R"({"schemaVersion":1,"outcome":"planned","nextWeek":false,"blocks":[)"
            R"({"title":"Report","date":"2026-03-11","startMin":570,"endMin":660,"category":"focus","taskId":"t1"},)"
            R"({"title":"方案","date":"2026-03-11","startMin":660,"endMin":720,"category":"focus"}],)"
            R"("notes":[],"totalHours":2.5,"projectName":null})");
  // Nothing is kept between calls: the same request, the same answer.
  auto second = h.call_text("local_plan", args);
  EXPECT_EQ(dump_json(second->value), dump_json(first->value));

  // 2026-03-14 is a Saturday, so this week has no workday left; that is a resolved answer with its
  // own outcome, not a failure.
  auto saturday = h.call_text("local_plan", R"({"request":)" + request_text("2026-03-14", "把任务放进这周") + "}");
  ASSERT_TRUE(saturday->resolved);
  EXPECT_EQ(saturday->value["outcome"], "noWorkdays");
}

// Planning a request at its limits takes tens of milliseconds: it is a
// blocking job, never work on a worker of the asynchronous runtime.
TEST(PlannerCommands, LocalPlanRunsOnTheBlockingPool) {
  CommandHarness h;
  const Command* command = h.registry.find("local_plan");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->kind, Kind::async);
  // A blocking command fills `job` and leaves `body` empty.
  EXPECT_TRUE(command->job);
  EXPECT_FALSE(command->body);
}

TEST(PlannerCommands, LocalPlanRefusals) {
  CommandHarness h;
  std::string schema_two = request_text("2026-03-11", "");
  // 17 is the length of `"schemaVersion":1`, so exactly that field is swapped and the rest of the
  // request stays valid.
  schema_two.replace(schema_two.find(R"("schemaVersion":1)"), 17, R"("schemaVersion":2)");
  std::string many_tasks = R"({"request":{"schemaVersion":1,"message":"","today":"2026-03-11","blocks":[],"tasks":[)";
  // 10,001 small tasks, each valid alone, so the refusal comes from their number.
  for (int i = 0; i < 10'001; ++i)
    many_tasks += std::string(i ? "," : "") + R"({"id":"t","title":"T","status":"unscheduled","hours":1})";
  many_tasks += R"(],"projects":[],"labels":{"workout":"W","share":"S","timebox":"B","part":"P","wrapUp":"U"}}})";
  struct Case {
    std::string args;
    std::string text;
  };
  // February 2026 has 28 days, so the 30th matches the date pattern but is no real date. Two tasks
  // of 9999 hours are readable numbers but too much to plan, while 400 nines exceed what a double
  // can hold, about 1.8e308, and get the duration error instead.
  const Case cases[] = {
      {"{}", "invalid args `request` for command `local_plan`: command local_plan missing required key request"},
      {R"({"request":{"schemaVersion":1}})",
       "invalid args `request` for command `local_plan`: missing field `message`"},
      {R"({"request":)" + request_text("2026-03-11", "", R"("projectId":"a","projectId":"b",)") + "}",
       "invalid args `request` for command `local_plan`: duplicate field `projectId`"},
      {R"({"request":)" + schema_two + "}", "Unsupported or oversized planner request"},
      {R"({"request":)" + request_text("2026-02-30", "") + "}", "Invalid civil date"},
      {many_tasks, "Unsupported or oversized planner request"},
      {R"({"request":)" + request_text("2026-03-11", "写方案 9999 小时，写报告 9999 小时") + "}",
       "Unsupported or oversized planner request"},
      {R"({"request":)" + request_text("2026-03-11", "每天健身 " + std::string(400, '9') + " 小时") + "}",
       "Invalid task duration"},
  };
  for (const auto& c : cases) {
    auto r = h.call_text("local_plan", c.args);
    EXPECT_FALSE(r->resolved) << c.text;
    EXPECT_EQ(r->value, Json(c.text));
  }
}

}  // namespace
}  // namespace zarp::dispatch
