// A chat turn as the front end hands it to an agent run, and the checks that
// refuse an oversized or malformed turn with a short text before anything of
// the run is created.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/agent/stream/io.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::run {

namespace errors {
inline constexpr std::string_view kNothingToSend = "没有要发送的内容";
inline constexpr std::string_view kScheduleTooLong = "日程太长，无法放进这次请求";
inline constexpr std::string_view kTooManyImages = "一次最多附带 4 张图片";
inline constexpr std::string_view kImageType = "只支持 PNG、JPEG、WebP 或 GIF 图片";
inline constexpr std::string_view kImageTooLarge = "单张图片不能超过 5 MB";
inline constexpr std::string_view kImageInvalid = "图片数据无效";
inline constexpr std::string_view kHistoryInvalid = "对话历史太长或格式不正确";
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

inline constexpr std::size_t kMaxScheduleBytes = 64'000'000;
inline constexpr std::size_t kMaxModelScheduleBytes = 200'000;
inline constexpr std::size_t kMaxImages = 4;
inline constexpr std::size_t kMaxImageBase64Chars = 6'990'508;
inline constexpr std::size_t kMaxImageBytes = 5'242'880;
inline constexpr std::size_t kMaxHistoryTurns = 1000;
inline constexpr std::size_t kMaxHistoryChars = 24'000;
inline constexpr std::size_t kMaxSummaryChars = 6000;

Status schedule_size_check(std::string_view schedule_json);
Status agent_images_validate(const std::vector<AgentImage>& images);
Status agent_history_validate(const std::vector<prompt::ConversationTurn>& history);

// Every check in order; the first failure's text.
Status start_request_check(const StartRequest& request);

// The approval mode the run really uses: full access only for an agent-mode
// turn of the agents that can be given it.
std::string effective_approval_mode(std::string_view agent_id, std::string_view chat_mode,
                                    std::string_view approval_mode);

}  // namespace zarp::agent::run
