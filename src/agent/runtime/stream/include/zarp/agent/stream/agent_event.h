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

// A change set that the run's tool server accepted, as the events carry it.
// Absent values are written as null; minutes and hours as numbers.
struct ProposedBlock {
  std::string title;
  std::string date;
  int64_t start_min = 0;
  int64_t end_min = 0;
  std::string category;
  std::optional<Json> repeat;  // the repeat rule object; left out when the block does not repeat
};

struct ProposedBlockUpdate {
  std::string id;
  std::optional<std::string> end_date;
  std::optional<std::string> title;
  std::optional<std::string> date;
  std::optional<int64_t> start_min;
  std::optional<int64_t> end_min;
  std::optional<std::string> category;
};

struct ProposedRecurringDelete {
  std::string id;
  std::string scope;
};

struct ProposedTask {
  std::string title;
  std::optional<std::string> project_id;
  std::optional<double> hours;
  std::optional<std::string> stage;
};

struct ProposedTaskUpdate {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> project_id;
  std::optional<double> hours;
  std::optional<std::string> stage;
  std::optional<bool> done;
};

struct ProposedProject {
  std::string name;
  std::optional<std::string> due;
  std::optional<double> weekly_goal_hours;
};

struct ProposedProjectUpdate {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> due;
  std::optional<double> weekly_goal_hours;
  std::optional<bool> archived;
};

struct ProposedNote {
  std::string title;
  std::string body;
};

struct ProposedNoteUpdate {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> append;
  std::optional<std::string> body;
  std::optional<std::string> expected_body;
};

struct AgentProposal {
  int64_t sequence = 0;  // its number within the run
  std::string summary;
  std::vector<ProposedBlock> blocks;
  std::vector<ProposedBlockUpdate> updates;
  std::vector<std::string> deletes;
  std::vector<ProposedRecurringDelete> recurring_deletes;
  std::vector<ProposedTask> tasks;
  std::vector<ProposedTaskUpdate> task_updates;
  std::vector<ProposedProject> projects;
  std::vector<ProposedProjectUpdate> project_updates;
  std::vector<ProposedNote> notes;
  std::vector<ProposedNoteUpdate> note_updates;
};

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

// A new proposal: its workspace lists sit in "workspace", each left out
// when empty, and "recurringDeletes" is always written.
struct ProposalEvent {
  static constexpr std::string_view kKind = "proposal";
  std::string run_id;
  AgentProposal proposal;
};

// The run's last event when it succeeded. Each proposal is written flat:
// "recurringDeletes" and the workspace lists only when not empty.
struct DoneEvent {
  static constexpr std::string_view kKind = "done";
  std::string run_id;
  std::optional<std::string> session_id;  // null when the agent never named one
  std::string message;                    // the final answer
  std::vector<AgentProposal> proposals;
};

using AgentEvent =
    std::variant<TextEvent, ThoughtEvent, ToolCallEvent, ToolResultEvent, ApprovalRequestEvent, ApprovalExpiredEvent,
                 ProposalEvent, UsageEvent, SessionEvent, ModelChangedEvent, ErrorEvent, DoneEvent>;

// The compact JSON payload of "agent-event".
std::string agent_event_json(const AgentEvent& event);

// A proposal in its compact line form: one line of a run's proposals file,
// the proposal an in-app tool call hands the front end, the input of a reply
// proposal's approval request. No "sequence"; "recurringDeletes" and the six
// workspace lists only when not empty; an item's optional members only when
// present. The proposal checks accept it as their arguments again.
std::string proposal_json_write(const AgentProposal& proposal);

// The event one session update of the line readers stands for, or nothing:
// a session identifier equal to `session_slot` (which otherwise takes the
// new one), a rate-limit report and a turn's end are not shown live. Error
// messages pass through `clean_error` when one is given.
std::optional<AgentEvent> stream_item_event(std::string_view run_id, std::optional<std::string>& session_slot,
                                            const AcpUpdate& update, ErrorTextCleaner clean_error = nullptr);

}  // namespace zarp::agent
