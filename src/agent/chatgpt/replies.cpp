/*
 * Turns raw model replies into plain text, or into one of the fixed error texts. An event stream
 * is split into events and only its completed event supplies the text; replies from other
 * providers are single JSON values checked field by field. The parsing is strict: an unfinished,
 * refused or unexpectedly shaped answer fails and no partial text is returned. Provider error text
 * is stripped of the key before it is shown.
 */
#include "zarp/agent/chatgpt/replies.h"

#include <charconv>
#include <vector>

#include "zarp/agent/process/agent_output.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::chatgpt {
namespace {

// Gives null for a value that is not an object as well as for a missing key. Together with
// text_is, which accepts null, this lets the checks below run without testing each step.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool text_is(const Json* v, std::string_view want) {
  return v != nullptr && v->is_string() && v->get_ref<const std::string&>() == want;
}

bool absent_or_null(const Json* v) { return v == nullptr || v->is_null(); }

// Joins the answer parts of a completed response. Reasoning items and commentary messages are
// skipped, while any other item type, such as a tool call, makes the whole reply invalid. An empty
// output list gives an empty text, not a failure.
Result<std::string> completed_text(const Json& event) {
  const Json* response = member(event, "response");
  if (response == nullptr || !text_is(member(*response, "status"), "completed") ||
      !absent_or_null(member(*response, "error")) || !absent_or_null(member(*response, "incomplete_details")))
    return fail(errors::kIncompleteReply);
  const Json* output = member(*response, "output");
  if (output == nullptr || !output->is_array()) return fail(errors::kInvalidReply);
  std::string text;
  for (const Json& item : *output) {
    const Json* type = member(item, "type");
    if (type == nullptr || !type->is_string()) return fail(errors::kInvalidReply);
    if (text_is(type, "reasoning")) continue;
    if (!text_is(type, "message")) return fail(errors::kInvalidReply);
    if (!text_is(member(item, "role"), "assistant") || !text_is(member(item, "status"), "completed"))
      return fail(errors::kInvalidReply);
    const Json* phase = member(item, "phase");
    // Skipped before its content is looked at, so the shape of a commentary message's content does
    // not matter.
    if (text_is(phase, "commentary")) continue;
    if (!absent_or_null(phase) && !text_is(phase, "final_answer")) return fail(errors::kInvalidReply);
    const Json* content = member(item, "content");
    if (content == nullptr || !content->is_array()) return fail(errors::kInvalidReply);
    for (const Json& part : *content) {
      const Json* part_text = member(part, "text");
      if (!text_is(member(part, "type"), "output_text") || part_text == nullptr || !part_text->is_string())
        return fail(errors::kInvalidReply);
      text += part_text->get_ref<const std::string&>();
    }
  }
  return text;
}

}  // namespace

// Checks size only: the body of an error status is returned too, under its own limit, and the
// caller must look at the status.
Result<std::string> read_capped_reply(const net::Reply& reply) {
  const bool success = reply.status >= 200 && reply.status < 300;
  const std::size_t limit = success ? kCappedSuccessBytes : kCappedErrorBytes;
  if (auto declared = reply.header("Content-Length")) {
    unsigned long long length = 0;
    auto [end, ec] = std::from_chars(declared->data(), declared->data() + declared->size(), length);
    // Only a header that is a whole number in range is used. One with trailing characters, or too
    // large to parse, is passed over and the real body size below decides.
    if (ec == std::errc() && end == declared->data() + declared->size() && length > limit)
      return fail(errors::kInvalidReply);
  }
  if (reply.body_exceeded || reply.body.size() > limit) return fail(errors::kInvalidReply);
  return reply.body;
}

// Reads the whole stream at once. Text deltas and other event types are parsed but not collected,
// since the completed event carries the full answer. The closing [DONE] is optional, but nothing
// else may follow the completed event.
Result<std::string> responses_final_text(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Line ends may be CRLF, CR or LF; all become a single LF so that the loop below needs to look
    // for one character only.
    if (raw[i] == '\r') {
      text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text += raw[i];
    }
  }
  std::optional<std::string> final_text;
  bool done = false;
  // Collects the data lines of the current event; it has a value exactly while an event is open.
  std::optional<std::string> data;
  auto handle = [&](const std::string& payload) -> Status {
    if (payload == "[DONE]") {
      // [DONE] before a completed event means the answer never arrived, while a second [DONE] is a
      // malformed stream.
      if (!final_text) return fail(errors::kIncompleteReply);
      if (done) return fail(errors::kInvalidReply);
      done = true;
      return ok();
    }
    if (final_text || done) return fail(errors::kInvalidReply);
    auto event = parse_json(payload);
    const Json* type_member = event ? member(*event, "type") : nullptr;
    if (type_member == nullptr || !type_member->is_string()) return fail(errors::kInvalidReply);
    const std::string type = type_member->get<std::string>();
    if (type == "response.completed") {
      final_text = ZARP_TRY(completed_text(*event));
    } else if (type == "response.incomplete" || type == "response.cancelled") {
      return fail(errors::kIncompleteReply);
    } else if (type == "error" || type == "response.failed") {
      // Known usage codes get their own message; any other error becomes the general no-result
      // text, so server wording is not passed on.
      auto code = hosted_usage_error_code(*event);
      return fail(code ? *code : std::string(errors::kNoResult));
    }
    return ok();
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    const bool last = end == text.size();
    // What follows the final line end is no line of its own.
    if (last && line.empty()) break;
    // A blank line closes an event. "data: x" with two line ends is handled here; with only one,
    // the data stays open and the stream counts as incomplete at the end.
    if (line.empty()) {
      if (data) {
        ZARP_TRY_STATUS(handle(*data));
        data.reset();
      }
    } else if (line.size() > 4 && line.starts_with("data:")) {
      // Only one space after the colon belongs to the format, so further spaces are kept. Several
      // data lines in one event are joined by line ends. Lines with other fields are ignored.
      std::string_view payload = line.substr(5);
      if (payload.starts_with(' ')) payload.remove_prefix(1);
      if (data) *data += "\n" + std::string(payload);
      else data = std::string(payload);
    }
    if (last) break;
    pos = end + 1;
  }
  if (data || !final_text) return fail(errors::kIncompleteReply);
  return *final_text;
}

// The first of the three places that exists decides. If it holds something other than text, or an
// unknown code, the result is empty and the later places are not tried.
std::optional<std::string> hosted_usage_error_code(const Json& value) {
  const Json* code = nullptr;
  for (const char* pointer : {"/response/error/code", "/error/code"}) {
    const Json::json_pointer p(pointer);
    if (value.contains(p)) {
      code = &value.at(p);
      break;
    }
  }
  if (code == nullptr) code = member(value, "code");
  if (code == nullptr || !code->is_string()) return std::nullopt;
  if (code->get_ref<const std::string&>() == "subscription_sharing_usage_limit_exceeded") return errors::kUsageLimit;
  if (code->get_ref<const std::string&>() == "subscription_sharing_usage_unavailable") return errors::kUsageUnavailable;
  return std::nullopt;
}

// Plain text content is accepted only without the anthropic rules. In a list each part must be a
// text part, except that the anthropic rules skip thinking parts; one foreign part fails the whole
// reply.
Result<std::string> reply_content_text(const Json& content, bool anthropic_rules) {
  if (content.is_string()) {
    if (anthropic_rules) return fail(errors::kInvalidReply);
    return content.get<std::string>();
  }
  if (!content.is_array()) return fail(errors::kInvalidReply);
  std::string text;
  for (const Json& part : content) {
    const Json* type = member(part, "type");
    if (anthropic_rules && (text_is(type, "thinking") || text_is(type, "redacted_thinking"))) continue;
    const Json* part_text = member(part, "text");
    if (!text_is(type, "text") || part_text == nullptr || !part_text->is_string()) return fail(errors::kInvalidReply);
    text += part_text->get_ref<const std::string&>();
  }
  return text;
}

// Every provider other than "anthropic" is read in the chat completions shape with exactly one
// choice. A stop reason other than a normal end, such as a length limit, is reported as
// incomplete, so a cut-off answer is never returned.
Result<std::string> byok_reply_text(const Json& reply, std::string_view provider, std::size_t max_chars) {
  if (!reply.is_object() || !absent_or_null(member(reply, "error"))) return fail(errors::kInvalidReply);
  std::string text;
  if (provider == "anthropic") {
    const Json* stop = member(reply, "stop_reason");
    if (!text_is(stop, "end_turn") && !text_is(stop, "stop_sequence")) return fail(errors::kIncompleteReply);
    if (!text_is(member(reply, "type"), "message") || !text_is(member(reply, "role"), "assistant"))
      return fail(errors::kInvalidReply);
    const Json* content = member(reply, "content");
    if (content == nullptr) return fail(errors::kInvalidReply);
    text = ZARP_TRY(reply_content_text(*content, true));
  } else {
    const Json* choices = member(reply, "choices");
    if (choices == nullptr || !choices->is_array() || choices->size() != 1) return fail(errors::kInvalidReply);
    const Json& choice = (*choices)[0];
    if (!text_is(member(choice, "finish_reason"), "stop")) return fail(errors::kIncompleteReply);
    const Json* message = member(choice, "message");
    if (message == nullptr || !text_is(member(*message, "role"), "assistant") ||
        !absent_or_null(member(*message, "refusal")) || !absent_or_null(member(*message, "function_call")))
      return fail(errors::kInvalidReply);
    const Json* calls = member(*message, "tool_calls");
    // Some servers send an empty list when no tool was called, so that is accepted like null or a
    // missing member.
    if (!absent_or_null(calls) && !(calls->is_array() && calls->empty())) return fail(errors::kInvalidReply);
    const Json* content = member(*message, "content");
    if (content == nullptr) return fail(errors::kInvalidReply);
    text = ZARP_TRY(reply_content_text(*content, false));
  }
  text = trim_unicode_space(text);
  // Tested after trimming, so blanks alone count as no answer. The limit counts Unicode scalars,
  // not bytes: "é" as one scalar is one, though it takes two bytes.
  if (text.empty() || scalar_count(text) > max_chars) return fail(errors::kNoUsableReply);
  return text;
}

std::string redact_secret(std::string_view text, std::string_view secret) {
  // An empty secret would be found at every position without moving the search forward, and the
  // loop below would not end.
  if (secret.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  for (size_t found; (found = text.find(secret, pos)) != std::string_view::npos; pos = found + secret.size()) {
    out.append(text.substr(pos, found - pos));
    out += errors::kRedacted;
  }
  out.append(text.substr(pos));
  return out;
}

std::string byok_http_error_text(long status, std::string_view text, std::string_view secret) {
  // Redacted before and after the message is dug out: a key the provider
  // echoes must not survive in either form.
  const std::string redacted = redact_secret(utf8_lossy(text), secret);
  // The cut to 800 scalars comes last. Cutting before the redaction could leave the first half of
  // a secret, which would no longer match and would stay in the message.
  const std::string detail =
      first_scalars(trim_unicode_space(redact_secret(agent_output_json_extract(redacted), secret)), 800);
  std::string out = std::string(errors::kEndpointSaid) + std::to_string(status);
  if (!detail.empty()) out += "：" + detail;
  return out;
}

}  // namespace zarp::agent::chatgpt
