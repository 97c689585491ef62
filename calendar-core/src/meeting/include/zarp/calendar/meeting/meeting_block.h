// Locating the meeting block (join link, its text and separator lines) that
// Outlook writes into the HTML body of an online meeting.
#pragma once
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kMeetingBodyUnsafe = "无法安全识别在线会议正文，请刷新后重试或在 Outlook 中编辑";
}  // namespace errors

// Limits beyond which the locator refuses instead of working on.
inline constexpr size_t kMeetingHtmlMaxBytes = 2'000'000;
inline constexpr size_t kMeetingMaxElements = 20'000;
inline constexpr size_t kMeetingMaxOpenElements = 128;

// Byte offsets into the HTML text.
struct MeetingAncestor {
  size_t outerStart = 0;
  size_t innerStart = 0;
  size_t innerEnd = 0;
  size_t outerEnd = 0;
  bool operator==(const MeetingAncestor&) const = default;
};

struct MeetingBlock {
  size_t bodyStart = 0;  // inner range of <body>, or the whole text
  size_t bodyEnd = 0;
  size_t blockStart = 0;
  size_t blockEnd = 0;
  std::vector<MeetingAncestor> ancestors;            // between block and body, outermost first
  std::vector<std::pair<size_t, size_t>> keptSpans;  // comments and style elements, by start
  bool operator==(const MeetingBlock&) const = default;
};

// The meeting block of `html`, the body of the Graph event `event` (whose
// join link, when it has one, picks the block's link), or kMeetingBodyUnsafe.
Result<MeetingBlock> locate_meeting_block(std::string_view html, const Json& event);

}  // namespace zarp::calendar
