// The remote side of one save: checks that the target calendar is still
// writable, decides between create and update, makes a retried create find
// the event an earlier attempt made (its creation mark), sends through the
// provider's request layer (audited when the caller set an audit context),
// reads the saved event back, caches it and answers it.
//
// Creation marks: Google uses the clientId as the event's own id; iCloud
// the UID clientId + "@zarp-calendar", which also names the resource;
// Outlook the ZarpCreateId property.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/outlook/outlook_env.h"
#include "zarp/calendar/writes/write_texts.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kMeetFailed = "日程已保存，但 Google Meet 创建失败；请检查账号权限后重试";
inline constexpr const char* kIcloudCalendarNotWritable = "这个 iCloud 日历已不可写，请刷新日历列表";
inline constexpr const char* kIcloudEventIncomplete = "iCloud 日程不完整";
inline constexpr const char* kIcloudWrittenIncomplete = "写入的 iCloud 日程不完整";
inline constexpr const char* kIcloudPickDeleteScope = "重复日程请选择删除这一次或整个系列。";
inline constexpr const char* kIcloudNoFollowingDelete =
    "Apple 重复日程暂不支持删除「此次及以后」，请选择仅此日程或全部。";
}  // namespace errors

inline constexpr int kConferenceWaitReads = 4;
inline constexpr std::chrono::milliseconds kConferenceWaitPause{500};

// The change is given and has that scope.
inline bool scope_is(const std::optional<RecurringChange>& change, RecurringScope scope) {
  return change && change->scope == scope;
}

// Success when `given` is absent or blank; otherwise `current` must equal the
// trimmed `given`.
Status require_same_etag(const std::optional<std::string>& given, const std::optional<std::string>& current);
// Exactly one present, or both present and different.
bool optional_texts_differ(const std::optional<std::string>& a, const std::optional<std::string>& b);

Result<RemoteEvent> write_event_to_provider(const CalendarEventInput& input, const std::optional<std::string>& account,
                                            const google::GoogleEnv& google_env,
                                            const outlook::OutlookEnv& outlook_env);

// The branches.
Result<RemoteEvent> google_write_event(const CalendarEventInput& input, const std::optional<std::string>& account,
                                       const google::GoogleEnv& env);
Result<RemoteEvent> icloud_write_event(const CalendarEventInput& input, const std::optional<std::string>& account);

// What the delete executor is handed after the policy checks.
struct DeleteTarget {
  std::string provider;
  std::string calendarId;
  std::string eventId;
  std::optional<RecurringChange> recurrence;
  std::optional<std::string> account;
};

// The delete roads: a single event or occurrence, or a Google series from an
// occurrence on or whole; an iCloud event already gone counts as deleted.
Status google_delete_event(const DeleteTarget& target, const google::GoogleEnv& env);
Status icloud_delete_event(const DeleteTarget& target);

// The calendar is among the account's writable iCloud calendars.
Status icloud_require_writable(const credentials::ICloudLogin& login, std::string_view calendar_url);

// The iCloud login, checked by the account scope of an audited write.
Result<credentials::ICloudLogin> icloud_login();

}  // namespace zarp::calendar
