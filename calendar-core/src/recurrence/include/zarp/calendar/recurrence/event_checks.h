// The provider-neutral check of an event save request, run before the write
// layer sees it. The first failing rule decides the text.
#pragma once

#include <string_view>

#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kRepeatNeedsSeries = "修改重复规则请选择整个系列或此次及以后";
inline constexpr std::string_view kPreserveNeedsOneOccurrence = "保留原时间仅适用于已有活动的这一次";
inline constexpr std::string_view kMissingSeriesInfo = "周期活动缺少系列信息，请刷新日历后重试";
inline constexpr std::string_view kTitleAndCalendar = "请填写标题并选择日历";
inline constexpr std::string_view kEndAfterStart = "日程的结束时间必须晚于开始时间";
inline constexpr std::string_view kInvalidClientId = "日程创建标识无效";
inline constexpr std::string_view kInvalidAttendees = "请填写有效的受邀人邮箱（最多 200 人）";
inline constexpr std::string_view kMeetNeedsGoogle = "创建 Google Meet 需要选择 Google 日历";
inline constexpr std::string_view kInvitesUnsupported = "请在日历服务中发送邀请";
}  // namespace errors

inline constexpr size_t kMaxAttendees = 200;

Status check_event_input(const CalendarEventInput& input);

}  // namespace zarp::calendar
