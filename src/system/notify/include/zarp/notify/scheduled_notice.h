// A reminder the front end plans (`ScheduledNotice`), its JSON forms, its
// limits and the desktop notice it becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/notifications/notifier.h"
#include "zarp/tray/records.h"

namespace zarp::notify {

namespace texts {
inline constexpr const char* kTooLarge = "通知内容超过限制";
inline constexpr const char* kNotAllowed = "请先允许 macOS 通知";
inline constexpr const char* kTestFailed = "发送通知失败";
inline constexpr const char* kStatusFailed = "通知权限检查失败";
inline constexpr const char* kScheduleFailed = "安排通知失败";
inline constexpr const char* kDefaultMeetLabel = "加入 Google Meet";
inline constexpr const char* kTestTitle = "Zarp Calendar · 测试通知";
inline constexpr const char* kTestBody = "日程提醒已准备好。点击通知返回 Zarp Calendar。";
}  // namespace texts

// The button of a reminder whose event carries a meeting link.
inline constexpr const char* kJoinMeetAction = "join-meet";

inline constexpr std::size_t kMaxNotices = 64;
inline constexpr std::size_t kMaxKeyBytes = 2048;
inline constexpr std::size_t kMaxTitleBytes = 4096;
inline constexpr std::size_t kMaxBodyBytes = 8192;
inline constexpr std::size_t kMaxLabelScalars = 80;

struct ScheduledNotice {
  std::string key;  // opaque identity
  std::string title, body;
  std::int64_t at = 0;  // Unix milliseconds
  std::optional<tray::TrayEvent> event;
  bool operator==(const ScheduledNotice&) const = default;
};

// An object (unknown members ignored) or an array of exactly the five values
// `key`, `title`, `body`, `at`, `event`.
Result<ScheduledNotice> scheduled_notice_from_json(const Json& value);
Result<std::vector<ScheduledNotice>> scheduled_notices_from_json(const Json& value);

// kTooLarge when the list, a key, title or body, or the label is too long.
Status check_notice_limits(const std::vector<ScheduledNotice>& notices, const std::optional<std::string>& meet_label);

// "calendar-" and the SHA-256 of the key in lower-case hex: the same key
// always names the same desktop notice.
std::string notice_identifier(const std::string& key);

// The desktop notice: user info "link" (the event's meeting link or "") and
// "event" (the event's JSON text or ""), and a "join-meet" button titled
// `meet_label` when a meeting link was found.
notifications::Notice desktop_notice(const ScheduledNotice& notice, const std::string& meet_label);

// Holds a character that is not white space.
bool has_visible_text(const std::string& text);

}  // namespace zarp::notify
