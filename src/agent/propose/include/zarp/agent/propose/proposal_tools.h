// Proposals of agents: what the four proposal tools (`propose_blocks`,
// `update_blocks`, `delete_blocks`, `propose_workspace`) are called with, and
// a proposal object at the end of an agent-mode run's final reply. Both end
// in one pure validation against fixed limits and the run's schedule
// snapshot; nothing is written until the user confirms in the front end.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/approval/await_approval.h"
#include "zarp/agent/pending_permissions.h"
#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::propose {

// What an agent is told about a tool call, by the tool server and the in-app
// tool sessions alike: an accepted proposal, a name that is none of the ten
// tools, a proposal tool outside agent mode, a call the user did not approve.
inline constexpr const char* kProposalAccepted = "建议已提交，用户确认前不会写入。";
inline constexpr const char* kUnknownTool =
    "Zarp Calendar 只提供 read_schedule、search_notes、read_note、search_tasks、read_task、read_focus、propose_blocks、"
    "update_blocks、delete_blocks 和 propose_workspace。";
inline constexpr const char* kProposalsNeedAgentMode = "当前模式只允许读取日程；切换到 Agent 后才能提交建议。";
inline constexpr const char* kToolNotApproved = "工具请求未获批准，未执行任何操作。";

// The arguments of any proposal tool (the tool's name does not matter: all
// four share one validation), or one line of a run's proposals file, checked
// against the run's snapshot text. Reads nothing else and keeps no state; the
// proposal has no sequence yet. The agent runtime's watcher takes it as its
// `proposal_from_json`, bound to the run's snapshot.
Result<AgentProposal> proposal_tool_call(const Json& arguments, std::string_view snapshot);

// What asking the user about a reply's proposal needs of its run.
struct ReplyApproval {
  std::string run_id;
  PendingPermissions* pending = nullptr;
  approval::ApprovalSink emit;
  const std::atomic<bool>* stop = nullptr;
  approval::ApprovalTiming timing;
};

// The final reply of a run: the text to show (the object's "text" when the
// reply ends with a JSON object that has one, else the whole reply trimmed).
// In "agent" mode, when the run has recorded no proposal through the tools,
// a proposal object in the reply is checked, approved by the user in
// approval mode "request", and appended to `proposals` with its sequence.
// Fails with the checks' text or when the user did not approve.
Result<std::string> proposal_from_reply(std::string_view reply, std::string_view snapshot, std::string_view mode,
                                        std::string_view approval_mode, const ReplyApproval& approval,
                                        std::vector<AgentProposal>& proposals);

// proposal_from_reply for the run loop, which hands over the run's proposals
// so far and takes back the text to show and the whole list.
struct ReplyOutcome {
  std::string text;
  std::vector<AgentProposal> proposals;
};
Result<ReplyOutcome> proposal_extract_from_reply(std::string_view reply, std::string_view snapshot,
                                                 std::string_view mode, std::string_view approval_mode,
                                                 const ReplyApproval& approval, std::vector<AgentProposal> proposals);

}  // namespace zarp::agent::propose
