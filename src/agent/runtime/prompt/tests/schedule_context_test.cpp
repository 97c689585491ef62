#include "zarp/agent/prompt/schedule_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarp::agent::prompt {
namespace {

TEST(ScheduleContext, TakeStyle) {
  struct Case {
    std::string input;
    std::string schedule;
    std::string style;
  };
  const std::vector<Case> cases{
      // Member order of the rest survives; the text is written compactly.
      {R"({ "b": 1, "schedulingStyle": " 早上专注 ", "a": [1, 2] })", R"({"b":1,"a":[1,2]})", "早上专注"},
      {R"({"schedulingStyle":{"preset":"off"},"x":1})", R"({"x":1})", ""},
      {R"({"x": 1})", R"({"x": 1})", ""},  // no style member: untouched, spacing included
      {R"(["schedulingStyle"])", R"(["schedulingStyle"])", ""},
      {"not json", "not json", ""},
      {"", "", ""},
      // A repeated member keeps its last value, as the front end's readers do.
      {R"({"schedulingStyle":"a","schedulingStyle":"b"})", "{}", "b"},
  };
  for (const Case& c : cases) {
    ScheduleAndStyle split = schedule_take_style(c.input);
    EXPECT_EQ(split.schedule, c.schedule) << c.input;
    EXPECT_EQ(split.style, c.style) << c.input;
  }
}

TEST(ScheduleContext, ForModel) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases{
      {R"({"today":"2026-10-19","noteLibrary":[],"items":[],"taskLibrary":{},"pluginContext":null})",
       R"({"today":"2026-10-19","items":[]})"},
      {R"({"pluginContext": 1, "z": 2})", R"({"z":2})"},
      {R"({ "today": "2026-10-19" })", R"({ "today": "2026-10-19" })"},
      {R"({"nested":{"noteLibrary":[]}})", R"({"nested":{"noteLibrary":[]}})"},  // only top-level members
      {"[1,2]", "[1,2]"},
      {"{broken", "{broken"},
  };
  for (const Case& c : cases) EXPECT_EQ(schedule_for_model(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace zarp::agent::prompt
