// In-app tool sessions: the front end's own assistant offers its model the
// same tools as agent runs, without a tool server process. A session holds
// one chat turn's snapshot and mode; the front end opens it, passes every
// tool call with its handle, and closes it when the turn ends. The commands
// that run these on the blocking pool belong to the agent command layer.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/prompt/turn_checks.h"
#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::mcp {

namespace session_errors {
inline constexpr std::string_view kBadChatMode = "无效的聊天模式";
inline constexpr std::string_view kBadApprovalMode = "无效的审批模式";
inline constexpr std::string_view kNothingToSend = "没有要发送的内容";
inline constexpr std::string_view kSummaryTooLong = "对话摘要太长";
inline constexpr std::string_view kTooManySessions = "同时进行的对话太多，请先结束其他对话";
inline constexpr std::string_view kSessionEnded = "这次对话已经结束";
}  // namespace session_errors

inline constexpr std::size_t kMaxToolSessions = 16;
inline constexpr std::chrono::seconds kToolSessionIdle{7200};

// A turn's earlier messages and images, as agent runs take them.
using ConversationMessage = prompt::ConversationTurn;
using PromptImage = AgentImage;

// The request of `agent_tool_session_open`.
struct OpenRequest {
  std::string schedule_json;
  std::string mode;
  std::string approval_mode;
  std::string message;
  std::string memory_summary;
  std::vector<ConversationMessage> history;
  bool resumed = false;
  std::vector<PromptImage> images;
};

struct OpenResult {
  std::string handle;
  std::vector<std::string> tools;
  std::string prompt;
};

struct CallResult {
  Json result;                            // the tool result
  std::optional<AgentProposal> proposal;  // an accepted proposal
};

// The approval policy line the turn's prompt ends with ("agent" only).
std::string turn_policy_text(std::string_view mode, std::string_view approval_mode);

// 16 random bytes as 32 lower-case hex digits.
Result<std::string> new_session_handle();

// The process's session table. `now` is the monotonic clock; tests pass
// their own.
using SessionClock = std::function<std::chrono::steady_clock::time_point()>;

class ToolSessionTable {
 public:
  explicit ToolSessionTable(SessionClock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  Status insert(const std::string& handle, std::string mode, std::string snapshot);
  // Renews the session and runs the tool outside the table's lock.
  Result<CallResult> call(const std::string& handle, std::string_view name, const Json& arguments);
  void close(const std::string& handle);
  std::size_t size();

 private:
  struct Session {
    std::string mode;
    std::chrono::steady_clock::time_point last_used;
    std::shared_ptr<const std::string> snapshot;
  };
  void sweep(std::chrono::steady_clock::time_point now);

  SessionClock clock_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;
};

// The table of this process, made on first use.
ToolSessionTable& tool_sessions();

// Checks the request, builds the turn's prompt and tool list, and opens a
// session in `table`; the first failing check's text, and nothing opened.
Result<OpenResult> open_tool_session(const OpenRequest& request, ToolSessionTable& table = tool_sessions());

// The call of an open session, or kSessionEnded.
Result<CallResult> tool_session_call(const std::string& handle, std::string_view name, const Json& arguments,
                                     ToolSessionTable& table = tool_sessions());

}  // namespace zarp::agent::mcp
