// The decision on an agent's permission requests, row by row of the modes
// table. The user is the run's real approval path (await_approval over the
// pending-permissions table), answered the moment the approval request is
// announced; the risk check asks a function that answers with a given text.
#include "zarp/agent/acp/permission_decision.h"

#include <gtest/gtest.h>

#include "scripted_agent.h"

#include "zarp/agent/acp/agent_requests.h"

namespace zarp::agent::acp {
namespace {

using testing::parse;

// The three option sets differ in what a grant can look like: once or for good, for good only, or
// not at all. The modes treat them differently, since in several of them a grant for good is not
// an acceptable substitute for a single one.
constexpr const char* kAll = R"([{"optionId":"once","kind":"allow_once"},{"optionId":"always","kind":"allow_always"},
                                 {"optionId":"no","kind":"reject_once"},{"optionId":"never","kind":"reject_always"}])";
constexpr const char* kAlwaysOnly =
    R"([{"optionId":"always","kind":"allow_always"},{"optionId":"no","kind":"reject_once"}])";
constexpr const char* kRejectOnly = R"([{"optionId":"no","kind":"reject_once"}])";

// Agents spell the same tools in different ways. Two of these are read tools in two spellings, one
// is a tool of the app that changes data, and Bash stands for tools from elsewhere.
constexpr const char* kRead = "mcp__zarpcalendar__read_schedule";
constexpr const char* kReadThirdForm = "zarpcalendar-read_note: read_note";
constexpr const char* kApp = "zarpcalendar_update_blocks";
constexpr const char* kShell = "Bash";

// What one call of permission_decide produced, together with the traces it left: whom it consulted
// and how often.
struct Decision {
  Json answer;
  std::vector<std::string> asked_options;  // what the user was offered; empty: not asked
  int risk_calls = 0;
};

// One line of the table: the modes and the request going in, then the expected answer and
// consultations. The defaults describe the commonest case, a call of kind "read" that neither asks
// the user nor runs the risk check.
struct Row {
  std::string chat;
  std::string approval;
  std::string tool;
  std::string options;
  std::string expected;  // the answer, compact
  bool asked = false;
  int risk_calls = 0;
  std::string kind = "read";
  std::optional<std::string> risk_reply{};  // nothing: the risk check fails
};

// Runs one row through permission_decide on a single thread. That works because the callback
// answers the approval request while it is being announced, so the answer is already in the
// pending table when the wait begins. The callbacks refer to locals of this function, which is
// sound as long as the decision is complete when permission_decide returns.
Decision decide(const Row& row) {
  PendingPermissions pending;
  Decision d;
  ApprovalContext context;
  context.pending = &pending;
  context.run_id = "run-1";
  context.chat_mode = row.chat;
  context.approval_mode = row.approval;
  context.emit = [&](AgentEvent event) {
    if (auto* request = std::get_if<ApprovalRequestEvent>(&event)) {
      // Recorded before responding, since the answer below is taken from this list.
      for (const Json& option : request->options) d.asked_options.push_back(option["optionId"].get<std::string>());
      // The user picks the first option offered.
      EXPECT_TRUE(pending.respond("run-1", request->request_id, {d.asked_options.front()}).ok());
    }
  };
  context.assess_risk = [&](const std::string& prompt) -> Result<std::string> {
    // Counted before the outcome is chosen, so a check that fails still shows up as a call.
    ++d.risk_calls;
    EXPECT_TRUE(prompt.starts_with("你是工具调用的风险审核员。")) << prompt;
    if (!row.risk_reply) return fail(std::string("探测没有完成"));
    return *row.risk_reply;
  };
  Json request = Json::object();
  request["toolCall"] = {{"toolCallId", "call-1"}, {"name", row.tool}, {"kind", row.kind}, {"rawInput", {{"x", 1}}}};
  request["options"] = parse(row.options);
  d.answer = permission_decide(context, request);
  return d;
}

TEST(PermissionDecide, TheModesTable) {
  const std::string once = R"({"outcome":{"outcome":"selected","optionId":"once"}})";
  const std::string always = R"({"outcome":{"outcome":"selected","optionId":"always"}})";
  const std::string cancelled = R"({"outcome":{"outcome":"cancelled"}})";
  const std::string r1 = R"({"outcome":{"outcome":"rejected","reason":"日历助手只能使用受控的日历提案工具"}})";
  const std::string r2 = R"({"outcome":{"outcome":"rejected","reason":"当前模式只允许读取日程"}})";
  // The reply is wrapped in a code fence, so rows using it also depend on the fence being removed
  // before parsing.
  const std::string low = "```json\n{\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false}\n```";
  // Claims low risk yet admits to being destructive; that contradiction must lead to the user and
  // not to a grant.
  const std::string destructive = R"({"risk":"low","changesExternalSystem":false,"destructive":true})";
  // In ask mode a tool that does not read is refused with r1, and r2 means a read tool without a
  // usable grant. Under agent and auto, a failed check, an unreadable reply or a destructive call
  // falls back to asking the user. The kinds delete and edit go to the user without any check,
  // hence 0 calls although the prepared reply is low. A low reply with no single-use grant on
  // offer ends as cancelled, unasked.
  const std::vector<Row> rows{
      // ask + request
      {"ask", "request", kRead, kAll, once},
      {"ask", "request", kRead, kAlwaysOnly, cancelled},
      {"ask", "request", kApp, kAll, r1},
      {"ask", "request", kShell, kAll, r1},
      // ask + full
      {"ask", "full", kReadThirdForm, kAll, once},
      {"ask", "full", kRead, kAlwaysOnly, always},
      {"ask", "full", kRead, kRejectOnly, r2},
      {"ask", "full", kApp, kAll, r1},
      // ask + auto (any other)
      {"ask", "auto", kRead, kAll, once},
      {"ask", "auto", kRead, kAlwaysOnly, r2},
      {"ask", "auto", "mcp__zarpcalendar__propose_blocks", kAll, r1},
      // agent + full
      {"agent", "full", kShell, kAll, once},
      {"agent", "full", kShell, kAlwaysOnly, always},
      {"agent", "full", kShell, kRejectOnly, cancelled},
      // agent + request: the system's own tools run, others are shown without the "always" choices
      {"agent", "request", kRead, kAll, once},
      {"agent", "request", kApp, kAll, once},
      {"agent", "request", kApp, kAlwaysOnly, cancelled},
      {"agent", "request", kShell, kAll, once, true},
      // agent + auto
      {"agent", "auto", kRead, kAll, once},
      {"agent", "auto", kApp, kAll, once},
      {"agent", "auto", kApp, kAlwaysOnly, cancelled, false, 1, "read", low},
      {"agent", "auto", kShell, kAll, once, false, 1, "read", low},
      {"agent", "auto", kShell, kAlwaysOnly, cancelled, false, 1, "read", low},
      {"agent", "auto", kShell, kAll, once, true, 1, "read", destructive},
      {"agent", "auto", kShell, kAll, once, true, 1, "read", std::nullopt},
      {"agent", "auto", kShell, kAll, once, true, 1, "read", "```json{\"risk\":\"low\"}"},
      {"agent", "auto", kShell, kAll, once, true, 0, "delete", low},
      {"agent", "auto", kShell, kAll, once, true, 0, "edit", low},
      // agent + any other approval mode
      {"agent", "", kRead, kAll, once},
      {"agent", "", kRead, kAlwaysOnly, R"({"outcome":{"outcome":"selected","optionId":"no"}})", true},
      {"agent", "", kApp, kAll, once, true},
      {"agent", "", kShell, kAll, once, true},
  };
  for (const Row& row : rows) {
    const std::string label = row.chat + "/" + row.approval + " " + row.tool + " " + row.options + " " + row.kind;
    // One row gives "no" as its answer: agent mode, empty approval mode, a read tool and
    // kAlwaysOnly. The choice "always" is withheld, so "no" is the first option the user sees and
    // the one the callback picks.
    Decision d = decide(row);
    EXPECT_EQ(dump_json(d.answer), row.expected) << label;
    EXPECT_EQ(!d.asked_options.empty(), row.asked) << label;
    EXPECT_EQ(d.risk_calls, row.risk_calls) << label;
    // The user is never offered a choice that grants or refuses for good.
    for (const std::string& id : d.asked_options) EXPECT_TRUE(id != "never" && id != "always") << label;
  }
}

TEST(PermissionDecide, QuestionsGoToTheUserWhateverTheModes) {
  for (const auto& [chat, approval] :
       std::vector<std::pair<std::string, std::string>>{{"ask", "full"}, {"agent", "full"}, {"ask", "request"}}) {
    // Everything is rebuilt for each pair of modes, so one recorded question per round is
    // expected.
    PendingPermissions pending;
    std::vector<ApprovalRequestEvent> asked;
    ApprovalContext context;
    context.pending = &pending;
    context.run_id = "run-1";
    context.chat_mode = chat;
    context.approval_mode = approval;
    context.emit = [&](AgentEvent event) {
      if (auto* request = std::get_if<ApprovalRequestEvent>(&event)) {
        asked.push_back(*request);
        // Picks "b", which arrived as allow_always. An ordinary approval would have withheld that
        // choice; as an answer to a question it must remain available.
        EXPECT_TRUE(pending.respond("run-1", request->request_id, {"b"}).ok());
      }
    };
    // Normalizing marks the request as a question and turns both option kinds into "answer", so
    // they no longer read as grants. The entry that is not an object passes through unchanged.
    const Json normalized =
        permission_params_normalize(parse(R"({"toolCall":{"toolCallId":"interaction_42","title":"Pick one"},
      "options":[{"optionId":"a","kind":"allow_once"},{"optionId":"b","kind":"allow_always"},"stray"]})"));
    EXPECT_EQ(normalized["question"], true);
    EXPECT_EQ(normalized["multiple"], false);
    EXPECT_EQ(normalized["options"][0]["kind"], "answer");
    EXPECT_EQ(normalized["options"][1]["kind"], "answer");
    EXPECT_EQ(normalized["options"][2], "stray");
    // The three pairs include ask with full, where a tool call that does not read would be refused
    // outright. The question still reaches the user and the choice comes back as selected.
    Json answer = permission_decide(context, normalized);
    EXPECT_EQ(dump_json(answer), R"({"outcome":{"outcome":"selected","optionId":"b"}})");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Pick one");
  }
}

TEST(PermissionDecide, AStoppedRunAnswersCancelledWithoutAsking) {
  PendingPermissions pending;
  bool asked = false;
  ApprovalContext context;
  context.pending = &pending;
  context.chat_mode = "agent";
  context.approval_mode = "request";
  // Set before the decision starts. Without it this very combination, agent and request with Bash,
  // would be put to the user, as the modes table shows.
  context.stop->store(true);
  context.emit = [&](AgentEvent) { asked = true; };
  Json answer = permission_decide(
      context, parse(R"({"toolCall":{"name":"Bash"},"options":[{"optionId":"once","kind":"allow_once"}]})"));
  EXPECT_EQ(dump_json(answer), R"({"outcome":{"outcome":"cancelled"}})");
  EXPECT_FALSE(asked);
}

TEST(PermissionDecide, RiskPromptAndAnswers) {
  const Json request = parse(R"({"toolCall":{"name":"Bash","rawInput":{"command":"ls | wc -l"}},"options":[]})");
  const std::string prompt = risk_prompt(request);
  EXPECT_TRUE(prompt.ends_with("\n待审核的调用数据：\n" + dump_json(request))) << prompt;
  // The request is dumped on one line, so the count covers the prompt's own text: two line feeds
  // surround the data heading and four come before it.
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 6);
  // A low verdict needs all three members with exactly the right values: 0 does not pass for
  // false, and a missing member counts against it. A fence is accepted with spaces around it,
  // without a language name, or with its closing marks directly after the JSON, but the opening
  // line has to end before the JSON begins.
  const std::vector<std::pair<std::string, bool>> answers{
      {R"({"risk":"low","changesExternalSystem":false,"destructive":false})", true},
      {"  ```json\n{\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false}\n```  ", true},
      {"```\n{\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false}```", true},
      {"```json{\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false}", false},
      {R"({"risk":"high","changesExternalSystem":false,"destructive":false})", false},
      {R"({"risk":"low","changesExternalSystem":0,"destructive":false})", false},
      {R"({"risk":"low","destructive":false})", false},
      {"low", false},
      {"", false},
  };
  // Text that cannot be parsed, the empty reply included, gives false and not an error, so a
  // garbled answer can never grant a call.
  for (const auto& [text, low] : answers) EXPECT_EQ(risk_answer_is_low(text), low) << text;
}

TEST(PermissionDecide, ToolNameForms) {
  EXPECT_TRUE(mcp_tool_is_read_tool("mcp__zarpcalendar__read_task"));
  EXPECT_TRUE(mcp_tool_is_read_tool("zarpcalendar_search_notes"));
  // This form names the tool twice, and both names have to agree: with read_note after the colon
  // the next line is no read tool, although each name on its own would be one.
  EXPECT_TRUE(mcp_tool_is_read_tool("zarpcalendar-read_focus: read_focus"));
  EXPECT_FALSE(mcp_tool_is_read_tool("zarpcalendar-read_focus: read_note"));
  EXPECT_FALSE(mcp_tool_is_read_tool("mcp__zarpcalendar__propose_workspace"));
  EXPECT_TRUE(mcp_tool_is_app_tool("mcp__zarpcalendar__propose_workspace"));
  // The app's prefix decides, not the tool's name: the same kind of name under another server, or
  // with no prefix at all, is not the app's.
  EXPECT_FALSE(mcp_tool_is_app_tool("mcp__other__read_task"));
  EXPECT_FALSE(mcp_tool_is_app_tool("read_schedule"));
  EXPECT_EQ(permission_tool_name(parse(R"({"toolCall":{"title":"T"}})")), "T");
  // A name that is not a string is treated as absent, so the title is used; with neither present
  // the result is an empty string.
  EXPECT_EQ(permission_tool_name(parse(R"({"toolCall":{"name":5,"title":"T"}})")), "T");
  EXPECT_EQ(permission_tool_name(parse(R"({"toolCall":{}})")), "");
}

}  // namespace
}  // namespace zarp::agent::acp
