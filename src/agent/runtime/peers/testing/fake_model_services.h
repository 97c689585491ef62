// Local stand-ins for the model services the coding-agent programs talk to:
// Anthropic's Messages API (Claude Code) and OpenAI's Responses API (Codex),
// both answering a streamed request with Server-Sent Events on 127.0.0.1.
// A model request gets a scripted tool call or the scripted text answer, so
// a test can run the real agent programs without any network, have them call
// their tools, and check what they print and what they sent back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_http_server.h"

namespace zarp::agent::testing {

// What the fake model answers and the token counts it reports.
struct ScriptedAnswer {
  std::string text;
  uint64_t input_tokens = 0;
  uint64_t output_tokens = 0;
};

// "event: <name>\ndata: <json>\n\n" for each event, in order.
std::string sse_events(const std::vector<std::pair<std::string, std::string>>& events);

// The event stream of one Messages API answer of `model`: a message with one
// text block, delivered in two deltas, ending the turn.
std::string messages_api_stream(const ScriptedAnswer& answer, std::string_view model);
// The event stream of one Responses API answer: one assistant message item.
std::string responses_api_stream(const ScriptedAnswer& answer, std::string_view model);

// One tool call the fake model asks for: the tool's name as the program
// offers it and its input. Claude Code offers an MCP tool by the one name
// "mcp__<server>__<tool>"; Codex offers a server's tools as functions named
// "<tool>" inside the namespace "mcp__<server>" and runs a call only when it
// names both.
struct ScriptedToolUse {
  std::string name;
  std::string input_json;
  std::string tool_namespace{};  // Responses API only; empty: a top-level function
};

// The event stream of a Messages API answer that asks for one tool call
// (stop reason "tool_use"), its input in one input_json_delta.
std::string messages_api_tool_use_stream(const ScriptedToolUse& call, std::string_view id, std::string_view model);

// The event stream of a Responses API answer that asks for one function
// call: the call item added, its arguments in one delta, the arguments done,
// the item done, the response completed with the call as its output.
std::string responses_api_function_call_stream(const ScriptedToolUse& call, std::string_view call_id,
                                               std::string_view model);

// What a Responses API request carries back of earlier function calls: the
// output of each "function_call_output" input item, in order, as text (the
// texts of an output given as a list of parts joined by "\n").
std::vector<std::string> responses_api_tool_outputs(const net::testing::FakeRequest& request);

// POST /v1/messages (any query) answers with messages_api_stream of the
// requested model; /v1/messages/count_tokens with the input token count;
// anything else is 404.
class FakeMessagesApi {
 public:
  explicit FakeMessagesApi(ScriptedAnswer answer);
  // A model that first asks for `calls`, one per request, in order: a
  // request that offers tools and carries k tool results gets call k; once
  // every call has its result, or when no tools are offered, the answer.
  FakeMessagesApi(std::vector<ScriptedToolUse> calls, ScriptedAnswer answer);
  // http://127.0.0.1:<port>, what ANTHROPIC_BASE_URL takes.
  std::string base_url() const;
  // The streamed model requests received so far.
  std::vector<net::testing::FakeRequest> model_requests() const;

 private:
  net::testing::FakeHttpServer server_;
};

// POST /v1/responses answers with responses_api_stream of the requested
// model; anything else is 404.
class FakeResponsesApi {
 public:
  explicit FakeResponsesApi(ScriptedAnswer answer);
  // A model that first asks for `calls`, one per request, in order, as the
  // Messages API fake does: a request that offers tools and carries k
  // function call outputs gets call k, then the answer.
  FakeResponsesApi(std::vector<ScriptedToolUse> calls, ScriptedAnswer answer);
  // http://127.0.0.1:<port>/v1, what a Codex provider's base_url takes.
  std::string base_url() const;
  // The streamed model requests received so far.
  std::vector<net::testing::FakeRequest> model_requests() const;

 private:
  net::testing::FakeHttpServer server_;
};

}  // namespace zarp::agent::testing
