/*
 * Exercises tool sessions from opening to expiry: the checks on an open request, the prompt and
 * tool list it yields, and the calls made with its handle. Each test owns its ToolSessionTable, so
 * the session limit is counted afresh every time. Idle time is tested by moving a manual clock
 * that the table reads through a callback. Failures of the session arrive as a failed Result,
 * whereas a tool's refusal is a successful call whose result has isError set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarp/agent/mcp/read_tools.h"
#include "zarp/agent/mcp/tool_sessions.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/base/encoding.h"

namespace zarp::agent::mcp {
namespace {

namespace se = session_errors;
using std::chrono::seconds;

constexpr const char* kSnapshot = R"({"timeZone":"Asia/Shanghai","items":[],"taskLibrary":[]})";
constexpr const char* kBlock = R"({"blocks":[{"title":"晨跑","date":"2025-03-10","startMin":420,"endMin":450}]})";

struct ManualClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(10);
  // The returned function keeps a pointer to this object, so the clock must outlive the table that
  // uses it and must not be moved.
  SessionClock fn() {
    return [this] { return now; };
  }
};

// A request that passes all checks, so a test can change one field and know that this field caused
// the failure.
OpenRequest request(std::string mode = "agent", std::string approval = "auto") {
  OpenRequest r;
  r.schedule_json = kSnapshot;
  r.mode = std::move(mode);
  r.approval_mode = std::move(approval);
  r.message = "明天安排晨跑";
  return r;
}

std::string text_of(const Json& result) { return result["content"][0]["text"].get<std::string>(); }

TEST(ToolSessions, SixteenAtATimeAndTwoHoursIdle) {
  ManualClock clock;
  ToolSessionTable table(clock.fn());
  std::vector<std::string> handles;
  for (int i = 0; i < 16; ++i) {
    auto opened = open_tool_session(request(), table);
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Sixteen random bytes at two hex digits each.
    EXPECT_EQ(opened->handle.size(), 32u);
    EXPECT_EQ(opened->handle.find_first_not_of("0123456789abcdef"), std::string::npos);
    handles.push_back(opened->handle);
  }
  auto seventeenth = open_tool_session(request(), table);
  ASSERT_FALSE(seventeenth.ok());
  EXPECT_EQ(seventeenth.error(), se::kTooManySessions);
  // Frees one place, so the open two lines below succeeds where the seventeenth was refused.
  table.close(handles[0]);
  table.close("not-open");  // no error
  ASSERT_TRUE(open_tool_session(request(), table).ok());

  // One second short of the limit: the session is still alive, and this call restarts its idle
  // time.
  clock.now += seconds(7199);
  EXPECT_TRUE(tool_session_call(handles[1], "read_schedule", Json::object(), table).ok());
  clock.now += seconds(1);
  // handles[1] was renewed a second ago; the others are two hours idle.
  auto expired = tool_session_call(handles[2], "read_schedule", Json::object(), table);
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error(), se::kSessionEnded);
  EXPECT_EQ(table.size(), 1u);
  clock.now += seconds(7200);
  // Now 7201 seconds after its last use, since the failed call on handles[2] did not renew it.
  EXPECT_EQ(tool_session_call(handles[1], "read_schedule", Json::object(), table).error(), se::kSessionEnded);
}

TEST(ToolSessions, ChecksInOrder) {
  ToolSessionTable table;
  // Gives the error text, or "(opened)" on success, so that one comparison covers both outcomes.
  // Every change is applied to a fresh valid request.
  const auto failure = [&](auto change) {
    OpenRequest r = request();
    change(r);
    auto opened = open_tool_session(r, table);
    return opened.ok() ? std::string("(opened)") : opened.error();
  };
  const std::string image = base64_encode("png");
  EXPECT_EQ(failure([](OpenRequest& r) { r.mode = "chat"; }), se::kBadChatMode);
  EXPECT_EQ(failure([](OpenRequest& r) { r.approval_mode = "never"; }), se::kBadApprovalMode);
  // U+3000 is the ideographic space; a message of Unicode white space alone counts as empty.
  EXPECT_EQ(failure([](OpenRequest& r) { r.message = " \n\u3000"; }), se::kNothingToSend);
  // The two quotes bring the text to 200,002 bytes, just over the limit.
  EXPECT_EQ(failure([](OpenRequest& r) { r.schedule_json = "\"" + std::string(200'000, 'x') + "\""; }),
            prompt::errors::kScheduleTooLong);
  // Libraries do not count against the 200,000 bytes.
  EXPECT_EQ(
      failure([](OpenRequest& r) { r.schedule_json = R"({"noteLibrary":[")" + std::string(300'000, 'x') + R"("]})"; }),
      "(opened)");
  EXPECT_EQ(failure([](OpenRequest& r) { r.history = {{"system", "x"}}; }), prompt::errors::kHistoryInvalid);
  EXPECT_EQ(failure([](OpenRequest& r) {
              r.history = {{"user", std::string(24'001, 'x')}};
            }),
            prompt::errors::kHistoryInvalid);
  EXPECT_EQ(failure([&](OpenRequest& r) { r.images.assign(5, {"image/png", image}); }), "一次最多附带 4 张图片");
  EXPECT_EQ(failure([&](OpenRequest& r) { r.images = {{"image/bmp", image}}; }), prompt::errors::kImageType);
  EXPECT_EQ(failure([](OpenRequest& r) { r.images = {{"image/png", "***"}}; }), prompt::errors::kImageInvalid);
  EXPECT_EQ(failure([](OpenRequest& r) { r.images = {{"image/gif", ""}}; }), prompt::errors::kImageTooLarge);
  // The limit is inclusive: 6001 characters fail here and 6000 open below.
  EXPECT_EQ(failure([](OpenRequest& r) { r.memory_summary = std::string(6001, 'x'); }), se::kSummaryTooLong);
  EXPECT_EQ(failure([](OpenRequest& r) { r.memory_summary = std::string(6000, 'x'); }), "(opened)");
}

TEST(ToolSessions, PromptAndToolsFollowTheModes) {
  ToolSessionTable table;
  // A resumed conversation gets neither the summary nor the history in its prompt, even though the
  // request carries both. The same request with resumed off must contain both marks.
  OpenRequest resumed = request("agent", "full");
  resumed.memory_summary = "SUMMARY-MARK";
  resumed.history = {{"user", "HISTORY-MARK"}};
  resumed.resumed = true;
  auto opened = open_tool_session(resumed, table);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->prompt.find("SUMMARY-MARK"), std::string::npos);
  EXPECT_EQ(opened->prompt.find("HISTORY-MARK"), std::string::npos);
  const std::string full_tail = "\n" + turn_policy_text("agent", "full").substr(1);
  EXPECT_TRUE(opened->prompt.ends_with(full_tail));
  // The closing sentence of the "full" policy: suggestions are still written only after the user
  // confirms them in the app.
  EXPECT_TRUE(opened->prompt.ends_with("建议仍需用户在应用里确认后才写入。\n"));
  // The five tools that ask mode lists below, plus four that need agent mode. read_focus is not
  // among them, as this snapshot gives no focus context.
  EXPECT_EQ(opened->tools.size(), 9u);

  resumed.resumed = false;
  auto fresh = open_tool_session(resumed, table);
  EXPECT_NE(fresh->prompt.find("SUMMARY-MARK"), std::string::npos);
  EXPECT_NE(fresh->prompt.find("HISTORY-MARK"), std::string::npos);

  // The approval mode has no effect outside agent mode: the phrase searched for below opens each
  // policy text and must be absent.
  auto ask = open_tool_session(request("ask", "full"), table);
  EXPECT_EQ(turn_policy_text("plan", "request"), "");
  EXPECT_EQ(ask->prompt.find("本轮权限策略"), std::string::npos);
  EXPECT_EQ(ask->tools,
            (std::vector<std::string>{"read_schedule", "search_notes", "read_note", "search_tasks", "read_task"}));
  // An unknown approval mode falls back to the "auto" text here, although open_tool_session
  // refuses one outright.
  EXPECT_EQ(turn_policy_text("agent", "whatever"), turn_policy_text("agent", "auto"));
}

TEST(ToolSessions, CallsGoThroughTheGateway) {
  ToolSessionTable table;
  auto plan = open_tool_session(request("plan"), table);
  auto agent = open_tool_session(request("agent"), table);
  ASSERT_TRUE(plan.ok() && agent.ok());

  // The call itself succeeds, because the session is valid; the refusal sits in the result, where
  // the model can read it.
  auto refused = tool_session_call(plan->handle, "propose_blocks", parse_json(kBlock).value(), table);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(text_of(refused->result), propose::kProposalsNeedAgentMode);
  EXPECT_TRUE(refused->result["isError"].get<bool>());
  auto read = tool_session_call(plan->handle, "read_schedule", Json::object(), table);
  // The expected text has no taskLibrary although kSnapshot holds one.
  EXPECT_EQ(text_of(read->result), R"({"items":[],"timeZone":"Asia/Shanghai"})");
  EXPECT_FALSE(read->proposal);

  // Both modes get the same error, because the gateway checks the name before the mode.
  for (const auto* handle : {&plan->handle, &agent->handle}) {
    auto unknown = tool_session_call(*handle, "delete_everything", Json::object(), table);
    EXPECT_EQ(text_of(unknown->result), propose::kUnknownTool);
  }

  // Arguments that are no object are an empty proposal.
  auto empty = tool_session_call(agent->handle, "propose_blocks", Json::array(), table);
  auto also_empty = tool_session_call(agent->handle, "propose_blocks", Json::object(), table);
  EXPECT_TRUE(empty->result["isError"].get<bool>());
  EXPECT_EQ(text_of(empty->result), text_of(also_empty->result));

  auto accepted = tool_session_call(agent->handle, "propose_blocks", parse_json(kBlock).value(), table);
  ASSERT_TRUE(accepted.ok());
  // The tool result carries only a fixed acceptance text; the proposal itself travels beside it
  // for the caller.
  EXPECT_EQ(accepted->result, make_tool_result(propose::kProposalAccepted, false));
  ASSERT_TRUE(accepted->proposal);
  ASSERT_EQ(accepted->proposal->blocks.size(), 1u);
  EXPECT_EQ(accepted->proposal->blocks[0].title, "晨跑");
}

}  // namespace
}  // namespace zarp::agent::mcp
