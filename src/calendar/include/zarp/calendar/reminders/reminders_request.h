// One reminders operation against the system's store: "status", "connect"
// (access and the reminder lists), "read", "save" and "delete". The front
// end keeps its tasks in step with the lists it selected (`listIds`); every
// read, save and delete names that selection again and fails when a
// selected list is gone. Shared by the main program's bridge and calrelay.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar::reminders {

namespace errors {
inline constexpr std::string_view kUnsupportedWrite = "Apple 公开接口不支持原生子任务、标签或智能清单写入";
inline constexpr std::string_view kNoAccess = "连不上 Apple 提醒事项（Evolution 数据服务器）。";
inline constexpr std::string_view kAllowInSettings =
    "连不上 Apple 提醒事项：请确认 Evolution 数据服务器已安装，并在这个桌面会话里运行。";
inline constexpr std::string_view kTimedOut = "提醒事项请求超时";
inline constexpr std::string_view kReadFailed = "读取提醒事项失败，未执行同步。";
inline constexpr std::string_view kChooseList = "请选择提醒事项列表。";
inline constexpr std::string_view kSelectionGone = "所选提醒事项列表已不可用，请重新选择同步列表。";
inline constexpr std::string_view kMovedOrDeleted = "提醒事项已移动或删除，请重新同步。";
inline constexpr std::string_view kMissingList = "缺少提醒事项列表";
inline constexpr std::string_view kListMissing = "同步列表不存在";
inline constexpr std::string_view kListReadOnly = "提醒事项列表只读";
inline constexpr std::string_view kEmptyTitle = "任务标题不能为空";
inline constexpr std::string_view kBadPriority = "优先级必须在 0–9 之间";
inline constexpr std::string_view kRepeatNeedsDue = "重复提醒事项需要截止日期";
inline constexpr std::string_view kCountNotRestored = "无法恢复重复次数，请重新同步后重试";
// Joins the failure of a repair that could not set the rules again to the
// failure of putting the earlier rules back: the reminder is then left
// without its repeat rules, and the user must hear that too.
inline constexpr std::string_view kRulesNotRestored = "；原有重复规则也未能恢复：";
inline constexpr std::string_view kUnknownOperation = "未知的提醒事项操作";
}  // namespace errors

// Runs `operation` with its payload (normally an object; any other value
// counts as an object without members). Answers the operation's JSON value
// or a failure text.
Result<Json> run_reminders_request(const calendar_store::CalendarStore& store, std::string_view operation,
                                   const Json& payload);

}  // namespace zarp::calendar::reminders
