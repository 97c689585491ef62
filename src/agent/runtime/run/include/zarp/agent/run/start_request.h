// A chat turn as the front end hands it to an agent run, and the checks that
// refuse an oversized or malformed turn with a short text before anything of
// the run is created.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/agent/prompt/turn_checks.h"
#include "zarp/agent/stream/io.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::run {

namespace errors {
inline constexpr std::string_view kNothingToSend = "没有要发送的内容";
inline constexpr std::string_view kSummaryTooLong = "对话摘要太长";
inline constexpr std::string_view kInvalidChatMode = "无效的聊天模式";
inline constexpr std::string_view kInvalidApprovalMode = "无效的权限模式";
}  // namespace errors

struct StartRequest {
  std::string agent_id;
  std::string message;
  std::string schedule_json;
  std::optional<std::string> mode;  // chat mode; "agent" when absent
  std::vector<prompt::ConversationTurn> history;
  std::optional<std::string> memory_summary;
  std::optional<std::string> resume;  // the agent's session to continue
  std::optional<std::string> model;
  std::optional<Json> model_options;         // an object
  std::optional<std::string> approval_mode;  // "auto" when absent
  std::vector<AgentImage> images;
};

// The request's JSON form as the front end sends it (camelCase members).
Result<StartRequest> start_request_read(const Json& value);

inline constexpr std::size_t kMaxSummaryChars = 6000;

// Every check in order (the size, image and history checks are the
// prompt's turn checks); the first failure's text.
Status start_request_check(const StartRequest& request);

// The approval mode the run really uses: full access only for an agent-mode
// turn of the agents that can be given it.
std::string effective_approval_mode(std::string_view agent_id, std::string_view chat_mode,
                                    std::string_view approval_mode);

}  // namespace zarp::agent::run
