// Reading the one-JSON-object-per-line output of the agent programs that do
// not speak the Agent Client Protocol (Claude Code's stream-json, Codex's
// exec --json) into the same session updates the protocol client yields, so
// that runs and one-shot answers treat every agent alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::agent {

// A piece of the agent's answer.
struct TextChunk {
  std::string text;
  bool operator==(const TextChunk&) const = default;
};

// A piece of the agent's reasoning, shown apart from its answer.
struct ThoughtChunk {
  std::string text;
  bool operator==(const ThoughtChunk&) const = default;
};

// The agent starts a tool; `input` is the arguments as JSON text.
struct ToolCallUpdate {
  std::string id;
  std::string name;
  std::string input;
  bool operator==(const ToolCallUpdate&) const = default;
};

struct ToolResultUpdate {
  std::string id;
  std::string output;
  bool operator==(const ToolResultUpdate&) const = default;
};

// The agent's session (Claude) or thread (Codex) identifier.
struct SessionUpdate {
  std::string session_id;
  bool operator==(const SessionUpdate&) const = default;
};

// Claude's usage-limit report, kept as the program wrote it.
struct RateLimitUpdate {
  Json info;
  bool operator==(const RateLimitUpdate& other) const { return json_equal(info, other.info); }
};

// Token counts. `used` and `size` describe a context window; the line
// readers only know a turn's input and output and leave them empty.
struct UsageUpdate {
  std::optional<uint64_t> used;
  std::optional<uint64_t> size;
  std::optional<uint64_t> input_tokens;
  std::optional<uint64_t> output_tokens;
  std::string scope;
  bool operator==(const UsageUpdate&) const = default;
};

struct TurnEnd {
  bool operator==(const TurnEnd&) const = default;
};

struct StreamError {
  std::string message;
  bool operator==(const StreamError&) const = default;
};

using AcpUpdate = std::variant<TextChunk, ThoughtChunk, ToolCallUpdate, ToolResultUpdate, SessionUpdate,
                               RateLimitUpdate, UsageUpdate, TurnEnd, StreamError>;

// Transport kinds as the run keeps them in one byte.
inline constexpr uint8_t kTransportClaudeStreamJson = 0;
inline constexpr uint8_t kTransportCodexJson = 1;

// Failure texts of result and failure lines that carry no message.
inline constexpr std::string_view kClaudeRunFailedText = "Claude Code 运行失败";
inline constexpr std::string_view kCodexRunFailedText = "Codex 运行失败";

// Usage counts of the line readers are per turn.
inline constexpr std::string_view kTurnScope = "turn";

// Turns an agent's error text into the message a person reads (a JSON error
// object becomes its message). The run hands its output cleaner in; without
// one, Codex failure messages are kept as the program wrote them.
using ErrorTextCleaner = std::string (*)(std::string_view text);

// One per child process, owned by the thread reading its standard output.
struct AgentStreamState {
  uint8_t transport = kTransportClaudeStreamJson;
  // Claude repeats streamed text in its full assistant message; once a delta
  // has been seen, the full text blocks are skipped for the rest of the run.
  bool streamed_text = false;
  // Codex may report one agent message twice.
  std::unordered_set<std::string> seen_message_ids;
  ErrorTextCleaner clean_error = nullptr;

  explicit AgentStreamState(uint8_t transport_kind, ErrorTextCleaner cleaner = nullptr)
      : transport(transport_kind), clean_error(cleaner) {}
};

// The session updates of one output line (without its line end). Blank,
// malformed and unknown lines give nothing; never fails. Lines of any other
// transport kind give nothing here: the protocol client reads those.
std::vector<AcpUpdate> agent_stream_parse(AgentStreamState& state, std::string_view line);

// A JSON value as a person reads it: a string as it is, an array as its
// elements' texts (empty ones left out) joined with line feeds, anything
// else as compact JSON.
std::string json_value_as_text(const Json& value);

}  // namespace zarp::agent
