/*
 * Opens tool sessions and runs tool calls against them. Opening checks the request, builds the
 * prompt and tool list, and stores the mode and the full snapshot under a random handle. A later
 * call needs only that handle: the table looks the session up, renews it and passes the call to
 * the gateway. One mutex guards the table, and idle sessions are removed whenever a session is
 * inserted or called, not by a timer.
 */
#include "zarp/agent/mcp/tool_sessions.h"

#include <algorithm>

#include "zarp/agent/mcp/read_tools.h"
#include "zarp/agent/mcp/tool_catalogue.h"
#include "zarp/agent/mcp/tool_gateway.h"
#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::mcp {

namespace {

namespace se = session_errors;

// Counted in Unicode characters, not bytes, so a Chinese summary may take about three times as
// many bytes.
constexpr std::size_t kMaxSummaryCharacters = 6000;
constexpr std::size_t kHandleBytes = 16;

constexpr std::string_view kFullPolicy =
    "本轮权限策略（优先于历史消息中的权限）：提交建议已获授权，不要再请求批准；建议仍需用户在应用里确认后才写入。";
constexpr std::string_view kRequestPolicy =
    "本轮权限策略（优先于历史消息中的权限）：每次提交建议都要由用户批准；读取工具可直接使用。";
constexpr std::string_view kAutoPolicy =
    "本轮权限策略（优先于历史消息中的权限）：低风险的新建建议可自动提交；修改或删除已有内容的建议必须由用户批准。";

Failure failed(std::string_view text) { return fail(std::string(text)); }

}  // namespace

std::string turn_policy_text(std::string_view mode, std::string_view approval_mode) {
  if (mode != "agent") return {};
  // Anything other than "full" or "request" gets the auto policy, the middle course that lets
  // low-risk additions through but not changes or deletions.
  const std::string_view policy = approval_mode == "full"      ? kFullPolicy
                                  : approval_mode == "request" ? kRequestPolicy
                                                               : kAutoPolicy;
  return "\n" + std::string(policy) + "\n";
}

Result<std::string> new_session_handle() {
  auto bytes = random_bytes(kHandleBytes);
  if (!bytes) return std::move(bytes).failure();
  return to_hex(*bytes);
}

// The caller must hold mutex_. Idle time is cut to whole seconds and the limit is inclusive, so
// with a limit of 7200 a session idle for 7199.9 seconds stays and one at 7200 goes.
void ToolSessionTable::sweep(std::chrono::steady_clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - it->second.last_used);
    it = idle >= kToolSessionIdle ? sessions_.erase(it) : std::next(it);
  }
}

Status ToolSessionTable::insert(const std::string& handle, std::string mode, std::string snapshot) {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  // Sweeps before counting, so expired sessions do not take up places that a new one could use.
  sweep(now);
  if (sessions_.size() >= kMaxToolSessions) return failed(se::kTooManySessions);
  // The snapshot is shared and constant: a call in progress keeps it alive even if the session is
  // closed or swept meanwhile.
  sessions_[handle] = Session{std::move(mode), now, std::make_shared<const std::string>(std::move(snapshot))};
  return ok();
}

Result<CallResult> ToolSessionTable::call(const std::string& handle, std::string_view name, const Json& arguments) {
  std::shared_ptr<const std::string> snapshot;
  std::string mode;
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    sweep(now);
    auto it = sessions_.find(handle);
    if (it == sessions_.end()) return failed(se::kSessionEnded);
    // Renewed before the tool runs, so a call that the tool refuses still keeps the session open.
    it->second.last_used = now;
    snapshot = it->second.snapshot;
    mode = it->second.mode;
  }
  // The conditional yields a temporary, a copy of the arguments or an empty object, and the
  // reference keeps it alive until the function returns.
  const Json& args = arguments.is_object() ? arguments : Json::object();
  // Runs outside the lock on the copied mode and shared snapshot, so a slow tool does not hold up
  // other sessions.
  ToolOutcome outcome = call_tool(*snapshot, mode, name, args);
  if (auto* result = std::get_if<Json>(&outcome)) return CallResult{std::move(*result), std::nullopt};
  return CallResult{make_tool_result(propose::kProposalAccepted, false), std::get<AgentProposal>(std::move(outcome))};
}

void ToolSessionTable::close(const std::string& handle) {
  std::lock_guard lock(mutex_);
  sessions_.erase(handle);
}

// Does not sweep, so sessions past their idle limit count until the next insert or call.
std::size_t ToolSessionTable::size() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

ToolSessionTable& tool_sessions() {
  static ToolSessionTable table;
  return table;
}

// The checks run in a fixed order and the first failure decides the error. The session is inserted
// last, so a request that fails at any step leaves nothing in the table.
Result<OpenResult> open_tool_session(const OpenRequest& request, ToolSessionTable& table) {
  if (request.mode != "ask" && request.mode != "plan" && request.mode != "agent") return failed(se::kBadChatMode);
  if (request.approval_mode != "auto" && request.approval_mode != "full" && request.approval_mode != "request") {
    return failed(se::kBadApprovalMode);
  }
  if (trim_unicode_space(request.message).empty()) return failed(se::kNothingToSend);
  ZARP_TRY_STATUS(prompt::schedule_size_check(request.schedule_json));
  ZARP_TRY_STATUS(prompt::agent_history_validate(request.history));
  ZARP_TRY_STATUS(prompt::agent_images_validate(request.images));
  if (scalar_count(request.memory_summary) > kMaxSummaryCharacters) return failed(se::kSummaryTooLong);

  std::vector<prompt::ConversationTurn> history;
  if (!request.resumed) history = request.history;
  // Only the prompt gets the schedule without its content libraries; the table below stores the
  // full text, which the search and read tools need.
  const std::string schedule = strip_content_libraries(request.schedule_json);
  prompt::RunPromptInput input{request.message, schedule, request.mode,
                               request.resumed ? std::string_view() : std::string_view(request.memory_summary),
                               &history};
  OpenResult opened;
  opened.prompt = prompt::run_prompt_build(input) + turn_policy_text(request.mode, request.approval_mode);
  for (const Json& tool : list_agent_tools(request.mode, request.schedule_json)) {
    if (tool.contains("name") && tool["name"].is_string()) opened.tools.push_back(tool["name"].get<std::string>());
  }
  opened.handle = ZARP_TRY(new_session_handle());
  ZARP_TRY_STATUS(table.insert(opened.handle, request.mode, request.schedule_json));
  return opened;
}

Result<CallResult> tool_session_call(const std::string& handle, std::string_view name, const Json& arguments,
                                     ToolSessionTable& table) {
  return table.call(handle, name, arguments);
}

}  // namespace zarp::agent::mcp
