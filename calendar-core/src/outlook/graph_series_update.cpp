/*
 * Builds the Graph update body for an edit that covers a whole series. The distance the edited
 * event moved is measured in the series' own zone and added to the master's start, and the input's
 * length then gives the end. The recurrence comes from a new rule anchored on the moved master
 * start, or from the master's own recurrence shifted by whole days. The first step that fails ends
 * the build, so the caller gets its error and no partial body.
 */
#include <cstdio>

#include "zarp/base/json_read.h"
#include "zarp/calendar/outlook/graph_body.h"
#include "zarp/calendar/outlook/graph_recurrence.h"
#include "zarp/calendar/outlook/graph_series.h"
#include "zarp/calendar/winzones/windows_zones.h"

namespace zarp::calendar {
namespace {

// A text member of a member that may be missing.
const std::string* text_member_at(const Json* object, std::string_view key) {
  return object == nullptr ? nullptr : find_text_member(*object, key);
}

// The range's zone wins, an empty one counting as missing; then the original start zone, then UTC.
std::string series_zone_name(const Json& master) {
  const Json* recurrence = find_member(master, "recurrence");
  const std::string* zone =
      text_member_at(recurrence ? find_member(*recurrence, "range") : nullptr, "recurrenceTimeZone");
  if (zone != nullptr && !zone->empty()) return *zone;
  if (const std::string* original = text_member_at(&master, "originalStartTimeZone")) return *original;
  return "UTC";
}

// Relabels the local day count as sys_days without any zone conversion. Rounding down rather than
// toward zero keeps times before 1970 on their own day.
date::sys_days date_of(tz::LocalSeconds local) {
  return date::sys_days{date::floor<date::days>(local).time_since_epoch()};
}

// Local date-times the texts can write: years 0000 to 9999.
bool in_range(tz::LocalSeconds local) {
  date::year_month_day ymd{date_of(local)};
  return ymd.year() >= date::year{0} && ymd.year() <= date::year{9999};
}

Result<tz::LocalSeconds> moved(tz::LocalSeconds base, std::chrono::seconds by) {
  // Bounds far outside the text range keep the sum itself from overflowing.
  constexpr auto kLimit = std::chrono::seconds{int64_t{400'000} * 366 * 86400};
  // 400'000 * 366 * 86400 is about 1.26e13 seconds, far below the 64-bit limit of about 9.2e18.
  if (by > kLimit || by < -kLimit || !in_range(base)) return fail(std::string(errors::kOutlookSeriesDateRange));
  tz::LocalSeconds out = base + by;
  if (!in_range(out)) return fail(std::string(errors::kOutlookSeriesDateRange));
  return out;
}

// The local time as RFC 3339 with the zone's offset; a time the clock skips
// or passes twice has no single instant.
Result<std::string> zoned_rfc3339(tz::Zone zone, tz::LocalSeconds local) {
  date::local_info info = zone->get_info(local);
  if (info.result != date::local_info::unique) return fail(std::string(errors::kOutlookSeriesTimeInvalid));
  auto offset = std::chrono::duration_cast<std::chrono::minutes>(info.first.offset).count();
  char sign = offset < 0 ? '-' : '+';
  // The sign is already kept apart. Without this, -210 minutes would divide into -3 and -30 and
  // print a sign in both fields; as 210 it prints "-03:30".
  if (offset < 0) offset = -offset;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, static_cast<int>(offset / 60), static_cast<int>(offset % 60));
  return graph_local_date_time(local, 0) + buf;
}

Json graph_time(tz::LocalSeconds local, const std::string& zone) {
  Json out = Json::object();
  out["dateTime"] = graph_local_date_time(local, 0);
  out["timeZone"] = zone;
  return out;
}

Status shift_recurrence_dates(Json& recurrence, int64_t days, date::sys_days new_start) {
  // A recurrence that is not an object, such as JSON null, leaves the type null and ends in
  // kOutlookSeriesRelativeMove.
  Json* pattern = recurrence.is_object() && recurrence.contains("pattern") ? &recurrence["pattern"] : nullptr;
  const std::string* type = text_member_at(pattern, "type");
  // Monthly and yearly patterns take their day from the new start instead of adding days: January
  // 31 moved by one day gives day 1, not 32.
  date::year_month_day ymd{new_start};
  // A daily pattern names no weekday or date, so only the range below has to move.
  if (type != nullptr && *type == "daily") {
  } else if (type != nullptr && *type == "weekly") {
    Json* weekdays = pattern->contains("daysOfWeek") ? &(*pattern)["daysOfWeek"] : nullptr;
    if (weekdays == nullptr || !weekdays->is_array()) return fail(std::string(errors::kOutlookSeriesMissingWeekly));
    for (Json& day : *weekdays) {
      if (!day.is_string()) return fail(std::string(errors::kOutlookSeriesUnknownWeekday));
      // Every listed day shifts by the same count: monday and wednesday moved by 1 become tuesday
      // and thursday.
      day = ZARP_TRY(shift_weekday_name(day.get_ref<const std::string&>(), days));
    }
  } else if (type != nullptr && (*type == "absoluteMonthly" || *type == "absoluteYearly")) {
    (*pattern)["dayOfMonth"] = static_cast<unsigned>(ymd.day());
    if (*type == "absoluteYearly") (*pattern)["month"] = static_cast<unsigned>(ymd.month());
  } else {
    // A rule such as "second Tuesday" has no fixed shift: in a month that begins on a Wednesday,
    // the day after it is the third Wednesday.
    return fail(std::string(errors::kOutlookSeriesRelativeMove));
  }

  Json* range = recurrence.contains("range") ? &recurrence["range"] : nullptr;
  const std::string* start = text_member_at(range, "startDate");
  if (start == nullptr) return fail(std::string(errors::kOutlookSeriesMissingStartDate));
  // Held back until the end date has been shifted too, so a missing or bad end date leaves the
  // range unchanged.
  std::string shifted_start = ZARP_TRY(shift_date_text(days, *start));
  const std::string* range_type = text_member_at(range, "type");
  if (range_type != nullptr && *range_type == "endDate") {
    const std::string* end = text_member_at(range, "endDate");
    if (end == nullptr) return fail(std::string(errors::kOutlookSeriesMissingEndDate));
    (*range)["endDate"] = ZARP_TRY(shift_date_text(days, *end));
  }
  (*range)["startDate"] = std::move(shifted_start);
  return ok();
}

}  // namespace

// Example: the master starts June 1 at 09:00 and its June 8 occurrence is changed to June 9, 14:00
// to 15:30. The difference is 1 day 5 hours, so the master becomes June 2, 14:00 to 15:30, and its
// recurrence shifts by 1 day.
Result<Json> outlook_series_update_body(const CalendarEventInput& input, const Json& master, const Json& edited) {
  Json body = ZARP_TRY(outlook_body_from_input(input, master));
  // Returns before the zone is looked up, so an edit that keeps the schedule also works for a
  // series whose zone cannot be resolved.
  if (input.preserveSchedule) return body;

  const std::string zone_name = series_zone_name(master);
  auto iana = windows_zone_to_iana(zone_name);
  if (!iana) return fail(std::string(errors::kOutlookCustomZone));
  tz::Zone zone = tz::find_zone(*iana);
  if (zone == nullptr) return fail(std::string(errors::kOutlookSeriesZoneUnknown));

  tz::LocalSeconds old_start = ZARP_TRY(outlook_series_bound_local(zone, edited, "start"));
  if (input.repeat) {
    tz::LocalSeconds master_start = ZARP_TRY(outlook_series_bound_local(zone, master, "start"));
    tz::LocalSeconds new_start = ZARP_TRY(outlook_input_time_local(input.allDay, zone, input.start));
    tz::LocalSeconds moved_start = ZARP_TRY(moved(master_start, new_start - old_start));
    // The input's start is that of the edited occurrence. Anchoring the rule there would begin the
    // series at that occurrence, so a copy carries the moved master start instead.
    CalendarEventInput anchored = input;
    anchored.start = input.allDay ? tz::format_date(date_of(moved_start)) : ZARP_TRY(zoned_rfc3339(zone, moved_start));
    body["recurrence"] = ZARP_TRY(outlook_recurrence_from_repeat(anchored));
  }

  tz::LocalSeconds old_end = ZARP_TRY(outlook_series_bound_local(zone, edited, "end"));
  tz::LocalSeconds new_start = ZARP_TRY(outlook_input_time_local(input.allDay, zone, input.start));
  tz::LocalSeconds new_end = ZARP_TRY(outlook_input_time_local(input.allDay, zone, input.end));

  const Json* master_all_day = find_member(master, "isAllDay");
  // The all-day flag must match as well, because an all-day event and a timed one from midnight to
  // midnight read as the same local times. A new recurrence set above stays in the body.
  if (new_start == old_start && new_end == old_end && master_all_day != nullptr && master_all_day->is_boolean() &&
      master_all_day->get<bool>() == input.allDay) {
    body.erase("start");
    body.erase("end");
    body.erase("isAllDay");
    return body;
  }

  tz::LocalSeconds master_start = ZARP_TRY(outlook_series_bound_local(zone, master, "start"));
  tz::LocalSeconds start = ZARP_TRY(moved(master_start, new_start - old_start));
  tz::LocalSeconds end = ZARP_TRY(moved(start, new_end - new_start));
  // Example: the master is at 09:00 but the edited occurrence was at 10:00. Its move to 00:00 is
  // -10 hours, which puts the master at 23:00 the day before, so the change is refused.
  if (input.allDay && start - date::floor<date::days>(start) > std::chrono::seconds{59})
    return fail(std::string(errors::kOutlookSeriesToAllDay));
  body["start"] = graph_time(start, zone_name);
  body["end"] = graph_time(end, zone_name);

  // Counts dates crossed, not elapsed time: 23:30 moved by one hour is already 1 day.
  int64_t days = (date_of(start) - date_of(master_start)).count();
  if (days == 0 || input.repeat) return body;

  const Json* recurrence = find_member(master, "recurrence");
  // Shifts a copy, so the caller's master keeps its own dates.
  Json shifted = recurrence ? *recurrence : Json(nullptr);
  ZARP_TRY_STATUS(shift_recurrence_dates(shifted, days, date_of(start)));
  body["recurrence"] = std::move(shifted);
  return body;
}

}  // namespace zarp::calendar
