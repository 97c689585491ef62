// Changes to events of a Graph series: which changes name their series
// correctly, finding an occurrence again, and the date and weekday shifts
// used when a whole series is moved.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kOutlookSeriesScope = "请先选择周期活动的修改范围；请刷新日历后重试";
inline constexpr std::string_view kOutlookCustomZone = "这个 Outlook 周期活动使用了不支持的自定义时区";
inline constexpr std::string_view kOutlookSeriesZoneUnknown = "无法识别周期活动时区";
inline constexpr std::string_view kOutlookAllDayDay = "无效的全天日期";
inline constexpr std::string_view kOutlookSeriesTime = "无效的周期活动时间";
inline constexpr std::string_view kOutlookInputTime = "无效的日程时间";
inline constexpr std::string_view kOutlookSeriesTimeInvalid = "周期活动时间无效";
inline constexpr std::string_view kOutlookSeriesDateRange = "周期活动日期超出范围";
inline constexpr std::string_view kOutlookSeriesToAllDay = "无法将这个周期活动转换为全天活动，请在 Outlook 中操作";
inline constexpr std::string_view kOutlookSeriesRelativeMove =
    "这个周期活动的相对日期规则不能整体移动，请在 Outlook 中操作";
inline constexpr std::string_view kOutlookSeriesMissingWeekly = "周期活动缺少每周规则";
inline constexpr std::string_view kOutlookSeriesUnknownWeekday = "无法识别周期活动星期";
inline constexpr std::string_view kOutlookSeriesMissingStartDate = "周期活动缺少开始日期";
inline constexpr std::string_view kOutlookSeriesMissingEndDate = "周期活动缺少结束日期";
inline constexpr std::string_view kOutlookSeriesRangeDate = "周期活动缺少范围日期";
}  // namespace errors

// `type` is exactly "seriesMaster".
bool outlook_is_series_master(const Json& event);

// A change to any event of a series must carry scope "this" or "all" with that
// very series' identifier ("following" is never accepted for Outlook); an
// event outside a series takes no change at all.
Status outlook_series_target(const Json& event, const std::optional<RecurringChange>& change);

// The first event of the series `series_id` that is not cancelled and whose
// timed start reads as exactly `start`; events whose start fails to read are
// passed over.
std::optional<Json> outlook_find_occurrence(const std::vector<Json>& events, std::string_view series_id,
                                            std::string_view start);

// The event's start or end as a local date-time in `zone` (an all-day event's
// date at 00:00).
Result<tz::LocalSeconds> outlook_series_bound_local(tz::Zone zone, const Json& event, std::string_view key);

// An input's start or end text as a local date-time in `zone`.
Result<tz::LocalSeconds> outlook_input_time_local(bool all_day, tz::Zone zone, std::string_view text);

// A "%Y-%m-%d" text moved by `days`; a result outside the years 0000-9999
// is refused with kOutlookSeriesDateRange.
Result<std::string> shift_date_text(int64_t days, std::string_view text);

// The weekday name `days` after `name` (negative shifts wrap backwards).
Result<std::string> shift_weekday_name(std::string_view name, int64_t days);

}  // namespace zarp::calendar

namespace zarp::calendar {

// The update body that applies a change of `edited` (an occurrence or the
// master itself) to the whole series: the master moves by the same amount as
// the edited event, and the weekdays, day of month and range dates of its
// recurrence follow when the move crosses a date.
Result<Json> outlook_series_update_body(const CalendarEventInput& input, const Json& master, const Json& edited);

}  // namespace zarp::calendar
