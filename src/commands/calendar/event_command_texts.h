// The refusals of the event commands' own guards, checked before any job.
#pragma once

namespace zarp::commands::calendar_commands::errors {

// Dida365 feeds and generic CalDAV calendars are read here, never written.
inline constexpr const char* kReadOnlyCalendar = "订阅日历仅供读取，不能修改日程";
// An assistant's change must be undoable: no repeat rules, one occurrence at a time.
inline constexpr const char* kAiRepeatChange = "AI 操作目前不支持修改重复规则，请在日程编辑器中操作";
inline constexpr const char* kAiSeriesSave = "AI 操作目前只支持修改周期活动的这一次，以便安全撤回";
inline constexpr const char* kAiSeriesDelete = "AI 操作目前只支持删除周期活动的这一次，以便安全撤回";

}  // namespace zarp::commands::calendar_commands::errors
