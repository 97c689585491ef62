#include "fake_model_services.h"

#include <gtest/gtest.h>

#include <sstream>

#include "zarp/base/json.h"

namespace zarp::agent::testing {
namespace {

struct Event {
  std::string name;
  Json data;
};

// Reads an event stream the way a client does: blocks split by a blank
// line, each with one "event:" and one "data:" line whose JSON must parse.
std::vector<Event> read_events(const std::string& stream) {
  std::vector<Event> events;
  std::istringstream in(stream);
  Event current;
  bool has_data = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("event: ", 0) == 0) current.name = line.substr(7);
    if (line.rfind("data: ", 0) == 0) {
      auto parsed = parse_json(line.substr(6));
      EXPECT_TRUE(parsed.ok()) << line;
      if (parsed) current.data = *parsed;
      has_data = true;
    }
    if (line.empty() && has_data) {
      events.push_back(current);
      current = Event{};
      has_data = false;
    }
  }
  EXPECT_FALSE(has_data) << "the last event is not ended by a blank line";
  return events;
}

// Both services: events named after their "type", the text deltas joining
// to the whole answer (also when it is not ASCII), the counts where the
// programs read them.
TEST(FakeModelServices, EventStreamsCarryTheScriptedAnswer) {
  for (const std::string text : {"Hello from the fake model.", "你好，日程已排好", "x"}) {
    const ScriptedAnswer answer{text, 12, 7};

    const auto messages = read_events(messages_api_stream(answer, "claude-test"));
    std::vector<std::string> names;
    std::string joined;
    for (const auto& e : messages) {
      names.push_back(e.name);
      EXPECT_EQ(e.data.at("type"), e.name);
      if (e.name == "content_block_delta") joined += e.data.at("delta").at("text").get<std::string>();
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"message_start", "content_block_start", "content_block_delta",
                                        "content_block_delta", "content_block_stop", "message_delta", "message_stop"}));
    EXPECT_EQ(joined, text);
    EXPECT_EQ(messages.front().data.at("message").at("model"), "claude-test");
    EXPECT_EQ(messages.front().data.at("message").at("usage").at("input_tokens"), 12u);
    EXPECT_EQ(messages[5].data.at("delta").at("stop_reason"), "end_turn");
    EXPECT_EQ(messages[5].data.at("usage").at("output_tokens"), 7u);

    const auto responses = read_events(responses_api_stream(answer, "gpt-test"));
    joined.clear();
    for (const auto& e : responses) {
      EXPECT_EQ(e.data.at("type"), e.name);
      if (e.name == "response.output_text.delta") joined += e.data.at("delta").get<std::string>();
    }
    EXPECT_EQ(joined, text);
    ASSERT_FALSE(responses.empty());
    const Json& done = responses.back().data.at("response");
    EXPECT_EQ(responses.back().name, "response.completed");
    EXPECT_EQ(done.at("output").at(0).at("content").at(0).at("text"), text);
    EXPECT_EQ(done.at("usage").at("total_tokens"), 19u);
  }
}

// A scripted function call as Codex reads it: the item added without
// arguments, the arguments streamed and repeated whole, the finished item
// naming the function, its namespace and the call id that the program's
// function_call_output answers; and the outputs read back from a request.
TEST(FakeModelServices, ResponsesFunctionCallAndItsOutputs) {
  const std::string input = R"({"summary":"晨跑","blocks":[]})";
  const auto events = read_events(
      responses_api_function_call_stream({"propose_blocks", input, "mcp__zarpcalendar"}, "call_7", "gpt-test"));
  std::vector<std::string> names;
  for (const auto& e : events) {
    names.push_back(e.name);
    EXPECT_EQ(e.data.at("type"), e.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "response.created", "response.output_item.added", "response.function_call_arguments.delta",
                       "response.function_call_arguments.done", "response.output_item.done", "response.completed"}));
  EXPECT_EQ(events[1].data.at("item").at("arguments"), "");
  EXPECT_EQ(events[2].data.at("delta"), input);
  EXPECT_EQ(events[3].data.at("arguments"), input);
  for (const Json& item : {events[4].data.at("item"), events[5].data.at("response").at("output").at(0)}) {
    EXPECT_EQ(item.at("type"), "function_call");
    EXPECT_EQ(item.at("name"), "propose_blocks");
    EXPECT_EQ(item.at("namespace"), "mcp__zarpcalendar");
    EXPECT_EQ(item.at("call_id"), "call_7");
    EXPECT_EQ(item.at("arguments"), input);
  }
  // A top-level function names no namespace.
  const auto plain = read_events(responses_api_function_call_stream({"exec_command", "{}"}, "c", "m"));
  EXPECT_FALSE(plain.at(4).data.at("item").contains("namespace"));

  net::testing::FakeRequest request;
  request.body = R"({"input":[{"type":"message","role":"user","content":[]},)"
                 R"({"type":"function_call_output","call_id":"a","output":"plain"},)"
                 R"({"type":"function_call_output","call_id":"b","output":[{"type":"input_text","text":"Wall time"},)"
                 R"({"type":"input_text","text":"建议已提交"}]}]})";
  EXPECT_EQ(responses_api_tool_outputs(request), (std::vector<std::string>{"plain", "Wall time\n建议已提交"}));
}

}  // namespace
}  // namespace zarp::agent::testing
