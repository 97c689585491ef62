// Asking the user to decide one request of an agent run: an agent program's
// permission request or question, a proposal tool call of the run's tool
// server, or a proposal found in a run's final reply. The request waits in
// the pending-permissions table until `agent_respond_permission` answers it,
// the wait runs out, or the run is stopped or dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "zarp/agent/pending_permissions.h"
#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"

namespace zarp::agent::approval {

// Where the run's live events go ("approvalRequest", "approvalExpired").
using ApprovalSink = std::function<void(AgentEvent)>;

struct ApprovalTiming {
  // How long the user has to answer: the front end shows its countdown from
  // two minutes.
  std::chrono::milliseconds limit{120'000};
  // How often the waiter looks at the run's stop flag between answers.
  std::chrono::milliseconds slice{200};
};

// The request is an object in the shape of the Agent Client Protocol's
// permission request parameters: "options" (each offering its "optionId"),
// an optional "toolCall" ("title", "name", "rawInput") and an optional
// "multiple". Blocks the calling thread and always gives an outcome object:
//   {"outcome":{"outcome":"cancelled"}} when the run was stopped, nothing
//     was offered, the time ran out or the run's requests were dropped;
//   {"outcome":{"outcome":"selected","optionId":id}} for one pick;
//   {"outcome":{"outcome":"selected","optionId":first,"optionIds":[...]}}
//     for several, in the order the user picked them.
Json await_approval(PendingPermissions& pending, const ApprovalSink& emit, const std::string& run_id,
                    const std::atomic<bool>& stop, const Json& request, const ApprovalTiming& timing = {});

// The picked option of an outcome ("/outcome/optionId"), or the empty text.
std::string approval_option(const Json& outcome);

}  // namespace zarp::agent::approval
