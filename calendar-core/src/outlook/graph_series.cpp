/*
 * Supports changes to recurring events: it checks that a change names the right series, finds one
 * occurrence in a list, reads times as local seconds and shifts dates and weekdays by whole days.
 * Event times and input times have a reader each, and both return wall-clock seconds in the same
 * form, so their difference can be taken directly. All-day values skip the zone and count from
 * midnight of their date.
 */
#include "zarp/calendar/outlook/graph_series.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/outlook/graph_recurrence.h"
#include "zarp/calendar/outlook/graph_time.h"

namespace zarp::calendar {
namespace {

// An occurrence gives its master's id and a master gives its own. Empty means the event is not
// part of a series.
std::optional<std::string> series_of(const Json& event) {
  if (const std::string* master = find_text_member(event, "seriesMasterId")) return *master;
  if (outlook_is_series_master(event))
    if (const std::string* id = find_text_member(event, "id")) return *id;
  return std::nullopt;
}

bool in_text_range(date::sys_days day) {
  date::year_month_day ymd{day};
  return ymd.ok() && ymd.year() >= date::year{0} && ymd.year() <= date::year{9999};
}

tz::LocalSeconds local_midnight(date::sys_days day) { return tz::LocalSeconds{day.time_since_epoch()}; }

}  // namespace

bool outlook_is_series_master(const Json& event) {
  const std::string* type = find_text_member(event, "type");
  return type != nullptr && *type == "seriesMaster";
}

// A single event must come without a change, and a series event must come with one that names its
// series. The "following" scope is refused, so a change reaches either one occurrence or the whole
// series.
Status outlook_series_target(const Json& event, const std::optional<RecurringChange>& change) {
  auto series = series_of(event);
  if (!series) {
    if (change) return fail(std::string(errors::kOutlookSeriesScope));
    return ok();
  }
  if (!change || change->seriesId != *series || change->scope == RecurringScope::following)
    return fail(std::string(errors::kOutlookSeriesScope));
  return ok();
}

// The start is compared as text, so it must be spelled exactly as outlook_event_time writes it;
// the same instant with another offset would not match. Cancelled occurrences and those with an
// unreadable start are passed over.
std::optional<Json> outlook_find_occurrence(const std::vector<Json>& events, std::string_view series_id,
                                            std::string_view start) {
  for (const Json& event : events) {
    if (!event.is_object()) continue;
    const std::string* master = find_text_member(event, "seriesMasterId");
    if (master == nullptr || *master != series_id) continue;
    auto cancelled = event.find("isCancelled");
    if (cancelled != event.end() && cancelled->is_boolean() && cancelled->get<bool>()) continue;
    auto read = outlook_event_time(event, "start", false);
    if (read.ok() && read.value() == start) return event;
  }
  return std::nullopt;
}

Result<tz::LocalSeconds> outlook_series_bound_local(tz::Zone zone, const Json& event, std::string_view key) {
  bool all_day = false;
  if (event.is_object()) {
    auto it = event.find("isAllDay");
    all_day = it != event.end() && it->is_boolean() && it->get<bool>();
  }
  auto text = ZARP_TRY(outlook_event_time(event, key, all_day));
  if (all_day) {
    auto day = tz::parse_date(text);
    if (!day) return fail(std::string(errors::kOutlookAllDayDay));
    return local_midnight(*day);
  }
  auto instant = tz::parse_rfc3339(text);
  if (!instant) return fail(std::string(errors::kOutlookSeriesTime));
  return tz::to_local(zone, instant->seconds);
}

// Follows the same steps as outlook_series_bound_local but reports a bad time as an input error,
// not as an error in the stored series.
Result<tz::LocalSeconds> outlook_input_time_local(bool all_day, tz::Zone zone, std::string_view text) {
  if (all_day) {
    auto day = tz::parse_date(text);
    if (!day) return fail(std::string(errors::kOutlookAllDayDay));
    return local_midnight(*day);
  }
  auto instant = tz::parse_rfc3339(text);
  if (!instant) return fail(std::string(errors::kOutlookInputTime));
  return tz::to_local(zone, instant->seconds);
}

Result<std::string> shift_date_text(int64_t days, std::string_view text) {
  auto day = tz::parse_date(text);
  if (!day) return fail(std::string(errors::kOutlookSeriesRangeDate));
  // Dates are years 0000-9999, about 3.65 million days; anything wider
  // cannot land inside and must not overflow the day count.
  constexpr int64_t kMaxShift = 4'000'000;
  // Checked before the addition, because date::days may hold a narrower integer than int64_t.
  if (days > kMaxShift || days < -kMaxShift) return fail(std::string(errors::kOutlookSeriesDateRange));
  // Calendar arithmetic carries over months and years: 2024-02-28 plus 2 days gives 2024-03-01.
  date::sys_days moved = *day + date::days{days};
  if (!in_text_range(moved)) return fail(std::string(errors::kOutlookSeriesDateRange));
  return tz::format_date(moved);
}

Result<std::string> shift_weekday_name(std::string_view name, int64_t days) {
  auto number = graph_weekday_number(name);
  if (!number) return fail(std::string(errors::kOutlookSeriesUnknownWeekday));
  // days % 7 lies between -6 and 6, so adding 7 keeps the sum from going negative. Index 1 moved
  // by -10 days gives (1 - 3 + 7) % 7 = 5.
  int64_t shifted = (static_cast<int64_t>(*number) + days % 7 + 7) % 7;
  return std::string(kGraphWeekdays[shifted]);
}

}  // namespace zarp::calendar
