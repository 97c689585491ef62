// The run events' JSON payloads as the front end reads them, and the events
// that the line readers' updates become.
#include "zarp/agent/stream/agent_event.h"

#include <gtest/gtest.h>

#include "stream_helpers.h"

namespace zarp::agent {
namespace {

TEST(AgentEventJson, MembersInTheirOrder) {
  Result<Json> options = parse_json(R"({"reasoning":"high","fast":true,"context":{"z":1,"a":2}})");
  ASSERT_TRUE(options);
  Result<Json> choice = parse_json(R"({"optionId":"allow","name":"允许","kind":"allow_once"})");
  ASSERT_TRUE(choice);
  struct Row {
    AgentEvent event;
    const char* json;
  };
  const std::vector<Row> rows = {
      {TextEvent{"r1", "你好\n\"quoted\""}, R"({"kind":"text","runId":"r1","text":"你好\n\"quoted\""})"},
      {ThoughtEvent{"r1", "thinking"}, R"({"kind":"thought","runId":"r1","text":"thinking"})"},
      {ToolCallEvent{"r1", "t1", "Read", R"({"path":"a"})"},
       R"({"kind":"toolCall","runId":"r1","id":"t1","name":"Read","input":"{\"path\":\"a\"}"})"},
      {ToolResultEvent{"r1", "t1", "ok"}, R"({"kind":"toolResult","runId":"r1","id":"t1","output":"ok"})"},
      {ApprovalRequestEvent{
           "r1", "q1", "写入日程", "mcp__zarpcalendar__propose_blocks", "{}", {*choice, Json("b")}, true},
       R"({"kind":"approvalRequest","runId":"r1","requestId":"q1","title":"写入日程","toolName":"mcp__zarpcalendar__propose_blocks","input":"{}","options":[{"optionId":"allow","name":"允许","kind":"allow_once"},"b"],"multiple":true})"},
      {ApprovalRequestEvent{"r1", "q2", "", "", "", {}, false},
       R"({"kind":"approvalRequest","runId":"r1","requestId":"q2","title":"","toolName":"","input":"","options":[],"multiple":false})"},
      {ApprovalExpiredEvent{"r1", "q1"}, R"({"kind":"approvalExpired","runId":"r1","requestId":"q1"})"},
      {UsageEvent{"r1", "turn", std::nullopt, std::nullopt, 15, 3},
       R"({"kind":"usage","runId":"r1","metric":"turn","used":null,"size":null,"input":15,"output":3})"},
      {UsageEvent{"r1", "context", 1200, 200000, std::nullopt, std::nullopt},
       R"({"kind":"usage","runId":"r1","metric":"context","used":1200,"size":200000,"input":null,"output":null})"},
      {SessionEvent{"r1", "s1"}, R"({"kind":"session","runId":"r1","sessionId":"s1"})"},
      // Top-level option keys sorted; the values stay as they are.
      {ModelChangedEvent{"r1", "gpt-5-codex", *options},
       R"({"kind":"modelChanged","runId":"r1","model":"gpt-5-codex","options":{"context":{"z":1,"a":2},"fast":true,"reasoning":"high"}})"},
      {ModelChangedEvent{"r1", "m", Json::object()},
       R"({"kind":"modelChanged","runId":"r1","model":"m","options":{}})"},
      {ErrorEvent{"r1", "已停止"}, R"({"kind":"error","runId":"r1","message":"已停止"})"},
  };
  for (const Row& row : rows) EXPECT_EQ(agent_event_json(row.event), row.json);
}

// Every payload must read back as JSON, whatever bytes the agent printed.
TEST(AgentEventJson, ControlCharactersAndBrokenUtf8StayValidJson) {
  const std::string payload = agent_event_json(TextEvent{"r\x01", std::string("a\x1f\tb\xff")});
  Result<Json> back = parse_json(payload);
  ASSERT_TRUE(back) << payload;
  EXPECT_EQ((*back)["runId"], "r\x01");
  EXPECT_EQ((*back)["text"], "a\x1f\tb\xEF\xBF\xBD");
}

TEST(StreamItemEvent, SameSessionIsSentOnce) {
  std::optional<std::string> slot;
  std::vector<std::string> sent;
  for (const char* id : {"s1", "s1", "s2", "s1"})
    if (std::optional<AgentEvent> e = stream_item_event("r", slot, SessionUpdate{id}))
      sent.push_back(agent_event_json(*e));
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"kind":"session","runId":"r","sessionId":"s1"})",
                                            R"({"kind":"session","runId":"r","sessionId":"s2"})",
                                            R"({"kind":"session","runId":"r","sessionId":"s1"})"}));
  EXPECT_EQ(slot, "s1");

  std::optional<std::string> resumed = std::string("s2");
  EXPECT_FALSE(stream_item_event("r", resumed, SessionUpdate{"s2"}));
}

TEST(StreamItemEvent, UpdatesThatAreNotShownLive) {
  std::optional<std::string> slot;
  EXPECT_FALSE(stream_item_event("r", slot, TurnEnd{}));
  EXPECT_FALSE(stream_item_event("r", slot, RateLimitUpdate{Json::object()}));
  EXPECT_FALSE(slot);
}

std::string unwrap_message(std::string_view text) {
  Result<Json> parsed = parse_json(text);
  if (parsed && parsed->is_object() && parsed->contains("message")) return (*parsed)["message"].get<std::string>();
  return std::string(text);
}

TEST(StreamItemEvent, ErrorsAreCleanedWhenACleanerIsGiven) {
  std::optional<std::string> slot;
  const StreamError error{R"({"message":"quota"})"};
  EXPECT_EQ(agent_event_json(*stream_item_event("r", slot, error, &unwrap_message)),
            R"({"kind":"error","runId":"r","message":"quota"})");
  EXPECT_EQ(agent_event_json(*stream_item_event("r", slot, error)),
            R"({"kind":"error","runId":"r","message":"{\"message\":\"quota\"}"})");
}

// A recorded Codex run as the front end would see it live.
TEST(StreamItemEvent, RecordedCodexRunAsEvents) {
  AgentStreamState state(kTransportCodexJson);
  std::optional<std::string> slot;
  std::vector<std::string> sent;
  for (const std::string& line : testing::recorded_lines("codex_run.jsonl"))
    for (const AcpUpdate& update : agent_stream_parse(state, line))
      if (std::optional<AgentEvent> e = stream_item_event("run-7", slot, update)) sent.push_back(agent_event_json(*e));
  EXPECT_EQ(
      sent,
      (std::vector<std::string>{
          R"({"kind":"session","runId":"run-7","sessionId":"0199a213-81c0-7800-8aa1-bbab2a035a53"})",
          R"({"kind":"toolCall","runId":"run-7","id":"item_2","name":"bash -lc 'cat snapshot.json'","input":""})",
          R"({"kind":"toolResult","runId":"run-7","id":"item_2","output":"{\"blocks\":[]}\n"})",
          R"({"kind":"toolCall","runId":"run-7","id":"item_3","name":"propose_blocks","input":"{\"summary\":\"明早专注\",\"blocks\":[]}"})",
          R"({"kind":"toolResult","runId":"run-7","id":"item_3","output":"{\"content\":[{\"type\":\"text\",\"text\":\"建议已提交，用户确认前不会写入。\"}],\"structured_content\":null}"})",
          R"({"kind":"text","runId":"run-7","text":"已提出明早的专注时段。"})",
          R"({"kind":"usage","runId":"run-7","metric":"turn","used":null,"size":null,"input":2400,"output":57})",
      }));
}

// Claude repeats its session id on every line; the front end hears it once.
TEST(StreamItemEvent, RecordedClaudeRunSendsTheSessionOnce) {
  AgentStreamState state(kTransportClaudeStreamJson);
  std::optional<std::string> slot;
  std::vector<std::string> kinds;
  for (const std::string& line : testing::recorded_lines("claude_tool_run.jsonl"))
    for (const AcpUpdate& update : agent_stream_parse(state, line))
      if (std::optional<AgentEvent> e = stream_item_event("r", slot, update))
        kinds.push_back((*parse_json(agent_event_json(*e)))["kind"].get<std::string>());
  EXPECT_EQ(kinds, (std::vector<std::string>{"session", "text", "toolCall", "toolResult", "text", "usage"}));
}

}  // namespace
}  // namespace zarp::agent
