// How an agent run decides the agent's permission requests and questions:
// by the run's chat mode ("ask" only reads, "agent" may propose changes) and
// approval mode ("request": the user approves every tool call that is not
// one of this system's own; "auto": low-risk calls run by themselves after a
// model rated them; "full": everything is allowed), asking the user through
// the front end where a person has to decide.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/approval/await_approval.h"
#include "zarp/agent/pending_permissions.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

namespace errors {
inline constexpr std::string_view kOnlyCalendarTools = "日历助手只能使用受控的日历提案工具";
inline constexpr std::string_view kReadOnlyMode = "当前模式只允许读取日程";
}  // namespace errors

// Asks a model for a one-shot completion of the prompt (the run's agent, its
// model options and stop flag bound in): the runtime's one-shot run,
// limited to 90 seconds. Any failure counts as a risky call.
using RiskAssessor = std::function<Result<std::string>(const std::string& prompt)>;

// Everything the decision needs from the run, for one turn.
struct ApprovalContext {
  PendingPermissions* pending = nullptr;
  approval::ApprovalSink emit;
  std::string run_id;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::string chat_mode;      // "ask" or "agent"
  std::string approval_mode;  // "request", "auto" or "full"
  RiskAssessor assess_risk;
  approval::ApprovalTiming timing{};
};

// Whether a tool name is one of the in-app tool server's read tools (or any
// of its tools), in one of the three forms agents name them:
// "mcp__zarpcalendar__T", "zarpcalendar_T" and "zarpcalendar-T: T".
bool mcp_tool_is_read_tool(std::string_view name);
bool mcp_tool_is_app_tool(std::string_view name);

// The request's tool name: toolCall.name, else toolCall.title, else "".
std::string permission_tool_name(const Json& request);

bool is_interaction_request(const Json& request);
bool is_risky_kind(const Json& request);

// The option picked without asking anybody, as a selected answer.
std::optional<Json> permission_auto_select(const Json& request, std::string_view chat_mode,
                                           std::string_view approval_mode);

// The request without its allow_always and reject_always options, so that
// no answer grants or refuses for good.
Json always_options_strip(const Json& request);

Json selection_or_cancelled(const std::optional<Json>& answer);

// The six lines the risk check puts before the call's compact JSON.
std::string risk_prompt(const Json& request);
// {"risk":"low","changesExternalSystem":false,"destructive":false}, plain or
// in a code fence.
bool risk_answer_is_low(std::string_view text);
bool risk_check_passes(const ApprovalContext& context, const Json& request);

// The run's decision (the `decide_permission` of its hooks).
Json permission_decide(const ApprovalContext& context, const Json& request);

}  // namespace zarp::agent::acp
