/*
 * Converts repeat rules between Graph's pattern-and-range form and the program's RepeatRule.
 * Reading is strict: outlook_repeat_from_graph returns nothing for a pattern the rule model can't
 * hold exactly, so that a rule is not shown or saved with different dates. Writing goes through
 * normalize_repeat and takes the day and month from the series start, since the rule itself does
 * not carry them. What the writer produces for weekly rules uses Monday weeks, which the reader
 * accepts at any interval.
 */
#include "zarp/calendar/outlook/graph_recurrence.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "zarp/base/json_read.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/recurrence/rrule_lines.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {
namespace {

// A non-negative JSON integer below 2^32.
std::optional<uint32_t> u32_at(const Json& object, std::string_view key) {
  const Json* m = find_member(object, key);
  if (m == nullptr) return std::nullopt;
  if (m->is_number_unsigned()) {
    uint64_t v = m->get<uint64_t>();
    if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(v);
  }
  if (m->is_number_integer()) {
    int64_t v = m->get<int64_t>();
    if (v < 0 || v > int64_t{std::numeric_limits<uint32_t>::max()}) return std::nullopt;
    return static_cast<uint32_t>(v);
  }
  return std::nullopt;
}

// Graph's relative types, such as "the second Tuesday", have no match in the rule model and give
// no value.
std::optional<std::string_view> frequency_of(std::string_view type) {
  if (type == "daily") return "day";
  if (type == "weekly") return "week";
  if (type == "absoluteMonthly") return "month";
  if (type == "absoluteYearly") return "year";
  return std::nullopt;
}

// An empty result means the range could not be read, which is different from a rule that never
// ends. The caller then drops the whole rule.
std::optional<RepeatEnd> end_of(const Json& range, date::sys_days start) {
  const std::string* type = find_text_member(range, "type");
  if (type == nullptr) return std::nullopt;
  if (*type == "noEnd") return RepeatEnd::never();
  if (*type == "numbered") {
    auto count = u32_at(range, "numberOfOccurrences");
    if (!count) return std::nullopt;
    return RepeatEnd::after(*count);
  }
  if (*type == "endDate") {
    const std::string* text = find_text_member(range, "endDate");
    auto end = text ? tz::parse_date(*text) : std::nullopt;
    if (!end) return std::nullopt;
    (void)start;  // the bound against the start is assemble_repeat_rule's
    return RepeatEnd::on_date(tz::format_date(*end));
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> graph_weekday_number(std::string_view name) {
  for (unsigned i = 0; i < 7; ++i)
    if (kGraphWeekdays[i] == name) return i;
  return std::nullopt;
}

std::optional<RepeatRule> outlook_repeat_from_graph(const Json& recurrence) {
  // Stands in for a missing pattern or range, so the reads below find no members and the function
  // returns empty.
  static const Json kNull;
  const Json* pattern_ptr = find_member(recurrence, "pattern");
  const Json* range_ptr = find_member(recurrence, "range");
  const Json& pattern = pattern_ptr ? *pattern_ptr : kNull;
  const Json& range = range_ptr ? *range_ptr : kNull;

  const std::string* start_text = find_text_member(range, "startDate");
  auto start = start_text ? tz::parse_date(*start_text) : std::nullopt;
  if (!start) return std::nullopt;
  auto interval = u32_at(pattern, "interval");
  if (!interval) return std::nullopt;
  const std::string* type = find_text_member(pattern, "type");
  auto frequency = type ? frequency_of(*type) : std::nullopt;
  if (!frequency) return std::nullopt;

  const Json* days = find_member(pattern, "daysOfWeek");
  std::vector<uint32_t> weekdays;
  if (*frequency == "week") {
    if (days != nullptr && days->is_array()) {
      for (const Json& d : *days) {
        auto n = d.is_string() ? graph_weekday_number(d.get_ref<const std::string&>()) : std::nullopt;
        // One unknown day name rejects the rule; skipping it would silently lose a day.
        if (!n) return std::nullopt;
        weekdays.push_back(*n);
      }
    }
    std::sort(weekdays.begin(), weekdays.end());
    // unique removes only neighbouring duplicates, so the sort has to come first.
    weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
    if (weekdays.empty()) return std::nullopt;
    // Graph counts every-other-week from its own first weekday; the rule
    // model's weeks start on Monday, so other week starts would shift which
    // days fall into an off week.
    const std::string* first = find_text_member(pattern, "firstDayOfWeek");
    std::string_view first_day = first ? std::string_view(*first) : "sunday";
    // Take every second week on Sunday and Monday, starting Monday 1 January 2024. With Monday
    // weeks the first Sunday is 7 January; with Sunday weeks it is 14 January. At interval 1, or
    // with a single day, the week start makes no difference.
    if (*interval >= 2 && weekdays.size() > 1 && first_day != "monday") return std::nullopt;
  } else if (days != nullptr && days->is_array() && !days->empty()) {
    // Weekdays on a daily, monthly or yearly pattern would be lost in the rule, so such a pattern
    // is refused.
    return std::nullopt;
  }

  if (*frequency == "month" || *frequency == "year") {
    date::year_month_day ymd{*start};
    auto day = u32_at(pattern, "dayOfMonth");
    // The rule takes its day from the start date and has no field for another. A start of
    // 2024-01-10 with dayOfMonth 15 is therefore refused, and the same goes for the month of a
    // yearly pattern.
    if (!day || *day != static_cast<unsigned>(ymd.day())) return std::nullopt;
    if (*frequency == "year") {
      auto month = u32_at(pattern, "month");
      if (!month || *month != static_cast<unsigned>(ymd.month())) return std::nullopt;
    }
  }

  auto end = end_of(range, *start);
  if (!end) return std::nullopt;
  return assemble_repeat_rule(*frequency, *interval, std::move(weekdays), std::move(*end), *start);
}

// Gives JSON null when the input holds no effective rule, which the body then sends as the
// recurrence.
Result<Json> outlook_recurrence_from_repeat(const CalendarEventInput& input) {
  auto rule = ZARP_TRY(normalize_repeat(input));
  if (!rule) return Json(nullptr);
  auto start = ZARP_TRY(repeat_start_date(input));

  Json pattern = Json::object();
  pattern["interval"] = rule->interval;
  date::year_month_day ymd{start};
  if (rule->frequency == "day") {
    pattern["type"] = "daily";
  } else if (rule->frequency == "week") {
    pattern["type"] = "weekly";
    // Works on a sorted copy without duplicates, so the same set of days gives the same JSON
    // whatever order the input used.
    std::vector<uint32_t> days = rule->weekdays;
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    Json names = Json::array();
    // The remainder keeps the index inside the seven names.
    for (uint32_t d : days) names.push_back(std::string(kGraphWeekdays[d % 7]));
    pattern["daysOfWeek"] = std::move(names);
    // Must stay "monday": the rule model counts weeks from Monday, and the reader refuses other
    // week starts for several days at interval 2 or more.
    pattern["firstDayOfWeek"] = "monday";
  } else if (rule->frequency == "month") {
    pattern["type"] = "absoluteMonthly";
    pattern["dayOfMonth"] = static_cast<unsigned>(ymd.day());
  } else {
    // Reached for "year" and for any frequency not tested above.
    pattern["type"] = "absoluteYearly";
    pattern["dayOfMonth"] = static_cast<unsigned>(ymd.day());
    pattern["month"] = static_cast<unsigned>(ymd.month());
  }

  tz::Zone zone = ZARP_TRY(input_time_zone(input));
  Json range = Json::object();
  // The start date and the zone belong together: Graph counts the occurrences as local dates in
  // this zone.
  range["startDate"] = tz::format_date(start);
  range["recurrenceTimeZone"] = std::string(zone->name());
  switch (rule->end.kind) {
    case RepeatEnd::Kind::never: range["type"] = "noEnd"; break;
    case RepeatEnd::Kind::count:
      range["type"] = "numbered";
      range["numberOfOccurrences"] = rule->end.count;
      break;
    case RepeatEnd::Kind::date:
      range["type"] = "endDate";
      range["endDate"] = rule->end.date;
      break;
  }
  Json out = Json::object();
  out["pattern"] = std::move(pattern);
  out["range"] = std::move(range);
  return out;
}

}  // namespace zarp::calendar
