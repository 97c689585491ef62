// "This and following" changes of a Google series: the checks that a change
// fits its target, the split plan (trim the master, create the future
// series) and the tests that tell whether the master is still as planned.
// The write layer stores the plan and sends the requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kGoogleSeriesChangedElsewhere = "周期活动已被其他客户端修改，请刷新后重新编辑";
inline constexpr std::string_view kPickOccurrence = "请从周期活动的具体一次日程选择修改范围";
inline constexpr std::string_view kOccurrenceNoOriginalStart = "周期活动缺少原始时间，请刷新后重试";
inline constexpr std::string_view kChooseChangeScope = "请先选择周期活动的修改范围；请刷新日历后重试";
inline constexpr std::string_view kNotInSeries = "这条日程不属于所选周期活动，请刷新后重试";
}  // namespace errors

Status google_check_change_scope(const Json& target, const std::optional<RecurringChange>& change);
Status google_instance_in_series(const Json& instance, const RecurringChange& change);
// The occurrence is at or before the series' first start.
Result<bool> google_starts_series(const Json& series, std::string_view occurrence);

// Nothing when the occurrence starts the series (no split needed).
Result<std::optional<SplitPlan>> google_split_plan(const Json& series, const Json& instance,
                                                   const CalendarEventInput& input, const RecurringChange& change,
                                                   std::string_view identifier);
// For deleting an occurrence and all later ones: (series etag, master update body).
Result<std::optional<std::pair<std::string, Json>>> google_trim_plan(const Json& series, const Json& instance,
                                                                     const RecurringChange& change);
Result<Json> google_series_edit_body(const Json& series, const Json& instance, const CalendarEventInput& input,
                                     bool from_new_start);
Json google_future_series_body(const Json& series, const Json& edit, const std::vector<std::string>& lines,
                               std::string_view identifier);
void google_split_renew_id(SplitPlan& plan, uint64_t attempt);
bool google_split_marker(const Json& event, std::string_view identifier, bool live_only);
// true: already trimmed; false: untouched; failure: changed by someone else.
Result<bool> google_check_series_unchanged(const SplitPlan& plan, const Json& series);
// 0 trimmed, 1 original, 2 anything else or absent.
int google_series_trim_state(const SplitPlan& plan, const std::optional<Json>& series);
bool google_recurrence_equal(const std::optional<Json>& a, const Json& b);
// Same kind and content; object members in any order.
bool json_same(const Json& a, const Json& b);

}  // namespace zarp::calendar
