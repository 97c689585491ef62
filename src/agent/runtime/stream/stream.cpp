// Claude Code's stream-json and Codex's exec --json lines into session
// updates. Both programs add members and line types between releases, so
// every lookup is lenient: a missing member and one of another type are the
// same, and unknown lines and items are passed over.
#include "zarp/agent/stream/stream.h"

#include <limits>

#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"

namespace zarp::agent {
namespace {

// The lookups of the line readers: only objects have members.
const Json* member(const Json& object, std::string_view key) {
  return object.is_object() ? find_member(object, key) : nullptr;
}

const std::string* text_member(const Json& object, std::string_view key) {
  return object.is_object() ? find_text_member(object, key) : nullptr;
}

std::string text_or_empty(const Json& object, std::string_view key) {
  const std::string* text = text_member(object, key);
  return text ? *text : std::string();
}

// A count is a JSON integer of at least zero; negative numbers, fractions
// and texts are no count at all.
std::optional<uint64_t> count_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  // A missing count stays empty instead of becoming 0, so the callers can tell "not reported" from
  // "none": 15 is a count, while -1, 1.5 and "15" are not.
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<uint64_t>();
}

void add_session(std::vector<AcpUpdate>& out, const Json& line, std::string_view key) {
  if (const std::string* id = text_member(line, key)) out.push_back(SessionUpdate{*id});
}

// The first member of `keys` that is there (null counts as not there).
const Json* first_present(const Json& object, std::initializer_list<std::string_view> keys) {
  // The order of `keys` is the order of preference: for tool, command, name, the object
  // {"tool":null,"command":"ls"} gives "ls". The result points into `object` and lives no longer
  // than it.
  for (std::string_view key : keys) {
    const Json* value = member(object, key);
    if (value != nullptr && !value->is_null()) return value;
  }
  return nullptr;
}

// ---- Claude Code ----------------------------------------------------------

const Json* message_content(const Json& line) {
  const Json* message = member(line, "message");
  if (message == nullptr) return nullptr;
  const Json* content = member(*message, "content");
  // Content that is plain text instead of an array of blocks gives null as well, and the callers
  // then report no blocks.
  return content != nullptr && content->is_array() ? content : nullptr;
}

void claude_assistant(AgentStreamState& state, const Json& line, std::vector<AcpUpdate>& out) {
  if (const Json* content = message_content(line)) {
    for (const Json& block : *content) {
      if (!block.is_object()) continue;
      const std::string type = text_or_empty(block, "type");
      if (type == "text") {
        const std::string* text = text_member(block, "text");
        // Only text is held back after streaming. Tool calls are reported from here in either
        // case, since the stream events yield nothing but text.
        if (text != nullptr && !text->empty() && !state.streamed_text) out.push_back(TextChunk{*text});
      } else if (type == "tool_use") {
        const std::string* name = text_member(block, "name");
        const Json* input = member(block, "input");
        // A call without a name or input is still reported, with "tool" and an empty object in
        // their place, so that a later result with the same id has a call to belong to.
        out.push_back(ToolCallUpdate{text_or_empty(block, "id"), name ? *name : std::string("tool"),
                                     input ? dump_json(*input) : std::string("{}")});
      }
    }
  }
  // Outside the content check, so a line without usable blocks still reports its session, and
  // behind the updates of its blocks.
  add_session(out, line, "session_id");
}

std::string tool_result_output(const Json& block) {
  const Json* content = member(block, "content");
  if (content == nullptr) return {};
  // Text is returned as it is; dumping it would add quotes and escapes to what a person reads.
  if (content->is_string()) return content->get<std::string>();
  if (content->is_array()) {
    std::string joined;
    bool first = true;
    for (const Json& part : *content) {
      const std::string* text = text_member(part, "text");
      if (text == nullptr) continue;
      // A flag rather than a test for an empty `joined`, so empty parts keep their place: the
      // texts "" and "a" give "\na". json_value_as_text leaves empty ones out and would give "a".
      if (!first) joined += '\n';
      first = false;
      joined += *text;
    }
    return joined;
  }
  return dump_json(*content);
}

void claude_user(const Json& line, std::vector<AcpUpdate>& out) {
  const Json* content = message_content(line);
  if (content == nullptr) return;
  for (const Json& block : *content) {
    // In a "user" line only the tool results matter here; its other blocks give no update.
    if (!block.is_object() || text_or_empty(block, "type") != "tool_result") continue;
    out.push_back(ToolResultUpdate{text_or_empty(block, "tool_use_id"), tool_result_output(block)});
  }
}

void claude_stream_event(AgentStreamState& state, const Json& line, std::vector<AcpUpdate>& out) {
  const Json* event = member(line, "event");
  const Json* delta = event ? member(*event, "delta") : nullptr;
  // Deltas of other types are passed over. Tool input, for one, is taken whole from the assistant
  // message instead of piece by piece.
  if (delta == nullptr || !delta->is_object() || text_or_empty(*delta, "type") != "text_delta") return;
  const std::string* text = text_member(*delta, "text");
  if (text == nullptr || text->empty()) return;
  out.push_back(TextChunk{*text});
  // Set only once a non-empty piece has gone out. An empty delta must not silence the full text of
  // the assistant message, or the answer would be lost.
  state.streamed_text = true;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // The room is compared before adding, because the sum itself would wrap: with `a` one below the
  // maximum and `b` 5, the result is the maximum and not 3.
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

void claude_result(const Json& line, std::vector<AcpUpdate>& out) {
  const Json* usage = member(line, "usage");
  if (usage != nullptr && usage->is_object()) {
    // Claude reports cached prompt tokens apart; all of them were read.
    std::optional<uint64_t> input;
    // `input` stays empty until one of the three counts is found, then gathers them: 10, 2 and 3
    // give 15, and a lone 10 gives 10.
    for (std::string_view key : {"input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"})
      if (std::optional<uint64_t> n = count_member(*usage, key)) input = saturating_add(input.value_or(0), *n);
    std::optional<uint64_t> output = count_member(*usage, "output_tokens");
    if (input || output) out.push_back(UsageUpdate{std::nullopt, std::nullopt, input, output, std::string(kTurnScope)});
  }
  // A search inside the text, so that each subtype containing "error", such as "error_max_turns",
  // counts as a failure without a list of them.
  if (text_or_empty(line, "subtype").find("error") != std::string::npos) {
    const Json* reason = member(line, "error");
    // The `error` member goes first, then `result`, and the fixed text only when neither is there.
    if (reason == nullptr) reason = member(line, "result");
    out.push_back(StreamError{reason ? json_value_as_text(*reason) : std::string(kClaudeRunFailedText)});
  }
  // Comes last and after a failure too, so the usage and the error of a turn reach the consumer
  // before its end does.
  out.push_back(TurnEnd{});
}

void claude_line(AgentStreamState& state, const std::string& type, const Json& line, std::vector<AcpUpdate>& out) {
  if (type == "system") add_session(out, line, "session_id");
  else if (type == "assistant") claude_assistant(state, line, out);
  else if (type == "user") claude_user(line, out);
  else if (type == "stream_event") claude_stream_event(state, line, out);
  else if (type == "result") claude_result(line, out);
  else if (type == "rate_limit_event") {
    // The report is handed on whole and unread, so members unknown here are kept.
    if (const Json* info = member(line, "rate_limit_info")) out.push_back(RateLimitUpdate{*info});
  }
}

// ---- Codex ----------------------------------------------------------------

void codex_item(AgentStreamState& state, bool completed, const Json& line, std::vector<AcpUpdate>& out) {
  const Json* item = member(line, "item");
  if (item == nullptr || !item->is_object()) return;
  const std::string type = text_or_empty(*item, "type");
  std::string id = text_or_empty(*item, "id");
  if (type == "agent_message") {
    // The text is taken from the completed item only; taking it at the start as well would risk
    // showing it twice.
    if (!completed) return;
    // insert() reports false for an id seen earlier in this run, and the repeat is dropped.
    // Messages without an id cannot be told apart, so each of them passes.
    if (!id.empty() && !state.seen_message_ids.insert(id).second) return;
    const std::string* text = text_member(*item, "text");
    if (text != nullptr && !text->empty()) out.push_back(TextChunk{*text});
  } else if (type == "command_execution" || type == "mcp_tool_call" || type == "tool_call") {
    if (!completed) {
      // A shell command has no tool name, so its command line serves as the name; an item with
      // none of the three members is called by its type.
      const Json* name = first_present(*item, {"tool", "command", "name"});
      const Json* arguments = first_present(*item, {"arguments", "args"});
      out.push_back(ToolCallUpdate{std::move(id), name ? json_value_as_text(*name) : type,
                                   arguments ? dump_json(*arguments) : std::string()});
    } else {
      // Text output stays as it is, while a structured result becomes compact JSON through
      // json_value_as_text.
      const Json* output = first_present(*item, {"aggregated_output", "result", "output"});
      out.push_back(ToolResultUpdate{std::move(id), output ? json_value_as_text(*output) : std::string()});
    }
  }
}

void codex_failure(const AgentStreamState& state, const Json& line, std::vector<AcpUpdate>& out) {
  std::string message;
  // The line's own `message` wins over the one inside its `error` object; the fixed text is for
  // lines that have neither.
  if (const std::string* text = text_member(line, "message")) message = *text;
  else if (const Json* error = member(line, "error"); error && text_member(*error, "message"))
    message = *text_member(*error, "message");
  else message = kCodexRunFailedText;
  // The cleaner also gets the fixed text when no message was found, so it must cope with plain
  // text as well as JSON.
  out.push_back(StreamError{state.clean_error ? state.clean_error(message) : std::move(message)});
}

void codex_line(AgentStreamState& state, const std::string& type, const Json& line, std::vector<AcpUpdate>& out) {
  if (type == "thread.started") add_session(out, line, "thread_id");
  else if (type == "turn.completed") {
    const Json* usage = member(line, "usage");
    if (usage != nullptr && usage->is_object()) {
      std::optional<uint64_t> input = count_member(*usage, "input_tokens");
      std::optional<uint64_t> output = count_member(*usage, "output_tokens");
      if (input || output)
        out.push_back(UsageUpdate{std::nullopt, std::nullopt, input, output, std::string(kTurnScope)});
    }
    // Sent even when the line has no usage. A failed turn takes the branch below instead and gives
    // a StreamError without a TurnEnd.
    out.push_back(TurnEnd{});
  } else if (type == "turn.failed" || type == "error") codex_failure(state, line, out);
  else if (type == "item.started") codex_item(state, false, line, out);
  else if (type == "item.completed") codex_item(state, true, line, out);
}

// White space is ASCII at or below the space, or a multi-byte sequence.
bool may_be_space(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // May say yes too often, for example for a Chinese character, which costs only a copy and a trim
  // that changes nothing. A wrong no would leave white space on the line.
  return byte <= 0x20 || byte >= 0x80;
}

}  // namespace

std::string json_value_as_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string joined;
    for (const Json& element : value) {
      std::string text = json_value_as_text(element);
      // Skipping empty texts first is what lets an empty `joined` mean "no separator yet":
      // ["a","",["b","c"]] becomes "a\nb\nc", the inner array being joined by the recursive call.
      if (text.empty()) continue;
      if (!joined.empty()) joined += '\n';
      joined += text;
    }
    return joined;
  }
  return dump_json(value);
}

std::vector<AcpUpdate> agent_stream_parse(AgentStreamState& state, std::string_view line) {
  std::vector<AcpUpdate> out;
  // Past this check the transport is one of the two, which is why the last branch below can take
  // Codex without asking.
  if (state.transport != kTransportClaudeStreamJson && state.transport != kTransportCodexJson) return out;
  // Nearly every line starts with "{" and ends with "}": only a line with
  // something else at either end is copied to be trimmed.
  std::string trimmed;
  std::string_view text = line;
  // The test for an empty line must come first, since front() and back() need at least one
  // character. `trimmed` is declared outside the block because `text` may go on pointing into it.
  if (text.empty() || may_be_space(text.front()) || may_be_space(text.back())) {
    trimmed = trim_unicode_space(line);
    text = trimmed;
  }
  if (text.empty()) return out;
  // Agents are peers, not our own files: a repeated key keeps its last value.
  Result<Json> parsed = parse_json(text, DuplicateKeys::keep_last);
  // Programs may print plain messages between their JSON lines; those are dropped here and do not
  // end the run.
  if (!parsed) return out;
  const Json& value = *parsed;
  // Points into `parsed`, which lives until the end of the function. An array or a bare value has
  // no members and so gives null.
  const std::string* type = text_member(value, "type");
  if (type == nullptr) return out;
  if (state.transport == kTransportClaudeStreamJson) claude_line(state, *type, value, out);
  else codex_line(state, *type, value, out);
  return out;
}

}  // namespace zarp::agent
