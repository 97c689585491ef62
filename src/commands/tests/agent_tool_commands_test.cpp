/*
 * Drives the agent's tools through the dispatcher, from the catalog to a whole session. Opening a
 * session returns a handle and a prompt; the handle then has to accompany each tool call until the
 * session is closed, after which it is refused. Tool results and proposals come back as data in
 * the answer, which is where the tests look for them.
 */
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
  // Compared as an ordered list, so moving a tool in the catalog fails the test just as removing
  // one does.
  EXPECT_EQ(names, (std::vector<std::string>{"read_schedule", "search_notes", "read_note", "search_tasks", "read_task",
                                             "propose_blocks", "update_blocks", "delete_blocks", "propose_workspace",
                                             "read_focus"}));
}

TEST(AgentToolCommands, ASessionReadsProposesAndEnds) {
  CommandHarness h;
  const std::string schedule = R"({"timeZone":"Asia/Shanghai","items":[]})";
  auto opened =
      h.call("agent_tool_session_open", Json{{"request",
                                              {{"scheduleJson", schedule},
                                               {"mode", "agent"},
                                               {"approvalMode", "full"},
                                               {"message", "明早安排晨跑"},
                                               {"history", Json::array({{{"role", "user"}, {"text", "hi"}}})}}}});
  ASSERT_TRUE(opened->resolved) << opened->value.dump();
  const std::string handle = opened->value.at("handle").get<std::string>();
  EXPECT_EQ(handle.size(), 32u);
  // The user's message must turn up inside the prompt; the text around it is left open.
  EXPECT_NE(opened->value.at("prompt").get<std::string>().find("明早安排晨跑"), std::string::npos);

  const Json block = {
      {"summary", "晨跑"},
      {"blocks",
       Json::array(
           {{{"title", "晨跑"}, {"date", "2025-03-10"}, {"startMin", 420}, {"endMin", 450}, {"category", "life"}}})}};
  auto proposed = h.call("agent_tool_call", Json{{"handle", handle}, {"name", "propose_blocks"}, {"arguments", block}});
  ASSERT_TRUE(proposed->resolved) << proposed->value.dump();
  // A resolved call alone doesn't prove success, as the tool reports its own errors in isError.
  EXPECT_EQ(proposed->value.at("result").at("isError"), false);
  EXPECT_EQ(proposed->value.at("proposal").at("blocks").at(0).at("startMin"), 420);

  // Only the mode differs in kind from the session above: "chat" is refused where "agent" was
  // accepted, with the same approval mode.
  auto refused = h.call(
      "agent_tool_session_open",
      Json{{"request", {{"scheduleJson", schedule}, {"mode", "chat"}, {"approvalMode", "full"}, {"message", "x"}}}});
  EXPECT_FALSE(refused->resolved);
  EXPECT_EQ(refused->value, Json("无效的聊天模式"));

  EXPECT_TRUE(h.call("agent_tool_session_close", Json{{"handle", handle}})->resolved);
  // The name and arguments are well formed, so the closed handle is what refuses the call.
  auto ended = h.call("agent_tool_call", Json{{"handle", handle}, {"name", "read_schedule"}, {"arguments", {}}});
  EXPECT_FALSE(ended->resolved);
  EXPECT_EQ(ended->value, Json("这次对话已经结束"));
}

}  // namespace
}  // namespace zarp::dispatch
