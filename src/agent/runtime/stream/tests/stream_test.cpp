// The line reader over recorded Claude Code and Codex output and over the
// odd lines those programs (or a broken pipe) can produce.
#include <gtest/gtest.h>

#include "stream_helpers.h"
#include "zarp/agent/stream/stream.h"

namespace zarp::agent {
namespace {

using testing::describe_all;
using testing::parse_all;
using testing::recorded_lines;
using Lines = std::vector<std::string>;
using Expected = std::vector<std::string>;

// The transport given to the state decides which line types mean anything: a `system` line with a
// session id gives a session under kClaude and nothing under kCodex.
constexpr uint8_t kClaude = kTransportClaudeStreamJson;
constexpr uint8_t kCodex = kTransportCodexJson;

// Session ids are not filtered for repeats, so the same one appears four times. In the usage
// update the first two places, used and size, stay "-", and the input count is one sum over fresh
// and cached tokens.
TEST(AgentStreamRecorded, ClaudeRunWithAProposalTool) {
  AgentStreamState state(kClaude);
  const std::string session = "5f0c7a52-3e51-4d7b-9b8e-0c2f7a9d1e44";
  EXPECT_EQ(
      describe_all(parse_all(state, recorded_lines("claude_tool_run.jsonl"))),
      (Expected{
          "session(" + session + ")",
          "text(我先看看你明天的日程。)",
          "session(" + session + ")",
          R"(toolCall(toolu_01XyZ, mcp__zarpcalendar__propose_blocks, {"summary":"明早专注","blocks":[{"title":"写周报","date":"2026-12-18","startMin":540,"endMin":600,"category":"work"}]}))",
          "session(" + session + ")",
          "toolResult(toolu_01XyZ, 建议已提交，用户确认前不会写入。)",
          // The thinking block before the answer gives nothing.
          "text(已提出明早 9:00-10:00 写周报。)",
          "session(" + session + ")",
          // 82 + 1200 cached on creation + 3400 read from cache.
          "usage(-, -, 4682, 66, turn)",
          "turnEnd",
      }));
}

// Once a delta has given text, the text blocks of full messages are dropped for as long as this
// state lives, so a state must serve one run only.
TEST(AgentStreamRecorded, ClaudePartialMessagesGiveTheTextOnce) {
  AgentStreamState state(kClaude);
  const std::string session = "a1b2c3d4-0000-4000-8000-00000000abcd";
  EXPECT_EQ(
      describe_all(parse_all(state, recorded_lines("claude_partial_run.jsonl"))),
      (Expected{
          "session(" + session + ")",
          "text(明天)",
          "text(上午有空。)",
          // The full message repeats the deltas, and a later message
          // of the same run is not streamed text either: both skipped.
          "session(" + session + ")",
          "session(" + session + ")",
          R"(rateLimit({"status":"allowed","resetsAt":1797580800,"rateLimitType":"five_hour","utilization":0.42}))",
          "usage(-, -, 15, 3, turn)",
          "turnEnd",
      }));
  // This flag carries the rule from line to line; were it lost between lines, "明天上午有空。" would come
  // out a second time from the full message.
  EXPECT_TRUE(state.streamed_text);
}

// A shell command has no separate input: the command line itself is the tool's name and the input
// stays empty. An MCP tool gives its own name and its arguments as compact JSON. A result that is
// an object, like that of item_3, is passed on as JSON text and not reduced to the text inside it.
TEST(AgentStreamRecorded, CodexExecRun) {
  AgentStreamState state(kCodex);
  EXPECT_EQ(
      describe_all(parse_all(state, recorded_lines("codex_run.jsonl"))),
      (Expected{
          "session(0199a213-81c0-7800-8aa1-bbab2a035a53)",
          // turn.started, the model-metadata error item and the
          // reasoning item give nothing.
          "toolCall(item_2, bash -lc 'cat snapshot.json', )",
          "toolResult(item_2, {\"blocks\":[]}\n)",
          R"(toolCall(item_3, propose_blocks, {"summary":"明早专注","blocks":[]}))",
          R"(toolResult(item_3, {"content":[{"type":"text","text":"建议已提交，用户确认前不会写入。"}],"structured_content":null}))",
          // Reported twice with one id: one text.
          "text(已提出明早的专注时段。)",
          "usage(-, -, 2400, 57, turn)",
          "turnEnd",
      }));
}

// Lines that give nothing, whatever the transport: blank, cut off by a
// killed child, not JSON, not an object, no text `type`, unknown types.
TEST(AgentStreamLines, UnusableLinesGiveNothing) {
  // Many of these are known types that lack the one part that matters, such as `system` without a
  // session id, `thread.started` without a thread id or `assistant` without content. Others have
  // the right part at the wrong moment: an agent message counts on item.completed, not on
  // item.started or item.updated.
  const Lines lines = {
      "",
      "   \t ",
      "\r",
      "\xC2\xA0\xE3\x80\x80",  // no-break space and ideographic space only
      "{}",
      "not json at all",
      R"({"type":"assistant","message":{"content":[{"type":"text","text":"half)",
      R"({"type":"system","session_id":"s1")",
      R"(["type","system"])",
      R"("system")",
      R"({"type":7,"session_id":"s1"})",
      R"({"type":null,"thread_id":"t1"})",
      R"({"type":"keep_alive"})",
      R"({"type":"control_request","request":{"subtype":"can_use_tool"}})",
      R"({"type":"system","subtype":"compact_boundary"})",
      R"({"type":"assistant"})",
      R"({"type":"assistant","message":{"content":"plain text is not blocks"}})",
      R"({"type":"user","message":{"content":[{"type":"text","text":"echo of the prompt"}]}})",
      R"({"type":"stream_event","event":{"delta":{"type":"input_json_delta","partial_json":"{\"a\""}}})",
      R"({"type":"rate_limit_event"})",
      R"({"type":"turn.started"})",
      R"({"type":"item.updated","item":{"id":"i","type":"agent_message","text":"x"}})",
      R"({"type":"item.started","item":{"id":"i","type":"agent_message","text":"not yet"}})",
      R"({"type":"item.completed","item":"not an object"})",
      R"({"type":"item.completed","item":{"id":"i","type":"todo_list","items":[]}})",
      R"({"type":"thread.started"})",
  };
  for (uint8_t transport : {kClaude, kCodex}) {
    // One state takes the whole list, so a line that quietly changed it could show up in the
    // result of a later one.
    AgentStreamState state(transport);
    for (const std::string& line : lines)
      EXPECT_EQ(describe_all(agent_stream_parse(state, line)), Expected{})
          << "transport " << int(transport) << ": " << line;
    // The input_json_delta line is a stream event but carries no text, so it must not switch the
    // state to streaming; otherwise the text of later full messages would be lost.
    EXPECT_FALSE(state.streamed_text);
  }
}

TEST(AgentStreamLines, LineEndsAndSurroundingSpaceDoNotMatter) {
  // The last form starts with a Unicode em space, so trimming has to know more than the ASCII
  // blanks. The elements are all made std::string because the braced list needs a single element
  // type.
  for (const std::string& line : {std::string(R"({"type":"system","session_id":"s1"})"),
                                  std::string(R"({"type":"system","session_id":"s1"})") + "\r",
                                  std::string(R"({"type":"system","session_id":"s1"})") + "\r\n",
                                  "\xE2\x80\x83  " + std::string(R"({"type":"system","session_id":"s1"})") + " \t"}) {
    // A new state for each form keeps one form's session from affecting the next.
    AgentStreamState state(kClaude);
    EXPECT_EQ(describe_all(agent_stream_parse(state, line)), Expected{"session(s1)"}) << line;
  }
}

// Both lines would give a session under their own transport; under 2 the parser returns nothing at
// all, not even an error.
TEST(AgentStreamLines, OtherTransportsAreLeftToTheProtocolReader) {
  AgentStreamState state(2);
  EXPECT_TRUE(agent_stream_parse(state, R"({"type":"system","session_id":"s1"})").empty());
  EXPECT_TRUE(agent_stream_parse(state, R"({"type":"thread.started","thread_id":"t1"})").empty());
}

// One table row: the lines go in order through a single new state, and updates lists what all of
// them give together, not line by line.
struct Case {
  // Becomes the end of the GoogleTest test name, so it must be unique within its table and made of
  // letters and digits only.
  const char* name;
  Lines lines;
  Expected updates;
};

// GoogleTest finds this through the namespace of Case, so it must stay beside the type; without it
// a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Has no set-up of its own; a separate class for each transport gives each table its own
// instantiation and its own state. Within these namespaces plain `testing` means
// zarp::agent::testing, so GoogleTest's names need the leading `::`.
class ClaudeLines : public ::testing::TestWithParam<Case> {};

TEST_P(ClaudeLines, GiveTheirUpdates) {
  // The state has to last for the whole case. In DeltasThenEveryFullTextSkipped the delta "Hi"
  // makes the parser drop both "Hi" and "later" from the full messages, while the tool call
  // between them still comes through. An empty delta or a thinking delta does not have this
  // effect.
  AgentStreamState state(kClaude);
  EXPECT_EQ(describe_all(parse_all(state, GetParam().lines)), GetParam().updates);
}

// A result line gives usage, then an error, then turnEnd. Only the subtype makes it an error, not
// is_error; the reason is `error`, else `result`, else a fixed text. Input is a sum, 10 + 5 = 15,
// and stays at 18446744073709551615 when 2 more would overflow it. Negative, fractional and quoted
// counts are ignored, and usage is left out when no count remains. For tool results, missing
// content gives empty text but null gives "null"; in a content list the texts are joined by line
// feeds and other blocks skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaudeLines,
    ::testing::Values(
        Case{
            "ResultWithCachedInput",
            {R"({"type":"result","subtype":"success","usage":{"input_tokens":10,"cache_read_input_tokens":5,"output_tokens":3}})"},
            {"usage(-, -, 15, 3, turn)", "turnEnd"}},
        Case{
            "ErrorResultWithoutReason",
            {R"({"type":"result","subtype":"error_during_execution","usage":{"input_tokens":10,"cache_read_input_tokens":5,"output_tokens":3}})"},
            {"usage(-, -, 15, 3, turn)", "error(Claude Code 运行失败)", "turnEnd"}},
        Case{"ErrorResultPrefersError",
             {R"({"type":"result","subtype":"error_max_turns","error":"too many turns","result":"partial"})"},
             {"error(too many turns)", "turnEnd"}},
        Case{"ErrorResultFallsBackToResult",
             {R"({"type":"result","subtype":"error_during_execution","result":["API Error: 529", "", "overloaded"]})"},
             {"error(API Error: 529\noverloaded)", "turnEnd"}},
        Case{"ErrorObjectAsCompactJson",
             {R"({"type":"result","subtype":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"},
             {R"(error({"type":"overloaded_error","message":"Overloaded"}))", "turnEnd"}},
        Case{"ResultWithoutUsageOrSubtype", {R"({"type":"result"})"}, {"turnEnd"}},
        Case{"ErrorWordOnlyInsideSubtype",
             {R"({"type":"result","subtype":"success","is_error":true,"result":"error somewhere"})"},
             {"turnEnd"}},
        Case{
            "CountsThatAreNoCounts",
            {R"({"type":"result","subtype":"success","usage":{"input_tokens":-4,"cache_creation_input_tokens":"7","cache_read_input_tokens":2.5,"output_tokens":"3"}})"},
            {"turnEnd"}},
        Case{"OneCountIsEnough",
             {R"({"type":"result","subtype":"success","usage":{"input_tokens":-1,"output_tokens":9}})"},
             {"usage(-, -, -, 9, turn)", "turnEnd"}},
        Case{"InputSumSaturates",
             {R"({"type":"result","usage":{"input_tokens":18446744073709551615,"cache_read_input_tokens":2}})"},
             {"usage(-, -, 18446744073709551615, -, turn)", "turnEnd"}},
        Case{
            "ToolUseDefaults",
            {R"({"type":"assistant","message":{"content":[{"type":"tool_use"},{"type":"tool_use","id":"t2","name":42,"input":[1,"a"]}]}})"},
            {"toolCall(, tool, {})", R"(toolCall(t2, tool, [1,"a"]))"}},
        Case{
            "AssistantSkipsEmptyAndNonObjectBlocks",
            {R"({"type":"assistant","message":{"content":["loose",{"type":"text","text":""},{"type":"text","text":5},{"type":"redacted_thinking","data":"x"},{"type":"text","text":"ok"}]}})"},
            {"text(ok)"}},
        Case{"AssistantSessionWithoutContent",
             {R"({"type":"assistant","message":{"content":null},"session_id":"s9"})"},
             {"session(s9)"}},
        Case{
            "ToolResultShapes",
            {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"a","content":"plain"},{"type":"tool_result","tool_use_id":"b","content":[{"type":"text","text":"one"},{"type":"image","source":{}},"loose",{"type":"text","text":"two"}]},{"type":"tool_result","tool_use_id":7,"content":{"ok":true}},{"type":"tool_result","tool_use_id":"d"},{"type":"tool_result","tool_use_id":"e","content":null}]}})"},
            {"toolResult(a, plain)", "toolResult(b, one\ntwo)", R"(toolResult(, {"ok":true}))", "toolResult(d, )",
             "toolResult(e, null)"}},
        Case{
            "DeltasThenEveryFullTextSkipped",
            {R"({"type":"stream_event","event":{"delta":{"type":"text_delta","text":"Hi"}}})",
             R"({"type":"assistant","message":{"content":[{"type":"text","text":"Hi"},{"type":"tool_use","id":"t","name":"Read","input":{}}]}})",
             R"({"type":"assistant","message":{"content":[{"type":"text","text":"later"}]}})"},
            {"text(Hi)", "toolCall(t, Read, {})"}},
        Case{"EmptyDeltaDoesNotSwitchToStreaming",
             {R"({"type":"stream_event","event":{"delta":{"type":"text_delta","text":""}}})",
              R"({"type":"stream_event","event":{"delta":{"type":"thinking_delta","thinking":"hm"}}})",
              R"({"type":"assistant","message":{"content":[{"type":"text","text":"full"}]}})"},
             {"text(full)"}},
        Case{"RepeatedKeyKeepsTheLast",
             {R"({"type":"system","session_id":"old","session_id":"new"})"},
             {"session(new)"}},
        Case{"SessionMustBeText", {R"({"type":"system","session_id":12})"}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class CodexLines : public ::testing::TestWithParam<Case> {};

TEST_P(CodexLines, GiveTheirUpdates) {
  // The state remembers the ids of finished messages. In SeenIdSkipsEvenAnotherText the empty text
  // of m1 gives no update but still marks the id, so "late" is skipped and m2 gets through;
  // messages without an id are never compared.
  AgentStreamState state(kCodex);
  EXPECT_EQ(describe_all(parse_all(state, GetParam().lines)), GetParam().updates);
}

// For the tool's name, `command` and `tool` each win over `name`, and a null `arguments` gives way
// to `args`. The list ["ls","","-la"] becomes two lines, so the raw string holding that expected
// name has a real line break and must not be re-indented. For output, `result` wins over `output`,
// but an `aggregated_output` wins over `result` even when empty. A failure line takes `message`
// before `error.message` and gives no turnEnd; turn.completed gives one even without usable
// counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexLines,
    ::testing::Values(
        Case{"MessagesWithoutIdAreNeverDeduplicated",
             {R"({"type":"item.completed","item":{"type":"agent_message","text":"same"}})",
              R"({"type":"item.completed","item":{"type":"agent_message","text":"same"}})"},
             {"text(same)", "text(same)"}},
        Case{"SeenIdSkipsEvenAnotherText",
             {R"({"type":"item.completed","item":{"id":"m1","type":"agent_message","text":""}})",
              R"({"type":"item.completed","item":{"id":"m1","type":"agent_message","text":"late"}})",
              R"({"type":"item.completed","item":{"id":"m2","type":"agent_message","text":"next"}})"},
             {"text(next)"}},
        Case{"ToolWithoutArgumentsOrName",
             {R"({"type":"item.started","item":{"id":"c1","type":"command_execution"}})",
              R"({"type":"item.completed","item":{"id":"c1","type":"command_execution"}})"},
             {"toolCall(c1, command_execution, )", "toolResult(c1, )"}},
        Case{
            "ToolNameAndInputPreferences",
            {R"({"type":"item.started","item":{"id":"x","type":"tool_call","name":"n","command":["ls","","-la"],"args":{"b":1},"arguments":null}})",
             R"({"type":"item.started","item":{"type":"mcp_tool_call","tool":"read_schedule","name":"n","arguments":{"a":[]}}})"},
            {R"(toolCall(x, ls
-la, {"b":1}))",
             R"(toolCall(, read_schedule, {"a":[]}))"}},
        Case{
            "ToolOutputPreferences",
            {R"({"type":"item.completed","item":{"id":"a","type":"tool_call","output":"o","result":"r"}})",
             R"({"type":"item.completed","item":{"id":"b","type":"tool_call","output":"o"}})",
             R"({"type":"item.completed","item":{"id":"c","type":"command_execution","aggregated_output":"","result":"r"}})"},
            {"toolResult(a, r)", "toolResult(b, o)", "toolResult(c, )"}},
        Case{"FailureMessages",
             {R"({"type":"turn.failed","error":{"message":"stream disconnected before completion"}})",
              R"({"type":"error","message":"Reconnecting... 1/5","error":{"message":"ignored"}})",
              R"({"type":"error","message":{"text":"not a string"}})", R"({"type":"turn.failed"})"},
             {"error(stream disconnected before completion)", "error(Reconnecting... 1/5)", "error(Codex 运行失败)",
              "error(Codex 运行失败)"}},
        Case{"TurnCompletedWithoutUsableUsage",
             {R"({"type":"turn.completed"})", R"({"type":"turn.completed","usage":{"input_tokens":-3}})",
              R"({"type":"turn.completed","usage":{"output_tokens":4}})"},
             {"turnEnd", "turnEnd", "usage(-, -, -, 4, turn)", "turnEnd"}},
        Case{"ClaudeLinesMeanNothingHere",
             {R"({"type":"system","session_id":"s1"})", R"({"type":"result","subtype":"error"})"},
             {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The run hands in its output cleaner; a Codex failure message that is a
// JSON error text reaches the user as the message inside it.
std::string message_inside(std::string_view text) {
  // Only a JSON object with a "message" key is unpacked; all other text, broken JSON included,
  // comes back unchanged.
  Result<Json> parsed = parse_json(text);
  if (parsed && parsed->is_object() && parsed->contains("message")) return (*parsed)["message"].get<std::string>();
  return std::string(text);
}

TEST(AgentStreamLines, CodexFailuresPassThroughTheRunsCleaner) {
  AgentStreamState state(kCodex, &message_inside);
  // The text is JSON inside JSON: parsing the line turns the message into {"message":"model not
  // found","code":404}, and the cleaner then takes "model not found" out of that.
  EXPECT_EQ(describe_all(agent_stream_parse(
                state, R"({"type":"error","message":"{\"message\":\"model not found\",\"code\":404}"})")),
            Expected{"error(model not found)"});
  // A failure without a reason still gives the fixed text, which is not JSON and so would pass the
  // cleaner unchanged.
  EXPECT_EQ(describe_all(agent_stream_parse(state, R"({"type":"turn.failed"})")), Expected{"error(Codex 运行失败)"});
}

// Strings lose their quotes, and arrays are flattened at every depth with empty parts dropped: "b"
// and "c" come up from the nested lists, "" and [] vanish, and 3 and null are written as JSON,
// giving "a\nb\nc\n3\nnull". An object stays compact JSON with its keys in the order they were
// read, b before a.
TEST(JsonValueAsText, ReadsEveryKindOfValue) {
  struct Row {
    const char* json;
    const char* text;
  };
  for (const Row& row : std::vector<Row>{
           {R"("plain")", "plain"},
           {R"("")", ""},
           {R"(["a", "", ["b", ["c"]], [], 3, null])", "a\nb\nc\n3\nnull"},
           {R"({"b":1,"a":"x"})", R"({"b":1,"a":"x"})"},
           {"null", "null"},
           {"true", "true"},
           {"1.5", "1.5"},
       }) {
    Result<Json> value = parse_json(row.json);
    // A value that failed to parse must not be dereferenced on the next line, so this check ends
    // the test where an EXPECT would carry on.
    ASSERT_TRUE(value) << row.json;
    EXPECT_EQ(json_value_as_text(*value), row.text) << row.json;
  }
}

}  // namespace
}  // namespace zarp::agent
