/*
 * Checks an event's repeat rule against the event's own start and turns it into one RRULE line.
 * repeat_to_rrule runs normalize_repeat first, which takes the local start date from
 * repeat_start_date and, for timed events, the zone from input_time_zone. The RRULE text is built
 * from the checked rule alone, so its steps rely on the bounds set there. Nothing is kept between
 * calls.
 */
#include "zarp/calendar/recurrence/repeat_rule.h"

#include <algorithm>

namespace zarp::calendar {
namespace {

using namespace std::chrono;

Failure invalid() { return fail(std::string(errors::kInvalidRepeatRule)); }

bool known_frequency(std::string_view f) { return f == "day" || f == "week" || f == "month" || f == "year"; }

// Whatever is not day, week or month comes out as YEARLY, so call this only on a frequency that
// known_frequency has accepted.
std::string_view rrule_frequency(std::string_view f) {
  if (f == "day") return "DAILY";
  if (f == "week") return "WEEKLY";
  if (f == "month") return "MONTHLY";
  return "YEARLY";
}

}  // namespace

Result<tz::Zone> input_time_zone(const CalendarEventInput& input) {
  tz::Zone zone = tz::find_zone(input.timeZone ? std::string_view(*input.timeZone) : std::string_view("UTC"));
  if (!zone) return invalid();
  return zone;
}

Result<date::sys_days> repeat_start_date(const CalendarEventInput& input) {
  if (input.allDay) {
    std::optional<date::sys_days> day = tz::parse_date(input.start);
    if (!day) return invalid();
    return *day;
  }
  std::optional<tz::Instant> start = tz::parse_rfc3339(input.start);
  if (!start) return invalid();
  tz::Zone zone = ZARP_TRY(input_time_zone(input));
  // The day is taken after the shift to local time, as the weekday depends on it:
  // 2025-03-01T23:30:00Z in Europe/Berlin is 00:30 on 2 March, a Sunday and not a Saturday.
  date::local_days local_day = date::floor<date::days>(tz::to_local(zone, start->seconds));
  return date::sys_days{local_day.time_since_epoch()};
}

Result<std::optional<CustomRepeat>> normalize_repeat(const CalendarEventInput& input) {
  if (!input.repeat) return std::optional<CustomRepeat>{};
  // The start is read before "none" is looked at: an unreadable start fails even then.
  date::sys_days start = ZARP_TRY(repeat_start_date(input));
  const uint32_t start_weekday = tz::weekday_number(start);

  CustomRepeat rule;
  if (const auto* text = std::get_if<std::string>(&*input.repeat)) {
    if (*text == "none") return std::optional<CustomRepeat>{};
    // The text is copied in unchecked; an unknown word is refused by the frequency check below.
    rule = CustomRepeat{*text, 1, {start_weekday}, RepeatEnd::never()};
  } else {
    rule = std::get<CustomRepeat>(*input.repeat);
  }

  if (!known_frequency(rule.frequency)) return invalid();
  if (rule.interval < 1 || rule.interval > 999) return invalid();
  if (rule.frequency == "week") {
    if (rule.weekdays.empty()) return invalid();
    if (std::any_of(rule.weekdays.begin(), rule.weekdays.end(), [](uint32_t d) { return d > 6; })) return invalid();
    if (std::find(rule.weekdays.begin(), rule.weekdays.end(), start_weekday) == rule.weekdays.end()) return invalid();
  }
  switch (rule.end.kind) {
    case RepeatEnd::Kind::never: break;
    case RepeatEnd::Kind::count:
      if (rule.end.count < 1 || rule.end.count > 999) return invalid();
      break;
    case RepeatEnd::Kind::date: {
      std::optional<date::sys_days> last = tz::parse_date(rule.end.date);
      // An end on the start date itself passes. Both sides are local dates, so the time of day
      // plays no part.
      if (!last || *last < start) return invalid();
      break;
    }
  }
  // The zone must be known even for an all-day event.
  ZARP_TRY(input_time_zone(input));
  return std::optional<CustomRepeat>(std::move(rule));
}

Result<std::optional<std::string>> repeat_to_rrule(const CalendarEventInput& input) {
  std::optional<CustomRepeat> rule = ZARP_TRY(normalize_repeat(input));
  if (!rule) return std::optional<std::string>{};

  std::string text = "RRULE:FREQ=";
  text += rrule_frequency(rule->frequency);
  text += ";INTERVAL=" + std::to_string(rule->interval) + ";WKST=MO";
  if (rule->frequency == "week") {
    // Sorted and deduplicated on a copy: {5, 1, 1} gives BYDAY=MO,FR. Indexing kDayCodes relies on
    // normalize_repeat having refused numbers above 6, which it does only for weekly rules.
    std::vector<uint32_t> days = rule->weekdays;
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    text += ";BYDAY=";
    for (size_t i = 0; i < days.size(); ++i) {
      if (i) text += ',';
      text += kDayCodes[days[i]];
    }
  }
  switch (rule->end.kind) {
    case RepeatEnd::Kind::never: break;
    case RepeatEnd::Kind::count: text += ";COUNT=" + std::to_string(rule->end.count); break;
    case RepeatEnd::Kind::date: {
      date::sys_days last = *tz::parse_date(rule->end.date);  // checked by normalize_repeat
      if (input.allDay) {
        text += ";UNTIL=" + tz::format_compact_date(last);
        break;
      }
      tz::Zone zone = ZARP_TRY(input_time_zone(input));
      // UNTIL is inclusive, so the last second of the local end date keeps that day's occurrence,
      // whatever its time. An end of 2025-03-31 in Europe/Berlin (UTC+2 by then) gives
      // UNTIL=20250331T215959Z.
      tz::LocalSeconds end_of_day = tz::LocalSeconds{last.time_since_epoch()} + hours{23} + minutes{59} + seconds{59};
      std::optional<tz::UtcSeconds> until = tz::local_to_utc(zone, end_of_day);
      if (!until) return invalid();
      text += ";UNTIL=" + tz::format_compact_utc(*until);
      break;
    }
  }
  return std::optional<std::string>(std::move(text));
}

}  // namespace zarp::calendar
