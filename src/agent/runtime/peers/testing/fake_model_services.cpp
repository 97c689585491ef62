#include "fake_model_services.h"

#include <utility>

#include "zarp/base/json.h"

namespace zarp::agent::testing {

namespace {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

// The model the request names; an unreadable request gets a made-up one so
// the answer still has the shape the program expects.
std::string requested_model(const FakeRequest& request) {
  auto body = parse_json(request.body);
  if (body && body->is_object()) {
    auto it = body->find("model");
    if (it != body->end() && it->is_string()) return it->get<std::string>();
  }
  return "fake-model";
}

bool streamed(const FakeRequest& request) {
  auto body = parse_json(request.body);
  if (!body || !body->is_object()) return false;
  auto it = body->find("stream");
  return it != body->end() && it->is_boolean() && it->get<bool>();
}

std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

FakeResponse event_stream(std::string body) {
  return FakeResponse{200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, std::move(body)};
}

FakeResponse json_answer(int status, const Json& body) {
  return FakeResponse{status, {{"Content-Type", "application/json"}}, dump_json(body)};
}

// The answer text in two pieces, so the programs have to join deltas.
std::pair<std::string, std::string> halves(const std::string& text) {
  const std::size_t cut = text.size() / 2;
  return {text.substr(0, cut), text.substr(cut)};
}

}  // namespace

std::string sse_events(const std::vector<std::pair<std::string, std::string>>& events) {
  std::string out;
  for (const auto& [name, data] : events) out += "event: " + name + "\ndata: " + data + "\n\n";
  return out;
}

std::string messages_api_stream(const ScriptedAnswer& answer, std::string_view model) {
  const auto [first, second] = halves(answer.text);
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
  auto delta = [](const std::string& piece) {
    return Json{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}};
  };
  const Json block_start = {
      {"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}};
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

std::string responses_api_stream(const ScriptedAnswer& answer, std::string_view model) {
  const auto [first, second] = halves(answer.text);
  const std::string response_id = "resp_fake_1";
  const std::string item_id = "msg_fake_1";
  auto response = [&](std::string_view status, const Json& output) {
    Json r = {{"id", response_id},           {"object", "response"},
              {"created_at", 1700000000},    {"status", std::string(status)},
              {"model", std::string(model)}, {"output", output}};
    return r;
  };
  const Json item_in_progress = {{"id", item_id},
                                 {"type", "message"},
                                 {"role", "assistant"},
                                 {"status", "in_progress"},
                                 {"content", Json::array()}};
  const Json item_done = {
      {"id", item_id},
      {"type", "message"},
      {"role", "assistant"},
      {"status", "completed"},
      {"content", Json::array({{{"type", "output_text"}, {"text", answer.text}, {"annotations", Json::array()}}})}};
  auto text_delta = [&](const std::string& piece) {
    return Json{{"type", "response.output_text.delta"},
                {"item_id", item_id},
                {"output_index", 0},
                {"content_index", 0},
                {"delta", piece}};
  };
  Json completed = response("completed", Json::array({item_done}));
  completed["usage"] = {{"input_tokens", answer.input_tokens},
                        {"input_tokens_details", {{"cached_tokens", 0}}},
                        {"output_tokens", answer.output_tokens},
                        {"output_tokens_details", {{"reasoning_tokens", 0}}},
                        {"total_tokens", answer.input_tokens + answer.output_tokens}};
  return sse_events(
      {{"response.created",
        dump_json(Json{{"type", "response.created"}, {"response", response("in_progress", Json::array())}})},
       {"response.output_item.added",
        dump_json(Json{{"type", "response.output_item.added"}, {"output_index", 0}, {"item", item_in_progress}})},
       {"response.output_text.delta", dump_json(text_delta(first))},
       {"response.output_text.delta", dump_json(text_delta(second))},
       {"response.output_item.done",
        dump_json(Json{{"type", "response.output_item.done"}, {"output_index", 0}, {"item", item_done}})},
       {"response.completed", dump_json(Json{{"type", "response.completed"}, {"response", completed}})}});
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
  const Json block_start = {
      {"type", "content_block_start"},
      {"index", 0},
      {"content_block",
       {{"type", "tool_use"}, {"id", std::string(id)}, {"name", call.name}, {"input", Json::object()}}}};
  const Json delta = {{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "input_json_delta"}, {"partial_json", call.input_json}}}};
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

// Tool results the request's conversation already carries, and whether the
// request offers any tools at all.
std::pair<std::size_t, bool> tool_progress(const FakeRequest& request) {
  auto body = parse_json(request.body, DuplicateKeys::keep_last);
  if (!body || !body->is_object()) return {0, false};
  const bool offers_tools = body->contains("tools") && (*body)["tools"].is_array() && !(*body)["tools"].empty();
  std::size_t results = 0;
  if (body->contains("messages") && (*body)["messages"].is_array()) {
    for (const Json& message : (*body)["messages"]) {
      if (!message.is_object() || !message.contains("content") || !message["content"].is_array()) continue;
      for (const Json& block : message["content"]) {
        if (block.is_object() && block.value("type", "") == "tool_result") ++results;
      }
    }
  }
  return {results, offers_tools};
}

}  // namespace

FakeMessagesApi::FakeMessagesApi(ScriptedAnswer answer)
    : FakeMessagesApi(std::vector<ScriptedToolUse>{}, std::move(answer)) {}

FakeMessagesApi::FakeMessagesApi(std::vector<ScriptedToolUse> calls, ScriptedAnswer answer)
    : server_([calls = std::move(calls), answer = std::move(answer)](const FakeRequest& request) {
        const std::string path = path_of(request.target);
        if (request.method != "POST") return json_answer(404, Json{{"type", "error"}});
        if (path == "/v1/messages/count_tokens") return json_answer(200, Json{{"input_tokens", answer.input_tokens}});
        if (path == "/v1/messages" && streamed(request)) {
          const auto [done, offers_tools] = tool_progress(request);
          if (offers_tools && done < calls.size()) {
            return event_stream(messages_api_tool_use_stream(calls[done], "toolu_fake_" + std::to_string(done + 1),
                                                             requested_model(request)));
          }
          return event_stream(messages_api_stream(answer, requested_model(request)));
        }
        return json_answer(404, Json{{"type", "error"}});
      }) {}

std::string FakeMessagesApi::base_url() const { return server_.url(""); }

std::vector<net::testing::FakeRequest> FakeMessagesApi::model_requests() const {
  std::vector<FakeRequest> out;
  for (auto& r : server_.requests())
    if (path_of(r.target) == "/v1/messages" && streamed(r)) out.push_back(r);
  return out;
}

FakeResponsesApi::FakeResponsesApi(ScriptedAnswer answer)
    : server_([answer = std::move(answer)](const FakeRequest& request) {
        if (request.method == "POST" && path_of(request.target) == "/v1/responses" && streamed(request))
          return event_stream(responses_api_stream(answer, requested_model(request)));
        return json_answer(404, Json{{"error", {{"message", "not found"}}}});
      }) {}

std::string FakeResponsesApi::base_url() const { return server_.url("/v1"); }

std::vector<net::testing::FakeRequest> FakeResponsesApi::model_requests() const {
  std::vector<FakeRequest> out;
  for (auto& r : server_.requests())
    if (path_of(r.target) == "/v1/responses" && streamed(r)) out.push_back(r);
  return out;
}

}  // namespace zarp::agent::testing
