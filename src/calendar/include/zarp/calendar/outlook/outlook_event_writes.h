// Outlook events for the writes: finding an event by the marks this system
// puts on the events it creates (ZarpCreateId) or re-creates in an undo
// (ZarpRestoreId), reading a series through its first occurrence, the
// audited Graph write that decides between create and update just before it
// sends, and the Outlook branches of the save, the delete, the single-event
// read and the undo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/outlook/outlook_env.h"
#include "zarp/calendar/outlook/outlook_tokens.h"

namespace zarp::calendar {

struct DeleteTarget;

namespace errors {
inline constexpr const char* kOutlookEventGone = "Outlook 日程已删除";
inline constexpr const char* kOutlookNoWrittenId = "Outlook 未返回日程标识";
inline constexpr const char* kEventWithoutId = "日程缺少标识";
inline constexpr const char* kOutlookCalendarNotWritable = "这个 Outlook 日历不可写入";
inline constexpr const char* kOutlookNoFollowingSave = "Outlook 暂不支持从这次起拆分周期活动，请在 Outlook 中操作";
inline constexpr const char* kOutlookNoFollowingDelete = "Outlook 暂不支持从这次起删除周期活动，请在 Outlook 中操作";
inline constexpr const char* kOutlookNoCreateId = "Outlook 日程缺少创建标识";
inline constexpr const char* kOutlookEventDeleted = "Outlook 日程已删除，请刷新后重试";
inline constexpr const char* kOutlookOccurrenceDeleted = "周期活动实例已删除，请刷新后重试";
inline constexpr const char* kOutlookNoOccurrence = "周期活动缺少实例";
}  // namespace errors

// 32 ASCII hex digits: a creation mark, looked up by ZarpCreateId.
bool is_creation_mark(std::string_view key);

// The event of `key`: a creation mark by its mark; any other key by its
// Graph id, then by an event whose ZarpRestoreId names it. Null for none.
Result<Json> find_outlook_event_by_mark(const std::string& access_token, std::string_view calendar_id,
                                        std::string_view key);

// A series master becomes its first occurrence (the instance that starts
// when the master starts); any other event stays as it is.
Result<Json> outlook_read_event(const std::string& access_token, std::string_view calendar_id, const Json& event);

// One Outlook save request: the item it addresses (target id) and the body.
struct OutlookWrite {
  outlook::OutlookToken token;
  std::string account;
  std::string calendar_id;
  std::string target_id;
  std::string resource;
  const CalendarEventInput& input;
  Json body;
  Json existing;  // the item found for the target before, or null
};

// PATCH of the item the target names now, or POST when there is none (a
// create: its body carries the creation mark); the written item as read back.
Result<Json> send_outlook_event_write(const OutlookWrite& write, const std::optional<std::string>& expected_etag);
// The same with the calendar purged around it, audited inside an audited write.
Result<Json> send_audited_outlook_write(const OutlookWrite& write);

Result<RemoteEvent> outlook_write_event(const CalendarEventInput& input, const std::optional<std::string>& account,
                                        const outlook::OutlookEnv& env);
Status outlook_delete_event(const DeleteTarget& target, const outlook::OutlookEnv& env);
Result<std::optional<RemoteEvent>> outlook_get_event(std::string_view calendar_id, std::string_view event_id,
                                                     const std::optional<std::string>& expected_account,
                                                     const outlook::OutlookEnv& env);

// The undo's read of an audited Outlook change's event, and its revert.
Result<Json> outlook_read_remote_state(const RemoteChange& change, const outlook::OutlookEnv& env);
Status outlook_revert(const RemoteChange& change, const Json& current, const Json& target,
                      const outlook::OutlookEnv& env);

}  // namespace zarp::calendar
