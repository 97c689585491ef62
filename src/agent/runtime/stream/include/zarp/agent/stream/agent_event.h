// The live events of an agent run as the front end receives them: one
// "agent-event" message per event, a JSON object whose first member is
// "kind" and whose second is "runId".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarp/agent/stream/stream.h"
#include "zarp/base/json.h"

namespace zarp::agent {

inline constexpr std::string_view kAgentEventName = "agent-event";

struct TextEvent {
  static constexpr std::string_view kKind = "text";
  std::string run_id;
  std::string text;
};

struct ThoughtEvent {
  static constexpr std::string_view kKind = "thought";
  std::string run_id;
  std::string text;
};

struct ToolCallEvent {
  static constexpr std::string_view kKind = "toolCall";
  std::string run_id;
  std::string id;
  std::string name;
  std::string input;  // the tool's arguments as JSON text
};

struct ToolResultEvent {
  static constexpr std::string_view kKind = "toolResult";
  std::string run_id;
  std::string id;
  std::string output;
};

struct ApprovalRequestEvent {
  static constexpr std::string_view kKind = "approvalRequest";
  std::string run_id;
  std::string request_id;
  std::string title;
  std::string tool_name;
  std::string input;
  std::vector<Json> options;  // the choices offered, as the asker gave them
  bool multiple = false;
};

struct ApprovalExpiredEvent {
  static constexpr std::string_view kKind = "approvalExpired";
  std::string run_id;
  std::string request_id;
};

// Counts the agent did not report are written as null.
struct UsageEvent {
  static constexpr std::string_view kKind = "usage";
  std::string run_id;
  std::string metric;
  std::optional<uint64_t> used;
  std::optional<uint64_t> size;
  std::optional<uint64_t> input;
  std::optional<uint64_t> output;
};

struct SessionEvent {
  static constexpr std::string_view kKind = "session";
  std::string run_id;
  std::string session_id;
};

struct ModelChangedEvent {
  static constexpr std::string_view kKind = "modelChanged";
  std::string run_id;
  std::string model;
  Json options = Json::object();  // written with its keys in ascending order
};

struct ErrorEvent {
  static constexpr std::string_view kKind = "error";
  std::string run_id;
  std::string message;
};

using AgentEvent = std::variant<TextEvent, ThoughtEvent, ToolCallEvent, ToolResultEvent, ApprovalRequestEvent,
                                ApprovalExpiredEvent, UsageEvent, SessionEvent, ModelChangedEvent, ErrorEvent>;

// The compact JSON payload of "agent-event".
std::string agent_event_json(const AgentEvent& event);

// The event one session update of the line readers stands for, or nothing:
// a session identifier equal to `session_slot` (which otherwise takes the
// new one), a rate-limit report and a turn's end are not shown live. Error
// messages pass through `clean_error` when one is given.
std::optional<AgentEvent> stream_item_event(std::string_view run_id, std::optional<std::string>& session_slot,
                                            const AcpUpdate& update, ErrorTextCleaner clean_error = nullptr);

}  // namespace zarp::agent
