// Shared by the line reader's and the run events' tests: recorded lines and
// readable forms of session updates for failure messages.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "zarp/agent/stream/stream.h"
#include "zarp/checkout/paths.h"

namespace zarp::agent::testing {

// The lines of a recorded output file, line ends kept as the program wrote
// them (the reader strips them, not the test).
inline std::vector<std::string> recorded_lines(const std::string& name) {
  std::ifstream in(zarp::checkout::source_path(ZARP_STREAM_LINES_DIR).string() + "/" + name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string describe(const AcpUpdate& update) {
  struct Describer {
    std::string operator()(const TextChunk& u) const { return "text(" + u.text + ")"; }
    std::string operator()(const ThoughtChunk& u) const { return "thought(" + u.text + ")"; }
    std::string operator()(const ToolCallUpdate& u) const {
      return "toolCall(" + u.id + ", " + u.name + ", " + u.input + ")";
    }
    std::string operator()(const ToolResultUpdate& u) const { return "toolResult(" + u.id + ", " + u.output + ")"; }
    std::string operator()(const SessionUpdate& u) const { return "session(" + u.session_id + ")"; }
    std::string operator()(const RateLimitUpdate& u) const { return "rateLimit(" + dump_json(u.info) + ")"; }
    std::string operator()(const UsageUpdate& u) const {
      auto n = [](const std::optional<uint64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
      return "usage(" + n(u.used) + ", " + n(u.size) + ", " + n(u.input_tokens) + ", " + n(u.output_tokens) + ", " +
             u.scope + ")";
    }
    std::string operator()(const TurnEnd&) const { return "turnEnd"; }
    std::string operator()(const StreamError& u) const { return "error(" + u.message + ")"; }
  };
  return std::visit(Describer{}, update);
}

inline std::vector<std::string> describe_all(const std::vector<AcpUpdate>& updates) {
  std::vector<std::string> out;
  for (const AcpUpdate& u : updates) out.push_back(describe(u));
  return out;
}

// Every update of a sequence of lines read by one reader state.
inline std::vector<AcpUpdate> parse_all(AgentStreamState& state, const std::vector<std::string>& lines) {
  std::vector<AcpUpdate> out;
  for (const std::string& line : lines)
    for (AcpUpdate& u : agent_stream_parse(state, line)) out.push_back(std::move(u));
  return out;
}

}  // namespace zarp::agent::testing
