// What a chat turn carries besides its message, and the checks that refuse
// an oversized or malformed turn before any of its work starts: agent runs
// and the in-app tool sessions check their turns the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent {

// An image attached to a turn.
struct AgentImage {
  std::string media_type;
  std::string data;  // base64
};

}  // namespace zarp::agent

namespace zarp::agent::prompt {

namespace errors {
inline constexpr std::string_view kScheduleTooLong = "日程太长，无法放进这次请求";
inline constexpr std::string_view kTooManyImages = "一次最多附带 4 张图片";
inline constexpr std::string_view kImageType = "只支持 PNG、JPEG、WebP 或 GIF 图片";
inline constexpr std::string_view kImageTooLarge = "单张图片不能超过 5 MB";
inline constexpr std::string_view kImageInvalid = "图片数据无效";
inline constexpr std::string_view kHistoryInvalid = "对话历史太长或格式不正确";
}  // namespace errors

inline constexpr std::size_t kMaxScheduleBytes = 64'000'000;
inline constexpr std::size_t kMaxModelScheduleBytes = 200'000;
inline constexpr std::size_t kMaxImages = 4;
inline constexpr std::size_t kMaxImageBase64Chars = 6'990'508;
inline constexpr std::size_t kMaxImageBytes = 5'242'880;
inline constexpr std::size_t kMaxHistoryTurns = 1000;
inline constexpr std::size_t kMaxHistoryChars = 24'000;

// The front end's JSON forms: [{"role","text"}] and [{"mimeType","data"}].
Result<std::vector<ConversationTurn>> conversation_turns_read(const Json& value);
Result<std::vector<AgentImage>> agent_images_read(const Json& value);

// At most kMaxScheduleBytes as sent, at most kMaxModelScheduleBytes in the
// form the model is shown (schedule_for_model).
Status schedule_size_check(std::string_view schedule_json);
Status agent_images_validate(const std::vector<AgentImage>& images);
Status agent_history_validate(const std::vector<ConversationTurn>& history);

}  // namespace zarp::agent::prompt
