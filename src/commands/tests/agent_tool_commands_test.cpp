#include <gtest/gtest.h>

#include "command_harness.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

TEST(AgentToolCommands, CatalogListsAllTenTools) {
  CommandHarness h;
  auto answer = h.call("agent_tool_catalog", Json::object());
  ASSERT_TRUE(answer->resolved) << answer->value.dump();
  std::vector<std::string> names;
  for (const Json& tool : answer->value) names.push_back(tool["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"read_schedule", "search_notes", "read_note", "search_tasks", "read_task",
                                             "propose_blocks", "update_blocks", "delete_blocks", "propose_workspace",
                                             "read_focus"}));
}

}  // namespace
}  // namespace zarp::dispatch
