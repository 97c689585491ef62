// Local stand-ins for the model services the coding-agent programs talk to:
// Anthropic's Messages API (Claude Code) and OpenAI's Responses API (Codex),
// both answering a streamed request with Server-Sent Events on 127.0.0.1.
// Every model request gets the same scripted text answer, so a test can run
// the real agent programs without any network and check what they print.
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
// offers it (an MCP tool as "mcp__<server>__<tool>") and its input.
struct ScriptedToolUse {
  std::string name;
  std::string input_json;
};

// The event stream of a Messages API answer that asks for one tool call
// (stop reason "tool_use"), its input in one input_json_delta.
std::string messages_api_tool_use_stream(const ScriptedToolUse& call, std::string_view id, std::string_view model);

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
  // http://127.0.0.1:<port>/v1, what a Codex provider's base_url takes.
  std::string base_url() const;
  std::vector<net::testing::FakeRequest> model_requests() const;

 private:
  net::testing::FakeHttpServer server_;
};

}  // namespace zarp::agent::testing
