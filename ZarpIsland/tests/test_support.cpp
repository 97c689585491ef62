/*
 * Keeps one process-wide list of the texts handed to record_sent, and builds plain task and
 * snapshot objects that a test can alter member by member before turning them into text.
 */
#include "test_support.h"

namespace zarp::native_island::testing {

std::vector<std::string>& sent() {
  // The list lives until the process ends and nothing here empties it, so texts from one test are
  // still there in the next.
  static std::vector<std::string> texts;
  return texts;
}

void record_sent(const char* json) { sent().emplace_back(json); }

Json task(const std::string& id, const std::string& title) {
  return Json{{"id", id},       {"title", title},         {"projectId", "p"}, {"project", "Home"},
              {"priority", 2},  {"estimate", 30},         {"due", ""},        {"done", false},
              {"today", false}, {"steps", Json::array()}, {"notes", ""},      {"focusMs", 0}};
}

Json base_snapshot(std::int64_t revision) {
  Json t = task("t1", "Write the report");
  t["steps"] = {"Outline", "Draft"};
  t["stepIds"] = {"s1", "s2"};
  return Json{{"revision", revision},
              {"tasks", Json::array({t})},
              {"notes", Json::array()},
              {"ideas", Json::array()},
              {"enabled", true},
              {"calendarGranted", false},
              {"rounds", 0},
              {"focusMs", 0},
              {"events", Json::array()}};
}

}  // namespace zarp::native_island::testing
