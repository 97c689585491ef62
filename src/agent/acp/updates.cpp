/*
 * Turns one JSON message from an agent into zero or one typed update. An error member is looked at
 * first, then the method: a message other than session/update can still end the turn through its
 * stopReason, and a session/update is sorted by its sessionUpdate kind. Unknown kinds and messages
 * without usable content give an empty list instead of a failure. No state is kept between calls.
 */
#include "zarp/agent/acp/updates.h"

#include <string>

#include "json_access.h"
#include "zarp/agent/acp/connection.h"

namespace zarp::agent::acp {

namespace {

// A chunk's text: content.text, else the texts of a content array joined.
std::string chunk_text(const Json& update) {
  const Json* content = member(update, "content");
  // An empty text does not return here but falls through. For an object the array branch is then
  // skipped and the result is empty as well.
  if (const Json* text = content ? member(*content, "text") : nullptr; text && text->is_string() && !text->empty())
    return text->get<std::string>();
  std::string joined;
  if (content != nullptr && content->is_array())
    for (const Json& block : *content)
      if (const Json* text = member(block, "text"); text && text->is_string()) joined += text->get<std::string>();
  return joined;
}

std::string tool_call_id(const Json& update) {
  const Json* id = member(update, "toolCallId");
  return id && id->is_string() ? id->get<std::string>() : std::string();
}

}  // namespace

std::vector<AcpUpdate> acp_parse_update(const Json& message) {
  // This comes before the method and result checks, so an error wins over whatever else the
  // message carries. An error without a message member, such as the plain string "boom", gets the
  // general failure text.
  if (const Json* error = member(message, "error")) {
    const Json* text = member(*error, "message");
    return {StreamError{text ? json_value_as_text(*text) : std::string(errors::kCallFailed)}};
  }
  const Json* method = member(message, "method");
  if (method == nullptr || *method != "session/update") {
    const Json::json_pointer stop("/result/stopReason");
    // Presence is tested first because at() throws when the path does not exist.
    if (message.is_object() && message.contains(stop)) {
      const Json& reason = message.at(stop);
      if (reason.is_string() && !reason.get_ref<const std::string&>().empty()) return {TurnEnd{}};
    }
    return {};
  }
  const Json::json_pointer pointer("/params/update");
  if (!message.contains(pointer)) return {};
  const Json& update = message.at(pointer);
  const Json* kind = member(update, "sessionUpdate");
  if (kind == nullptr || !kind->is_string()) return {};
  const std::string& k = kind->get_ref<const std::string&>();
  if (k == "agent_message_chunk" || k == "agent_thought_chunk") {
    std::string text = chunk_text(update);
    // Empty chunks are dropped so that receivers do not get text updates that add nothing.
    if (text.empty()) return {};
    if (k == "agent_message_chunk") return {TextChunk{std::move(text)}};
    return {ThoughtChunk{std::move(text)}};
  }
  if (k == "tool_call") {
    const Json* title = member(update, "title");
    const Json* raw = member(update, "rawInput");
    // The name falls back from the title to the input's text and then to "tool". With no title and
    // input {"path":"a"}, that JSON text serves as both name and input.
    std::string name = title ? json_value_as_text(*title) : raw ? json_value_as_text(*raw) : std::string("tool");
    return {ToolCallUpdate{tool_call_id(update), std::move(name), raw ? dump_json(*raw) : std::string()}};
  }
  if (k == "tool_call_update") {
    const Json* status = member(update, "status");
    // Intermediate states such as "in_progress" yield nothing, so a result stands for a finished
    // call. Failed calls are reported in the same form as completed ones.
    if (status == nullptr || (*status != "completed" && *status != "failed")) return {};
    const Json* out = member(update, "rawOutput");
    if (out == nullptr) out = member(update, "content");
    return {ToolResultUpdate{tool_call_id(update), out ? json_value_as_text(*out) : std::string()}};
  }
  if (k == "usage_update") {
    UsageUpdate usage;
    // Parsed negative and fractional numbers are not unsigned and are ignored. A used count of 0
    // is kept, while a size of 0 below counts as unknown.
    if (const Json* used = member(update, "used"); used && used->is_number_unsigned())
      usage.used = used->get<std::uint64_t>();
    if (const Json* size = member(update, "size"); size && size->is_number_unsigned() && size->get<std::uint64_t>() > 0)
      usage.size = size->get<std::uint64_t>();
    if (!usage.used && !usage.size) return {};
    usage.scope = "context";
    return {usage};
  }
  return {};
}

}  // namespace zarp::agent::acp
