// Reading the start and end of a Microsoft Graph event. Timed times come back
// as RFC 3339 with their own offset; all-day times as "YYYY-MM-DD".
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kOutlookMissingTime = "Outlook 日程缺少时间";
inline constexpr std::string_view kOutlookNotUtc = "Outlook 未返回 UTC 日程时间，请刷新后重试";
inline constexpr std::string_view kOutlookInvalidTime = "无效的 Outlook 日程时间";
inline constexpr std::string_view kOutlookAllDayDate = "无效的全天日程日期";
inline constexpr std::string_view kOutlookAllDayOriginalZone = "全天活动的原始时区无法识别";
inline constexpr std::string_view kOutlookAllDayZoneUnknown = "全天活动时区无法识别";
}  // namespace errors

// `key` is "start" or "end". A timed time without offset is taken as UTC only
// when Graph names its zone "UTC". An all-day time that Graph reports as a
// UTC instant other than midnight is turned back into the date it has in the
// event's original start zone (used for the end too).
Result<std::string> outlook_event_time(const Json& event, std::string_view key, bool all_day);

}  // namespace zarp::calendar
