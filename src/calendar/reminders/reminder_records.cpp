/*
 * Converts reminders between the store's form and the JSON record. reminder_to_record writes a
 * whole reminder, with due_text for its due parts and the recurrence functions for its rules;
 * parse_due_components and alarm_from_remind_at read the two time fields back. A due value has
 * three forms, and the parts that are set tell them apart: a date alone, a date with a floating
 * clock time, or a date and time with a UTC offset.
 */
#include "zarp/calendar/reminders/reminder_records.h"

#include <cstdio>

#include "zarp/calendar/reminders/instant_text.h"
#include "zarp/calendar/reminders/reminder_recurrence.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::DateParts;
using namespace std::chrono;

constexpr int64_t kNanosInSecond = 1'000'000'000;
constexpr int64_t kDaySeconds = 86'400;

std::string date_part(const DateParts& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(d.year),
                static_cast<long long>(d.month), static_cast<long long>(d.day));
  return buf;
}

std::optional<date::sys_days> calendar_date(const DateParts& d) {
  // The ranges are checked before the casts, which would otherwise wrap a large value into a
  // valid-looking one. ok() then refuses days the month lacks, such as 30 February.
  if (d.year < -32767 || d.year > 32767 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  date::year_month_day ymd{date::year{static_cast<int>(d.year)}, date::month{static_cast<unsigned>(d.month)},
                           date::day{static_cast<unsigned>(d.day)}};
  if (!ymd.ok()) return std::nullopt;
  return date::sys_days{ymd};
}

// The RFC 3339 form of parts that carry a zone, when they make a valid
// date and time; else nothing (the caller falls back to the floating form).
std::optional<std::string> zoned_due_text(const DateParts& d) {
  int64_t minute = d.minute.value_or(0), second = d.second.value_or(0), nanos = d.nanosecond.value_or(0);
  // The caller must have checked that both `hour` and `utc_offset` are set, since they are read
  // here without a test.
  int64_t offset = *d.utc_offset;
  std::optional<date::sys_days> day = calendar_date(d);
  // Second 59 may carry up to two seconds' worth of nanoseconds, which is how read_clock_text
  // stores a leap second. Any other second must stay below one billion.
  int64_t nanos_limit = second == 59 ? 2 * kNanosInSecond : kNanosInSecond;
  if (!day || *d.hour < 0 || *d.hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || nanos < 0 ||
      nanos >= nanos_limit || offset <= -kDaySeconds || offset >= kDaySeconds)
    return std::nullopt;
  bool leap = nanos >= kNanosInSecond;
  uint32_t fraction = static_cast<uint32_t>(leap ? nanos - kNanosInSecond : nanos);
  tz::UtcSeconds local_as_utc = *day + hours{*d.hour} + minutes{minute} + seconds{second};
  // clock_text_at_offset adds the offset itself, so it is taken off here first: 09:30 at +02:00
  // goes in as 07:30 UTC and comes out as 09:30+02:00.
  std::string text = clock_text_at_offset(local_as_utc - seconds{offset}, fraction, seconds{offset});
  // A leap second is shown as second 60 of its minute, as it was written.
  if (leap && offset % 60 == 0) text.replace(text.find('T') + 7, 2, "60");
  return text;
}

}  // namespace

// reminder_to_record does the reverse: it strips this prefix from the reminder's `url` to get
// `clientId`, and gives null when the prefix is absent.
std::string marker_for(std::string_view client_id) { return std::string(kMarkerPrefix) + std::string(client_id); }

std::string due_text(const DateParts& due) {
  if (!due.hour) return date_part(due);
  if (due.utc_offset) {
    if (std::optional<std::string> zoned = zoned_due_text(due)) return *zoned;
  }
  // The floating form has no seconds and no zone. Parts whose zoned form is not valid also end up
  // here, and their numbers are printed unchecked.
  char buf[32];
  std::snprintf(buf, sizeof buf, "T%02lld:%02lld", static_cast<long long>(*due.hour),
                static_cast<long long>(due.minute.value_or(0)));
  return date_part(due) + buf;
}

Json reminder_to_record(const calendar_store::StoreReminder& r) {
  Json record = Json::object();
  record["id"] = r.id;
  record["externalId"] = r.external_id ? Json(*r.external_id) : Json(nullptr);
  record["listId"] = r.list_id ? Json(*r.list_id) : Json(nullptr);
  record["title"] = r.title;
  record["notes"] = r.notes.value_or("");
  record["due"] = r.due ? Json(due_text(*r.due)) : Json(nullptr);
  record["priority"] = r.priority;
  record["completed"] = r.completed;
  Json remind_at = nullptr;
  // The first alarm with a time decides. If that time is outside years 0 to 9999, `remindAt` stays
  // null and later alarms are not tried.
  for (const auto& alarm : r.alarms) {
    if (!alarm.at) continue;
    tz::Instant at = cut_to_seconds(*alarm.at);
    if (in_text_range(at)) remind_at = tz::utc_to_rfc3339(at);
    break;
  }
  record["remindAt"] = std::move(remind_at);
  record["clientId"] =
      r.url && r.url->starts_with(kMarkerPrefix) ? Json(r.url->substr(kMarkerPrefix.size())) : Json(nullptr);
  Json rules = Json::array();
  for (const auto& rule : r.rules) rules.push_back(write_rule_record(rule_to_record(rule)));
  record["recurrenceRules"] = std::move(rules);
  return record;
}

Result<std::optional<DateParts>> parse_due_components(const Json* due) {
  // An absent or non-text value means no due date and is not an error; alarm_from_remind_at treats
  // its input the same way.
  if (!due || !due->is_string()) return std::optional<DateParts>{};
  const std::string& text = due->get_ref<const std::string&>();
  // Byte 10 must not be a UTF-8 continuation byte, so the date is not cut out of the middle of a
  // character. Texts under 10 bytes fail here too.
  bool boundary = text.size() == 10 || (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) != 0x80);
  std::optional<date::sys_days> day = boundary ? tz::parse_date(std::string_view(text).substr(0, 10)) : std::nullopt;
  if (!day) return fail(std::string(errors::kBadDueDate));
  date::year_month_day ymd{*day};
  DateParts parts;
  parts.year = static_cast<int>(ymd.year());
  parts.month = static_cast<unsigned>(ymd.month());
  parts.day = static_cast<unsigned>(ymd.day());
  if (text.size() == 10) return std::optional<DateParts>{parts};
  // The zoned form is tried first; what it refuses may still be a 16-character floating time such
  // as "2024-05-01T09:30", which sets hour and minute but no offset.
  if (std::optional<ClockText> clock = read_clock_text(text)) {
    parts.hour = clock->hour;
    parts.minute = clock->minute;
    parts.second = clock->second;
    parts.nanosecond = clock->nanosecond;
    parts.utc_offset = clock->offset.count();
    return std::optional<DateParts>{parts};
  }
  // "%Y-%m-%dT%H:%M" as a whole: a clock time without zone.
  auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() == 16 && text[10] == 'T' && digit(11) && digit(12) && text[13] == ':' && digit(14) && digit(15)) {
    int64_t hour = (text[11] - '0') * 10 + (text[12] - '0'), minute = (text[14] - '0') * 10 + (text[15] - '0');
    if (hour <= 23 && minute <= 59) {
      parts.hour = hour;
      parts.minute = minute;
      return std::optional<DateParts>{parts};
    }
  }
  return fail(std::string(errors::kBadDueTime));
}

Result<std::optional<tz::Instant>> alarm_from_remind_at(const Json* remind_at) {
  if (!remind_at || !remind_at->is_string()) return std::optional<tz::Instant>{};
  std::optional<tz::Instant> at = read_instant_text(remind_at->get_ref<const std::string&>());
  if (!at) return fail(std::string(errors::kBadRemindAt));
  // Drops the fraction, so the alarm is set on a whole second.
  return std::optional<tz::Instant>{tz::Instant{at->seconds, 0}};
}

}  // namespace zarp::calendar::reminders
