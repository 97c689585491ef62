/*
 * Plays the model side of a coding agent's conversation over local HTTP, for both the Messages API
 * and the Responses API. A request passes a check of method, path and streaming, then the tool
 * results in its body are counted, and that count picks the next scripted tool call or the final
 * text. The chosen answer is built as JSON events and written out as one event stream. No script
 * position is kept between requests: the conversation each request carries is the only state, so a
 * repeated request gets the same answer. Building a fake also changes the process environment, so
 * that must happen before anything reads the list of local services.
 */
#include "fake_model_services.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "zarp/agent/sandbox/net_gate.h"
#include "zarp/base/json.h"

namespace zarp::agent::testing {

namespace {

// A model service on this machine is out of the agent sandbox's reach unless
// the person lists it for agents, as they would their own local model
// service: each fake does so for the tests' agents.
void list_for_agents(unsigned short port) {
  const char* listed = std::getenv(sandbox::kLocalServicesVariable);
  std::string value = listed != nullptr && *listed != '\0' ? std::string(listed) + "," : std::string();
  value += "127.0.0.1:" + std::to_string(port);
  ::setenv(sandbox::kLocalServicesVariable, value.c_str(), 1);
}

using net::testing::FakeRequest;
using net::testing::FakeResponse;

// The model the request names; an unreadable request gets a made-up one so
// the answer still has the shape the program expects.
std::string requested_model(const FakeRequest& request) {
  auto body = parse_json(request.body);
  // A body that parses can still be a list or a plain value, so its kind is checked before a
  // member is looked up.
  if (body && body->is_object()) {
    auto it = body->find("model");
    if (it != body->end() && it->is_string()) return it->get<std::string>();
  }
  return "fake-model";
}

// Only a real JSON true counts. A missing member, a string "true" or an unreadable body all read
// as not streamed, and the fakes answer such a model request with 404.
bool streamed(const FakeRequest& request) {
  auto body = parse_json(request.body);
  if (!body || !body->is_object()) return false;
  auto it = body->find("stream");
  return it != body->end() && it->is_boolean() && it->get<bool>();
}

// Without a "?" find gives npos, and substr then takes the whole target. "/v1/messages?beta=true"
// becomes "/v1/messages".
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

FakeResponse event_stream(std::string body) {
  return FakeResponse{200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, std::move(body)};
}

FakeResponse json_answer(int status, const Json& body) {
  return FakeResponse{status, {{"Content-Type", "application/json"}}, dump_json(body)};
}

// The answer text in two pieces, so the programs have to join deltas.
std::pair<std::string, std::string> halves(const std::string& text) {
  // The cut counts bytes and rounds down: a 26-byte text splits 13 and 13, while "x" gives an
  // empty first piece and "x" as the second. Callers send both pieces even when one is empty, so
  // the number of events doesn't depend on the text.
  const std::size_t cut = text.size() / 2;
  return {text.substr(0, cut), text.substr(cut)};
}

}  // namespace

std::string sse_events(const std::vector<std::pair<std::string, std::string>>& events) {
  std::string out;
  // The blank line is what ends an event, the last one included. Each data must hold no raw line
  // break, since a reader takes each line as a field of its own; inside JSON strings a line break
  // is escaped.
  for (const auto& [name, data] : events) out += "event: " + name + "\ndata: " + data + "\n\n";
  return out;
}

std::string messages_api_stream(const ScriptedAnswer& answer, std::string_view model) {
  const auto [first, second] = halves(answer.text);
  // The input count travels here in the first event. The single output token is only a starting
  // figure, replaced by the scripted count in message_delta.
  const Json start = {{"type", "message_start"},
                      {"message",
                       {{"id", "msg_fake_1"},
                        {"type", "message"},
                        {"role", "assistant"},
                        {"model", std::string(model)},
                        {"content", Json::array()},
                        {"stop_reason", nullptr},
                        {"stop_sequence", nullptr},
                        {"usage", {{"input_tokens", answer.input_tokens}, {"output_tokens", 1}}}}}};
  // Index 0 ties both deltas to the one block opened by block_start.
  auto delta = [](const std::string& piece) {
    return Json{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}};
  };
  // The block opens with empty text, so the joined deltas are the whole answer with nothing
  // doubled.
  const Json block_start = {
      {"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}};
  // The stop reason comes only now, after the block is closed; message_start left it null.
  const Json message_delta = {{"type", "message_delta"},
                              {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                              {"usage", {{"output_tokens", answer.output_tokens}}}};
  return sse_events({{"message_start", dump_json(start)},
                     {"content_block_start", dump_json(block_start)},
                     {"content_block_delta", dump_json(delta(first))},
                     {"content_block_delta", dump_json(delta(second))},
                     {"content_block_stop", dump_json(Json{{"type", "content_block_stop"}, {"index", 0}})},
                     {"message_delta", dump_json(message_delta)},
                     {"message_stop", dump_json(Json{{"type", "message_stop"}})}});
}

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Serves both the opening and the closing event. The creation time is fixed so that runs give
// identical streams, and usage is left to the caller because only the completed response has it.
Json response_object(std::string_view status, std::string_view model, const Json& output) {
  return Json{{"id", "resp_fake_1"},           {"object", "response"},        {"created_at", 1700000000},
              {"status", std::string(status)}, {"model", std::string(model)}, {"output", output}};
}

// One Responses API answer with one output item: the response created, the
// item added (as it starts), the item's own events, the item done (as it
// ends), the response completed with the finished item and the usage.
std::string responses_api_answer(std::string_view model, const Json& item_started, const Events& item_events,
                                 const Json& item_done, uint64_t input_tokens, uint64_t output_tokens) {
  // The finished item is repeated inside the completed response, so a client that reads just the
  // last event still gets the full output.
  Json completed = response_object("completed", model, Json::array({item_done}));
  // The total is derived here to agree with its parts: 12 input and 7 output tokens report 19.
  completed["usage"] = {{"input_tokens", input_tokens},
                        {"input_tokens_details", {{"cached_tokens", 0}}},
                        {"output_tokens", output_tokens},
                        {"output_tokens_details", {{"reasoning_tokens", 0}}},
                        {"total_tokens", input_tokens + output_tokens}};
  // The opening response has an empty output list. The item must be announced before its own
  // events, which refer to it by item id and output index.
  Events events = {
      {"response.created", dump_json(Json{{"type", "response.created"},
                                          {"response", response_object("in_progress", model, Json::array())}})},
      {"response.output_item.added",
       dump_json(Json{{"type", "response.output_item.added"}, {"output_index", 0}, {"item", item_started}})}};
  // The caller's events go between the item's start and its end; this function doesn't check that
  // they name the right item.
  events.insert(events.end(), item_events.begin(), item_events.end());
  events.emplace_back("response.output_item.done",
                      dump_json(Json{{"type", "response.output_item.done"}, {"output_index", 0}, {"item", item_done}}));
  events.emplace_back("response.completed", dump_json(Json{{"type", "response.completed"}, {"response", completed}}));
  return sse_events(events);
}

}  // namespace

std::string responses_api_stream(const ScriptedAnswer& answer, std::string_view model) {
  const auto [first, second] = halves(answer.text);
  // One id is shared by the started item, the deltas and the finished item, which lets a client
  // see them as the same message.
  const std::string item_id = "msg_fake_1";
  const Json item_started = {{"id", item_id},
                             {"type", "message"},
                             {"role", "assistant"},
                             {"status", "in_progress"},
                             {"content", Json::array()}};
  // Carries the whole text again rather than a piece, so it must equal the two deltas joined.
  const Json item_done = {
      {"id", item_id},
      {"type", "message"},
      {"role", "assistant"},
      {"status", "completed"},
      {"content", Json::array({{{"type", "output_text"}, {"text", answer.text}, {"annotations", Json::array()}}})}};
  auto text_delta = [&](const std::string& piece) {
    return dump_json(Json{{"type", "response.output_text.delta"},
                          {"item_id", item_id},
                          {"output_index", 0},
                          {"content_index", 0},
                          {"delta", piece}});
  };
  return responses_api_answer(
      model, item_started,
      {{"response.output_text.delta", text_delta(first)}, {"response.output_text.delta", text_delta(second)}},
      item_done, answer.input_tokens, answer.output_tokens);
}

// The arguments go out four times: as one delta, in the done event, in the finished item and in
// the completed response. All come from call.input_json, so they can't disagree.
std::string responses_api_function_call_stream(const ScriptedToolUse& call, std::string_view call_id,
                                               std::string_view model) {
  // The item id and the call id are different things: call "call_fake_1" gets item
  // "fc_call_fake_1". The program's later output answers the call id.
  const std::string item_id = "fc_" + std::string(call_id);
  // Called once with empty arguments for the started item and once with the full input for the
  // finished one, so name, ids and namespace stay equal in both.
  auto item = [&](std::string_view status, const std::string& arguments) {
    Json j = {{"id", item_id},     {"type", "function_call"}, {"call_id", std::string(call_id)},
              {"name", call.name}, {"arguments", arguments},  {"status", std::string(status)}};
    // The member is left out, not sent empty, when the function is a top-level one.
    if (!call.tool_namespace.empty()) j["namespace"] = call.tool_namespace;
    return j;
  };
  // The two events differ in type and in the member that holds the input: "delta" in one,
  // "arguments" in the other.
  auto arguments_event = [&](std::string_view type, std::string_view member) {
    return dump_json(Json{{"type", std::string(type)},
                          {"item_id", item_id},
                          {"output_index", 0},
                          {std::string(member), call.input_json}});
  };
  // Token counts are a fixed 1 and 1, so a tool call reports a total of 2 and the scripted counts
  // belong to the text answer alone.
  return responses_api_answer(
      model, item("in_progress", ""),
      {{"response.function_call_arguments.delta", arguments_event("response.function_call_arguments.delta", "delta")},
       {"response.function_call_arguments.done",
        arguments_event("response.function_call_arguments.done", "arguments")}},
      item("completed", call.input_json), 1, 1);
}

std::vector<std::string> responses_api_tool_outputs(const net::testing::FakeRequest& request) {
  std::vector<std::string> outputs;
  // tool_progress passes the same duplicate-key choice; keep the two alike so that both read a
  // conversation the same way.
  auto body = parse_json(request.body, DuplicateKeys::keep_last);
  // An unreadable body or an input that isn't a list gives an empty result, not an error, so a
  // test sees it as no outputs.
  if (!body || !body->is_object() || !body->contains("input") || !(*body)["input"].is_array()) return outputs;
  for (const Json& item : (*body)["input"]) {
    if (!item.is_object() || item.value("type", "") != "function_call_output" || !item.contains("output")) continue;
    const Json& output = item["output"];
    if (output.is_string()) {
      outputs.push_back(output.get<std::string>());
      continue;
    }
    // Stays empty when the output is neither text nor a list, and is still added below. That keeps
    // one entry per output item, so positions match the order of the calls.
    std::string joined;
    if (output.is_array()) {
      for (const Json& part : output) {
        // Parts without text, such as other kinds of content, are passed over and leave no blank
        // line.
        if (!part.is_object() || !part.contains("text") || !part["text"].is_string()) continue;
        // The break goes in only once something is collected: "Wall time" and a second text give
        // the two on separate lines, with no break at either end.
        if (!joined.empty()) joined += '\n';
        joined += part["text"].get<std::string>();
      }
    }
    outputs.push_back(std::move(joined));
  }
  return outputs;
}

std::string messages_api_tool_use_stream(const ScriptedToolUse& call, std::string_view id, std::string_view model) {
  const Json start = {{"type", "message_start"},
                      {"message",
                       {{"id", "msg_fake_tool"},
                        {"type", "message"},
                        {"role", "assistant"},
                        {"model", std::string(model)},
                        {"content", Json::array()},
                        {"stop_reason", nullptr},
                        {"stop_sequence", nullptr},
                        {"usage", {{"input_tokens", 1}, {"output_tokens", 1}}}}}};
  // The input opens as an empty object; the real one follows in the delta.
  const Json block_start = {
      {"type", "content_block_start"},
      {"index", 0},
      {"content_block",
       {{"type", "tool_use"}, {"id", std::string(id)}, {"name", call.name}, {"input", Json::object()}}}};
  // The input goes in as a JSON string holding JSON text, which the program parses itself once the
  // block is closed. It isn't checked here, so a test can script malformed input too.
  const Json delta = {{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "input_json_delta"}, {"partial_json", call.input_json}}}};
  // This stop reason asks the program to run the tool and come back with its result; "end_turn"
  // would finish the turn without that.
  const Json message_delta = {{"type", "message_delta"},
                              {"delta", {{"stop_reason", "tool_use"}, {"stop_sequence", nullptr}}},
                              {"usage", {{"output_tokens", 1}}}};
  return sse_events({{"message_start", dump_json(start)},
                     {"content_block_start", dump_json(block_start)},
                     {"content_block_delta", dump_json(delta)},
                     {"content_block_stop", dump_json(Json{{"type", "content_block_stop"}, {"index", 0}})},
                     {"message_delta", dump_json(message_delta)},
                     {"message_stop", dump_json(Json{{"type", "message_stop"}})}});
}

namespace {

// How far a request's conversation has come with the scripted calls: the
// results of earlier calls it carries (Messages API "tool_result" content
// blocks, Responses API "function_call_output" input items), and whether it
// offers any tools at all.
struct ToolProgress {
  // Doubles as the index of the next scripted call, counting from 0.
  std::size_t results = 0;
  // An empty tool list counts as offering none.
  bool offers_tools = false;
};

// Programs resend the conversation with each request, so counting over the whole body gives the
// progress so far. A body that can't be read yields no results and no tools, which leads to the
// text answer.
ToolProgress tool_progress(const FakeRequest& request) {
  ToolProgress progress;
  auto body = parse_json(request.body, DuplicateKeys::keep_last);
  if (!body || !body->is_object()) return progress;
  progress.offers_tools = body->contains("tools") && (*body)["tools"].is_array() && !(*body)["tools"].empty();
  // Message content may be a plain string instead of a list of blocks; such content holds no
  // results and is skipped.
  auto count = [&](const Json& list, std::string_view type) {
    if (!list.is_array()) return;
    for (const Json& entry : list)
      if (entry.is_object() && entry.value("type", "") == type) ++progress.results;
  };
  // Both request shapes are looked for without asking which service is calling, so the two fakes
  // can share this function.
  if (body->contains("messages") && (*body)["messages"].is_array()) {
    for (const Json& message : (*body)["messages"])
      if (message.is_object() && message.contains("content")) count(message["content"], "tool_result");
  }
  if (body->contains("input")) count((*body)["input"], "function_call_output");
  return progress;
}

}  // namespace

// With no calls scripted, the test for a next call can't hold, and each streamed model request
// gets the text.
FakeMessagesApi::FakeMessagesApi(ScriptedAnswer answer)
    : FakeMessagesApi(std::vector<ScriptedToolUse>{}, std::move(answer)) {}

// The handler owns the calls and the answer by move and refers to nothing else in the object. It
// only reads them, so requests don't affect one another.
FakeMessagesApi::FakeMessagesApi(std::vector<ScriptedToolUse> calls, ScriptedAnswer answer)
    : server_([calls = std::move(calls), answer = std::move(answer)](const FakeRequest& request) {
        const std::string path = path_of(request.target);
        if (request.method != "POST") return json_answer(404, Json{{"type", "error"}});
        // Tested before the streamed case because a count request is answered as plain JSON,
        // whether or not it asks for a stream.
        if (path == "/v1/messages/count_tokens") return json_answer(200, Json{{"input_tokens", answer.input_tokens}});
        if (path == "/v1/messages" && streamed(request)) {
          const ToolProgress progress = tool_progress(request);
          // The bound keeps the index inside the script. With two calls, 0 results gives the first
          // call as toolu_fake_1, 1 result gives the second as toolu_fake_2, and 2 results give
          // the answer. A side request without tools gets the answer at once and doesn't shift the
          // script.
          if (progress.offers_tools && progress.results < calls.size()) {
            return event_stream(messages_api_tool_use_stream(calls[progress.results],
                                                             "toolu_fake_" + std::to_string(progress.results + 1),
                                                             requested_model(request)));
          }
          return event_stream(messages_api_stream(answer, requested_model(request)));
        }
        // Reached by other paths and also by /v1/messages without streaming.
        return json_answer(404, Json{{"type", "error"}});
      }) {
  // Runs in the constructor body because the port is known only once server_ is built.
  list_for_agents(server_.port());
}

// No path is added, as the client appends /v1/messages itself.
std::string FakeMessagesApi::base_url() const { return server_.url(""); }

// Uses the handler's own path and stream tests, so token counts and unstreamed calls are left out.
// Requests answered with a tool call are included along with the one that got the text.
std::vector<net::testing::FakeRequest> FakeMessagesApi::model_requests() const {
  std::vector<FakeRequest> out;
  for (auto& r : server_.requests())
    if (path_of(r.target) == "/v1/messages" && streamed(r)) out.push_back(r);
  return out;
}

FakeResponsesApi::FakeResponsesApi(ScriptedAnswer answer)
    : FakeResponsesApi(std::vector<ScriptedToolUse>{}, std::move(answer)) {}

// Works from the request body alone, as the Messages API fake does, but has no token count route.
FakeResponsesApi::FakeResponsesApi(std::vector<ScriptedToolUse> calls, ScriptedAnswer answer)
    : server_([calls = std::move(calls), answer = std::move(answer)](const FakeRequest& request) {
        if (request.method != "POST" || path_of(request.target) != "/v1/responses" || !streamed(request))
          return json_answer(404, Json{{"error", {{"message", "not found"}}}});
        const ToolProgress progress = tool_progress(request);
        // With one scripted call, a request without outputs gets call_fake_1, and the next one,
        // carrying its output, gets the text.
        if (progress.offers_tools && progress.results < calls.size()) {
          return event_stream(responses_api_function_call_stream(
              calls[progress.results], "call_fake_" + std::to_string(progress.results + 1), requested_model(request)));
        }
        return event_stream(responses_api_stream(answer, requested_model(request)));
      }) {
  list_for_agents(server_.port());
}

// The version is part of the base here, since Codex appends only /responses.
std::string FakeResponsesApi::base_url() const { return server_.url("/v1"); }

// Keeps refused requests out, so a test that counts turns isn't thrown off by other traffic from
// the program.
std::vector<net::testing::FakeRequest> FakeResponsesApi::model_requests() const {
  std::vector<FakeRequest> out;
  for (auto& r : server_.requests())
    if (path_of(r.target) == "/v1/responses" && streamed(r)) out.push_back(r);
  return out;
}

}  // namespace zarp::agent::testing
