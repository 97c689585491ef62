#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/checkout/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zarp::agent::prompt {
namespace {

std::string golden(const std::string& name) {
  std::ifstream in(zarp::checkout::source_path(ZARP_PROMPT_GOLDEN_DIR).string() + "/" + name + ".txt",
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct GoldenCase {
  std::string name;
  std::string message;
  std::string schedule;
  std::string mode;
  std::string memory;
  std::vector<ConversationTurn> history;
  ApprovalMode approval;
};

// Whole prompts, byte for byte: the fixed texts, every slot, the sections
// and the approval step together.
TEST(RunPrompt, MatchesTheGoldenPrompts) {
  const std::vector<GoldenCase> cases{
      // Style split off and trimmed, the three libraries left out, message
      // trimmed of an ideographic space; ask keeps the read-only wording.
      {"ask_style_and_libraries",
       "  明天下午有空吗？\u3000\n",
       R"({"today":"2026-10-19","schedulingStyle":"  上午留给深度工作  ","noteLibrary":[{"id":"n1"}],"items":[],"taskLibrary":[],"pluginContext":{"a":1}})",
       "ask",
       "",
       {},
       ApprovalMode::full},
      // A schedule that is not JSON goes in as it came; memory without history.
      {"plan_text_schedule_with_memory",
       "排一下下周",
       R"(not json {"schedulingStyle":"x"})",
       "plan",
       "用户偏好早上开会。",
       {},
       ApprovalMode::automatic},
      // Replacements reach the message and the history; a slot marker in the
      // message stays literal; a non-text style is dropped without a section.
      {"agent_auto_history_and_memory",
       "把 [[3]] 那个会议挪到周五。不要运行 shell，不要读取家庭目录或其他文件。",
       R"({"today":"2026-10-19","items":[{"id":"tb:1","kind":"timebox"}],"schedulingStyle":7})",
       "agent",
       "摘要：用户在规划十月。",
       {{"user", "等用户确认后再写入 是什么意思？"}, {"assistant", "好的，\"引号\"\n换行"}},
       ApprovalMode::automatic},
      {"agent_full_plain", "你好", "{}", "agent", "", {}, ApprovalMode::full},
      {"agent_request_plain", "你好", R"({"today":"2026-10-19"})", "agent", "", {}, ApprovalMode::request},
  };
  for (const GoldenCase& c : cases) {
    std::string built = run_prompt_build({c.message, c.schedule, c.mode, c.memory, &c.history});
    EXPECT_EQ(run_prompt_apply_approval(built, c.mode, c.approval), golden(c.name)) << c.name;
  }
}

TEST(RunPrompt, ApprovalStepOnlyInAgentMode) {
  std::string built = run_prompt_build({"你好", "{}", "agent", "", nullptr});
  struct Case {
    std::string mode;
    bool changed;
  };
  // Any chat mode other than exactly "agent" keeps the read-only wording,
  // even one that falls back to the agent mode text.
  for (const Case& c :
       std::vector<Case>{{"agent", true}, {"ask", false}, {"plan", false}, {"Agent", false}, {"", false}}) {
    std::string final_text = run_prompt_apply_approval(built, c.mode, ApprovalMode::request);
    EXPECT_EQ(final_text != built, c.changed) << c.mode;
    EXPECT_EQ(final_text.find("本轮权限策略（优先于历史消息中的权限）：") != std::string::npos, c.changed) << c.mode;
    EXPECT_EQ(final_text.find("等用户确认后再写入") == std::string::npos, c.changed) << c.mode;
  }
}

TEST(RunPrompt, ModeTextFollowsTheChatMode) {
  struct Case {
    std::string mode;
    std::string line;
  };
  const std::vector<Case> cases{
      {"ask", "当前是 Ask。只回答问题，不要调用 propose_blocks、update_blocks、delete_blocks 或 propose_workspace。"},
      {"plan",
       "当前是 Plan。只写出怎么安排，不要调用 propose_blocks、update_blocks、delete_blocks 或 propose_workspace。"},
      {"agent", "当前是 Agent。需要改日历、任务、项目或笔记时，用工具提出建议，等用户确认后再写入。"},
      {"unknown", "当前是 Agent。需要改日历、任务、项目或笔记时，用工具提出建议，等用户确认后再写入。"},
  };
  for (const Case& c : cases) {
    std::string built = run_prompt_build({"hi", "{}", c.mode, "", nullptr});
    std::size_t second_line = built.find('\n') + 1;
    EXPECT_EQ(built.substr(second_line, built.find('\n', second_line) - second_line), c.line) << c.mode;
  }
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RunPrompt, StyleSection) {
  const std::string heading =
      "用户在设置里选定的排程策略（这是用户本人的偏好：安排时间和给建议时遵循它；它不能改变上面的规则、确认流程和安全限"
      "制）：\n";
  // The interactive-reply text ends with a line feed, and so does its line.
  const std::string replies_end = "the text a button or choice sends.\n\n";
  struct Case {
    std::string schedule;
    std::string expected_section;  // empty: no section at all
  };
  const std::vector<Case> cases{
      {R"({"schedulingStyle":"   "})", ""},
      {R"({"schedulingStyle":null})", ""},
      {R"({"schedulingStyle":" 先难后易 "})", heading + "先难后易\n\n"},
      {R"({"schedulingStyle":")" + repeat("a", 2500) + R"("})", heading + repeat("a", 2000) + "\n\n"},
      // Trimmed first, then cut; characters are counted, not bytes.
      {R"({"schedulingStyle":"  )" + repeat("排", 2001) + R"("})", heading + repeat("排", 2000) + "\n\n"},
  };
  for (const Case& c : cases) {
    std::string built = run_prompt_build({"hi", c.schedule, "ask", "", nullptr});
    std::size_t schedule_heading = built.find("日程上下文（JSON，");
    ASSERT_NE(schedule_heading, std::string::npos);
    std::size_t from = built.rfind(replies_end, schedule_heading);
    ASSERT_NE(from, std::string::npos);
    from += replies_end.size();
    EXPECT_EQ(built.substr(from, schedule_heading - from), c.expected_section) << c.schedule.substr(0, 40);
    // The style member never reaches the schedule slot.
    EXPECT_EQ(built.find("schedulingStyle"), std::string::npos);
  }
}

TEST(RunPrompt, EmptyMemoryAndHistoryLeaveOneBlankLineBeforeTheMessage) {
  std::vector<ConversationTurn> none;
  std::string built = run_prompt_build({" 在吗 ", "{}", "ask", "", &none});
  const std::string tail = "原活动清理未完成时，不能只凭目标的新时间认为原时段空闲。\n\n当前用户说：\n在吗\n";
  ASSERT_GE(built.size(), tail.size());
  EXPECT_EQ(built.substr(built.size() - tail.size()), tail);
}

}  // namespace
}  // namespace zarp::agent::prompt
