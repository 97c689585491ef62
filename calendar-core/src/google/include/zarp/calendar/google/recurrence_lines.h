// The recurrence lines of a Google series (the `recurrence` array of its
// master event: RRULE, RDATE and EXDATE lines): reading them into a repeat
// rule, the times they refer to, cutting them at one occurrence for a
// "this and following" split, and rewriting the new series' lines when its
// start moves. Anything that cannot be rewritten without changing which
// occurrences exist is refused with kGoogleRuleUnsupported.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/recurrence/rrule_lines.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kGoogleSeriesInfoMissing = "周期活动缺少系列信息，请刷新日历后重试";
inline constexpr std::string_view kGoogleRuleUnsupported = "无法安全处理此重复规则，请在 Google 日历中修改";
inline constexpr std::string_view kDstGapTime = "此时间处于夏令时切换区间，请选择其他时间";
}  // namespace errors

Failure google_series_info_missing();
Failure google_rule_unsupported();

// The rule of a fetched series for display, and whether it has EXDATE lines.
// Nothing (and no flag) when the series' lines or start cannot be read.
SeriesRepeat google_series_start(const Json& series, const RemoteCalendar& calendar);

// The series' lines in order (none for null); an element that is not a
// text, or a value that is not an array, is refused.
Result<std::vector<std::string>> google_recurrence_lines(const Json& value);

// A Google time text ("YYYY-MM-DD", or RFC 3339 for any other length) as an
// instant. A date names its local midnight in `zone`, which must exist once.
Result<tz::Instant> google_occurrence_instant(std::string_view text, tz::Zone zone);
// The same text as a local date-time in `zone` (a date gives its 00:00).
Result<tz::LocalSeconds> google_occurrence_local(std::string_view text, tz::Zone zone);

// The zone at /start/timeZone, "UTC" when it is not a text.
Result<tz::Zone> google_series_time_zone(const Json& series);

// `dateTime` when present, else `date`; the chosen member must be a text.
Result<std::string> google_when_value(const Json& when);

// The text member `key` of an object.
Result<std::string> json_require_text(const Json& value, std::string_view key);

// A start or end object {"date", "dateTime", "timeZone"} (keys ascending).
// A timed local time must name exactly one instant in `zone`.
Result<Json> google_when_object(tz::LocalSeconds local, bool all_day, tz::Zone zone);

// The rule body's members without COUNT and UNTIL.
std::vector<std::string> google_rule_parts(std::string_view body);

struct GoogleSplitLines {
  std::vector<std::string> trimmed;  // stay with the series, ending before the occurrence
  std::vector<std::string> future;   // the new series, from the occurrence on
  bool operator==(const GoogleSplitLines&) const = default;
};

// Cuts the series' lines at `occurrence` (its original start time text).
Result<GoogleSplitLines> google_split_lines(const Json& series, std::string_view occurrence);

// Rewrites the new series' lines when its first occurrence starts `delta`
// later (local times in `zone`) and `day_shift` local days later.
Result<std::vector<std::string>> google_shift_lines(const std::vector<std::string>& lines, std::chrono::seconds delta,
                                                    int day_shift, bool series_all_day, bool new_all_day,
                                                    tz::Zone zone);

// The `recurrence` array of a write: the input's RRULE line alone, or empty.
Result<Json> google_repeat_lines(const CalendarEventInput& input);

}  // namespace zarp::calendar
