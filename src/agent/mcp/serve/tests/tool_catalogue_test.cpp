/*
 * Pins which tools list_agent_tools offers for a mode and a snapshot, in what order, and what
 * their schemas say. The mode decides whether the proposal tools follow the read tools, and a
 * focus entry in the snapshot adds read_focus at the end. The schema checks pick tools by
 * position, so they depend on the order fixed by the list test. The name predicates are checked
 * with bare and prefixed names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarp/agent/mcp/tool_catalogue.h"

namespace zarp::agent::mcp {
namespace {

// Keeps the catalogue order, so comparing the result also checks positions.
std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  for (const Json& tool : list) out.push_back(tool["name"].get<std::string>());
  return out;
}

const std::vector<std::string> kReads = {"read_schedule", "search_notes", "read_note", "search_tasks", "read_task"};
// Same reads in the same order as kReads, then the four proposal tools.
const std::vector<std::string> kAgent = {"read_schedule", "search_notes",  "read_note",
                                         "search_tasks",  "read_task",     "propose_blocks",
                                         "update_blocks", "delete_blocks", "propose_workspace"};

TEST(ToolCatalogue, ModeAndFocusDecideTheList) {
  const std::string focus = R"({"pluginContext":{"zarp.pomodoro":{"records":[]}}})";
  // Takes the list by value, so the shared constants stay unchanged.
  auto with_focus = [](std::vector<std::string> list) {
    list.emplace_back("read_focus");
    return list;
  };
  EXPECT_EQ(names(list_agent_tools("plan", "{}")), kReads);
  EXPECT_EQ(names(list_agent_tools("ask", focus)), with_focus(kReads));
  EXPECT_EQ(names(list_agent_tools("agent", "{}")), kAgent);
  EXPECT_EQ(names(list_agent_tools("agent", focus)), with_focus(kAgent));
  // An empty mode and "Agent" both fall back to the read tools: the mode must match "agent"
  // exactly, case included.
  EXPECT_EQ(names(list_agent_tools("", focus)), with_focus(kReads));
  EXPECT_EQ(names(list_agent_tools("Agent", "{}")), kReads);
  // The focus entry has to be an object inside an object. A bool, an array or unparseable text
  // adds no read_focus and leaves the rest of the list intact.
  for (std::string_view not_focus : {R"({"pluginContext":{"zarp.pomodoro":true}})",
                                     R"({"pluginContext":{"zarp.pomodoro":[]}})", R"({"pluginContext":[]})", "nope"}) {
    EXPECT_EQ(names(list_agent_tools("agent", not_focus)), kAgent) << not_focus;
  }
  // Nine agent tools plus read_focus.
  EXPECT_EQ(list_agent_tools("agent", kFullCatalogueSnapshot).size(), 10u);
}

TEST(ToolCatalogue, DescriptionsSchemasAndAnnotations) {
  // Positions used below: 0 read_schedule, 3 search_tasks, 5 propose_blocks, 7 delete_blocks, 8
  // propose_workspace. Inserting or moving a tool means updating them.
  const Json all = list_agent_tools("agent", kFullCatalogueSnapshot);
  for (const Json& tool : all) {
    const std::string name = tool["name"];
    EXPECT_EQ(tool["inputSchema"]["type"], "object") << name;
    EXPECT_FALSE(tool["description"].get<std::string>().empty()) << name;
    // Comparing contains() with this flag works both ways: these three must carry the annotation,
    // and the other tools, read_schedule among them, must not.
    const bool annotated = name == "search_tasks" || name == "read_task" || name == "read_focus";
    EXPECT_EQ(tool.contains("annotations"), annotated) << name;
    if (annotated) {
      EXPECT_EQ(tool["annotations"], Json({{"readOnlyHint", true}})) << name;
    }
  }
  EXPECT_EQ(all[0]["description"],
            "读取这次运行带入的日程，以及 workspace 里的项目、任务、Inbox 和笔记摘要。不会修改任何内容。");
  // Whole-object equality, so even an empty "required" list would fail here.
  EXPECT_EQ(all[0]["inputSchema"], Json({{"type", "object"}, {"properties", Json::object()}}));
  EXPECT_EQ(all[3]["inputSchema"]["required"], Json::array({"query"}));
  // The repeat rule sits inside propose_blocks.
  const Json repeat = all[5]["inputSchema"]["properties"]["blocks"]["items"]["properties"]["repeat"];
  EXPECT_EQ(repeat, build_repeat_rule_schema());
  EXPECT_EQ(repeat["oneOf"][1]["properties"]["end"]["oneOf"][2]["properties"]["count"]["maximum"], 999);
  const Json deletes = all[7]["inputSchema"];
  // Either list alone is enough for a call, which a plain "required" could not express; anyOf also
  // lets both be given.
  EXPECT_FALSE(deletes.contains("required"));
  EXPECT_EQ(deletes["anyOf"], Json::parse(R"([{"required":["deletes"]},{"required":["recurringDeletes"]}])"));
  EXPECT_EQ(deletes["properties"]["recurringDeletes"]["items"]["additionalProperties"], false);
  EXPECT_EQ(all[8]["inputSchema"]["properties"]["noteUpdates"]["items"]["properties"]["body"]["maxLength"], 100000);
}

TEST(ToolCatalogue, NamePredicates) {
  EXPECT_TRUE(is_proposal_tool("propose_workspace"));
  EXPECT_FALSE(is_proposal_tool("read_note"));
  // Unlike mcp_read_tool_call, the predicates accept the server prefix as well as the bare name.
  EXPECT_TRUE(is_server_read_tool("mcp__zarpcalendar__read_focus"));
  EXPECT_TRUE(is_server_read_tool("read_note"));
  EXPECT_FALSE(is_server_read_tool("mcp__zarpcalendar__propose_blocks"));
  EXPECT_TRUE(is_server_tool("mcp__zarpcalendar__propose_blocks"));
  // A prefix of another server is refused even though the name ends in a known tool.
  EXPECT_FALSE(is_server_tool("mcp__other__read_note"));
}

}  // namespace
}  // namespace zarp::agent::mcp
