/*
 * Converts between the store's records and their iCalendar texts, with no calls into the calendar
 * service. Reading a repeat rule splits the value into tokens and also keeps the whole text in the
 * rule, so that writing it back can preserve parts the record has no member for. Rules without
 * such a text are checked against fixed limits and written from their members. Dates go through
 * DateParts in both directions, where a missing hour marks a plain date and a missing offset a
 * time without a zone. Readers return an empty result for text they cannot parse, while writers
 * fail with a message.
 */
#include "ical_forms.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

namespace zarp::calendar_store::ical {
namespace {

namespace tz = calendar::tz;
using namespace std::chrono;

// The position is the frequency number of a StoreRule, so the order must not change: 0 is daily
// and 3 is yearly.
constexpr std::array<std::string_view, 4> kFrequencies = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
// Marks a rule whose FREQ is missing or not in the table. It lies outside 0 to 3, so new_rrule
// refuses it, while a carried rule can still be written from its text.
constexpr int64_t kBeyondFrequency = 99;
// The position plus one is the weekday number, so Sunday is 1 and Saturday is 7.
constexpr std::array<std::string_view, 7> kDayCodes = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr int64_t kMaxInterval = 32767;  // libical keeps it in a short
// Entries libical keeps per list (its array sizes less the end mark).
constexpr size_t kMaxDays = 385, kMaxMonthDays = 31, kMaxMonths = 13, kMaxWeeks = 55, kMaxYearDays = 385,
                 kMaxSetPositions = 385;

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part. The views point
// into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<int64_t> integer(std::string_view text) {
  // from_chars does not accept a leading plus, which iCalendar numbers may have, as in "+2MO".
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x" is no number rather than 12. A value too large for 64
  // bits is refused as well.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Entries that are not numbers are dropped and the rest kept: "1,x,3" gives 1 and 3.
std::vector<int64_t> integers(std::string_view list) {
  std::vector<int64_t> out;
  for (std::string_view item : split(list, ',')) {
    if (std::optional<int64_t> n = integer(item)) out.push_back(*n);
  }
  return out;
}

// Expects upper case; 0 means the code is unknown.
int64_t day_number(std::string_view code) {
  for (size_t i = 0; i < kDayCodes.size(); ++i) {
    if (kDayCodes[i] == code) return static_cast<int64_t>(i) + 1;
  }
  return 0;
}

// Changes ASCII letters only, so the result does not depend on the process's locale.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A wall-clock time of the local zone; a time the clock skips reads as UTC.
tz::UtcSeconds local_instant(tz::Zone local, tz::LocalSeconds wall) {
  if (local) {
    if (std::optional<tz::UtcSeconds> utc = tz::local_to_utc(local, wall)) return *utc;
  }
  return tz::UtcSeconds{wall.time_since_epoch()};
}

std::optional<tz::Instant> until_instant(std::string_view value, tz::Zone local) {
  // A date without a time means midnight at its start in the local zone. With a local zone at
  // UTC+08:00, "20260301" becomes 16:00 UTC on 28 February.
  if (value.size() == 8) {
    std::optional<date::sys_days> day = tz::parse_compact_date(value);
    if (!day) return std::nullopt;
    return tz::Instant{local_instant(local, tz::LocalSeconds{day->time_since_epoch()}), 0};
  }
  // The length tells the forms apart: 15 characters are a wall-clock time and 16 with a closing Z
  // are UTC. Other lengths are refused below, even when the first 15 characters parse.
  bool utc = value.size() == 16 && (value.back() == 'Z' || value.back() == 'z');
  std::optional<tz::LocalSeconds> wall = tz::parse_compact_local(value.substr(0, 15));
  if (!wall || (value.size() != 15 && !utc)) return std::nullopt;
  if (utc) return tz::Instant{tz::UtcSeconds{wall->time_since_epoch()}, 0};
  return tz::Instant{local_instant(local, *wall), 0};
}

std::string joined(const std::vector<int64_t>& values) {
  std::string out;
  for (int64_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

// UNTIL wins when it is set, so the two are never written together. The leading semicolon lets
// callers append the result to a rule as it is.
std::string end_tokens(const std::optional<RuleEnd>& end) {
  if (!end) return {};
  if (end->until) return ";UNTIL=" + compact_utc(*end->until);
  return ";COUNT=" + std::to_string(end->count);
}

Result<std::string> new_rrule(const StoreRule& rule) {
  // The frequency indexes kFrequencies further down, so the range check has to come first.
  if (rule.frequency < 0 || rule.frequency > 3) return fail(std::string(errors::kFrequencyUnknown));
  if (rule.interval > kMaxInterval) return fail(std::string(errors::kIntervalTooLarge));
  if (rule.days_of_week.size() > kMaxDays || rule.days_of_month.size() > kMaxMonthDays ||
      rule.months_of_year.size() > kMaxMonths || rule.weeks_of_year.size() > kMaxWeeks ||
      rule.days_of_year.size() > kMaxYearDays || rule.set_positions.size() > kMaxSetPositions)
    return fail(std::string(errors::kListTooLong));
  // Checked before any text is built, because day - 1 is used as an index into kDayCodes.
  for (const RuleDay& d : rule.days_of_week) {
    if (d.day < 1 || d.day > 7) return fail(std::string(errors::kBadWeekday));
  }
  std::string out = "FREQ=" + std::string(kFrequencies[rule.frequency]) + ";INTERVAL=" + std::to_string(rule.interval);
  if (!rule.days_of_week.empty()) {
    out += ";BYDAY=";
    for (size_t i = 0; i < rule.days_of_week.size(); ++i) {
      const RuleDay& d = rule.days_of_week[i];
      if (i) out += ",";
      // Week 0 stands for every such weekday and is written without a number. Day 6 with week -1
      // gives "-1FR", the last Friday.
      if (d.week != 0) out += std::to_string(d.week);
      out += kDayCodes[d.day - 1];
    }
  }
  // An empty list writes no key at all, since a key without values would not be a valid rule part.
  auto list = [&](std::string_view key, const std::vector<int64_t>& values) {
    if (!values.empty()) out += ";" + std::string(key) + "=" + joined(values);
  };
  list("BYMONTHDAY", rule.days_of_month);
  list("BYMONTH", rule.months_of_year);
  list("BYWEEKNO", rule.weeks_of_year);
  list("BYYEARDAY", rule.days_of_year);
  list("BYSETPOS", rule.set_positions);
  // A number outside 1 to 7 leaves WKST out instead of failing.
  if (rule.first_day_of_week >= 1 && rule.first_day_of_week <= 7) {
    out += ";WKST=" + std::string(kDayCodes[rule.first_day_of_week - 1]);
  }
  return out + end_tokens(rule.end);
}

// The sign is written apart from the size, so offsets under an hour keep it: -1800 gives "-00:30".
// 19800 gives "+05:30", or "+0530" without the colon. Seconds beyond a whole minute are cut off.
std::string two_digit_offset(int64_t offset_seconds, bool colon) {
  int64_t total = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  char buf[24];  // room for any int64_t of hours, so the text is never cut
  std::snprintf(buf, sizeof buf, colon ? "%c%02lld:%02lld" : "%c%02lld%02lld", offset_seconds < 0 ? '-' : '+',
                static_cast<long long>(total / 3600), static_cast<long long>(total / 60 % 60));
  return buf;
}

std::optional<double> hex_component(std::string_view digits) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // Scales by the largest number the digits can hold, so full strength is 1.0 at any width: "f" is
  // 15/15 and "ff" is 255/255. Callers pass one to four digits.
  double max = static_cast<double>((1u << (4 * digits.size())) - 1);
  return value / max;
}

}  // namespace

StoreRule rule_from_rrule(std::string_view value, tz::Zone local) {
  StoreRule rule;
  // Stays in place unless a FREQ token names a known frequency.
  rule.frequency = kBeyondFrequency;
  rule.carried = std::string(value);
  std::optional<tz::Instant> until;
  uint64_t count = 0;
  for (std::string_view token : split(value, ';')) {
    size_t equals = token.find('=');
    // A token without an equals sign is skipped here but survives in the carried text.
    if (equals == std::string_view::npos) continue;
    std::string key = upper(token.substr(0, equals));
    std::string_view val = token.substr(equals + 1);
    if (key == "FREQ") {
      std::string freq = upper(val);
      for (size_t i = 0; i < kFrequencies.size(); ++i) {
        if (kFrequencies[i] == freq) rule.frequency = static_cast<int64_t>(i);
      }
    } else if (key == "INTERVAL") {
      rule.interval = integer(val).value_or(1);
    } else if (key == "BYDAY") {
      for (std::string_view item : split(val, ',')) {
        if (item.size() < 2) continue;
        // The weekday is the last two characters and anything before it is the week number. "-1FR"
        // gives day 6 and week -1; "MO" gives day 2 and week 0. Items with an unknown weekday are
        // dropped.
        int64_t day = day_number(upper(item.substr(item.size() - 2)));
        std::string_view week = item.substr(0, item.size() - 2);
        if (day != 0) rule.days_of_week.push_back(RuleDay{day, week.empty() ? 0 : integer(week).value_or(0)});
      }
    } else if (key == "BYMONTHDAY") {
      rule.days_of_month = integers(val);
    } else if (key == "BYMONTH") {
      rule.months_of_year = integers(val);
    } else if (key == "BYWEEKNO") {
      rule.weeks_of_year = integers(val);
    } else if (key == "BYYEARDAY") {
      rule.days_of_year = integers(val);
    } else if (key == "BYSETPOS") {
      rule.set_positions = integers(val);
    } else if (key == "WKST") {
      rule.first_day_of_week = day_number(upper(val));
    } else if (key == "UNTIL") {
      until = until_instant(val, local);
    } else if (key == "COUNT") {
      // A negative or unreadable count becomes 0, which below means that the rule has no end.
      count = static_cast<uint64_t>(std::max<int64_t>(0, integer(val).value_or(0)));
    }
  }
  // Decided after the loop so that the order of the tokens does not matter; a readable UNTIL takes
  // precedence over COUNT.
  if (until) rule.end = RuleEnd{until, 0};
  else if (count) rule.end = RuleEnd{std::nullopt, count};
  return rule;
}

Result<std::string> rrule_for(const StoreRule& rule, tz::Zone local) {
  if (!rule.carried) return new_rrule(rule);
  // Reading the carried text again shows whether the end was changed since. If not, the text goes
  // back unaltered, with unknown tokens and the original spelling of UNTIL. `local` should be the
  // zone the rule was read with, or an UNTIL without a zone could look changed.
  if (rule_from_rrule(*rule.carried, local).end == rule.end) return *rule.carried;
  std::string out;
  // Drops the old end and appends the new one, keeping the other tokens in order.
  // "FREQ=WEEKLY;COUNT=5;BYDAY=MO" with a count of 10 becomes "FREQ=WEEKLY;BYDAY=MO;COUNT=10".
  // Other members edited on a carried rule have no effect here.
  for (std::string_view token : split(*rule.carried, ';')) {
    std::string key = upper(token.substr(0, token.find('=')));
    if (key == "UNTIL" || key == "COUNT" || token.empty()) continue;
    out += (out.empty() ? "" : ";") + std::string(token);
  }
  return out + end_tokens(rule.end);
}

Result<TimeValue> time_value_for(const DateParts& parts) {
  // The value has exactly four digits for the year. Month, day and clock parts are written as
  // given, without a range check.
  if (parts.year < 0 || parts.year > 9999) return fail(std::string(errors::kYearOutOfRange));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld%02lld%02lld", static_cast<long long>(parts.year),
                static_cast<long long>(parts.month), static_cast<long long>(parts.day));
  TimeValue time{buf, false, std::nullopt};
  // No hour means a plain date, so minute, second and offset are ignored.
  if (!parts.hour) {
    time.is_date = true;
    return time;
  }
  std::snprintf(buf, sizeof buf, "T%02lld%02lld%02lld", static_cast<long long>(*parts.hour),
                static_cast<long long>(parts.minute.value_or(0)), static_cast<long long>(parts.second.value_or(0)));
  time.value += buf;
  // An unset offset does not equal 0, so there are three cases: unset stays a time without a zone,
  // 0 gets a Z, and another offset names a fixed zone. 28800 gives "UTC+08:00".
  if (parts.utc_offset == 0) time.value += "Z";
  else if (parts.utc_offset) time.tzid = fixed_offset_tzid(*parts.utc_offset);
  return time;
}

std::optional<DateParts> date_parts_from(std::string_view value) {
  std::optional<date::sys_days> day = tz::parse_compact_date(value.substr(0, 8));
  if (!day) return std::nullopt;
  date::year_month_day ymd{*day};
  DateParts parts;
  parts.year = static_cast<int>(ymd.year());
  parts.month = static_cast<unsigned>(ymd.month());
  parts.day = static_cast<unsigned>(ymd.day());
  // The hour stays unset, which time_value_for turns back into a plain date.
  if (value.size() == 8) return parts;
  bool utc = value.size() == 16 && (value.back() == 'Z' || value.back() == 'z');
  std::optional<tz::LocalSeconds> wall = tz::parse_compact_local(value.substr(0, 15));
  if (!wall || (value.size() != 15 && !utc)) return std::nullopt;
  // What remains after taking off the start of the day is the time of day.
  date::hh_mm_ss<seconds> clock{*wall - date::floor<date::days>(*wall)};
  parts.hour = clock.hours().count();
  parts.minute = clock.minutes().count();
  parts.second = clock.seconds().count();
  if (utc) parts.utc_offset = 0;
  return parts;
}

std::string fixed_offset_tzid(int64_t offset_seconds) { return "UTC" + two_digit_offset(offset_seconds, true); }

std::optional<int64_t> fixed_offset_of(std::string_view tzid) {
  // Matches the exact shape fixed_offset_tzid writes for hours of two digits; other zone names
  // return nothing.
  if (tzid.size() != 9 || !tzid.starts_with("UTC") || (tzid[3] != '+' && tzid[3] != '-') || tzid[6] != ':') {
    return std::nullopt;
  }
  std::optional<int64_t> hours = integer(tzid.substr(4, 2)), minutes = integer(tzid.substr(7, 2));
  if (!hours || !minutes || *hours > 23 || *minutes > 59 || tzid[4] == '+' || tzid[7] == '+') return std::nullopt;
  int64_t offset = *hours * 3600 + *minutes * 60;
  return tzid[3] == '-' ? -offset : offset;
}

std::string fixed_offset_vtimezone(int64_t offset_seconds) {
  std::string tzid = fixed_offset_tzid(offset_seconds);
  std::string offset = two_digit_offset(offset_seconds, false);
  // The offsets before and after are equal and there is no daylight part, so the zone has one
  // offset at all times. iCalendar lines end in CRLF.
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:" + offset +
         "\r\nTZOFFSETTO:" + offset + "\r\nTZNAME:" + tzid + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

std::string_view olson_name(std::string_view tzid) {
  // The longer of the two related prefixes comes first. In the other order the shorter one would
  // match and leave "Tzfile/" in front of the name.
  for (std::string_view prefix :
       {"/freeassociation.sourceforge.net/Tzfile/", "/freeassociation.sourceforge.net/", "/citadel.org/"}) {
    if (tzid.starts_with(prefix)) {
      tzid.remove_prefix(prefix.size());
      // "/citadel.org/20070227_1/Europe/Berlin": a version folder first.
      if (prefix == "/citadel.org/" && tzid.find('/') != std::string_view::npos) tzid.remove_prefix(tzid.find('/') + 1);
      break;
    }
  }
  return tzid;
}

std::optional<tz::Instant> trigger_instant(std::string_view value) {
  // A fixed trigger has to be in UTC. Durations such as "-PT15M" and times without a Z give no
  // instant.
  if (value.size() != 16 || (value.back() != 'Z' && value.back() != 'z')) return std::nullopt;
  std::optional<tz::LocalSeconds> wall = tz::parse_compact_local(value.substr(0, 15));
  if (!wall) return std::nullopt;
  return tz::Instant{tz::UtcSeconds{wall->time_since_epoch()}, 0};
}

std::string compact_utc(tz::Instant instant) { return tz::format_compact_utc(instant.seconds); }

std::optional<Colour> colour_from_text(std::string_view text) {
  if (text.starts_with('#')) {
    std::string_view digits = text.substr(1);
    // Three equal groups of one to four digits. "#f80" has width 1 and gives 1.0, 8/15 and 0.
    if (digits.empty() || digits.size() % 3 != 0 || digits.size() > 12) return std::nullopt;
    size_t width = digits.size() / 3;
    std::optional<double> r = hex_component(digits.substr(0, width)), g = hex_component(digits.substr(width, width)),
                          b = hex_component(digits.substr(2 * width, width));
    if (!r || !g || !b) return std::nullopt;
    return Colour{*r, *g, *b};
  }
  for (std::string_view prefix : {"rgba(", "rgb("}) {
    if (!text.starts_with(prefix) || !text.ends_with(")")) continue;
    std::vector<std::string_view> parts = split(text.substr(prefix.size(), text.size() - prefix.size() - 1), ',');
    if (parts.size() != (prefix == "rgb(" ? 3u : 4u)) return std::nullopt;
    std::array<double, 3> components{};
    // The alpha part of rgba counts towards the number of parts but is not read, because a Colour
    // is made from three components.
    for (size_t i = 0; i < 3; ++i) {
      std::string_view part = parts[i];
      while (part.starts_with(' ')) part.remove_prefix(1);
      while (part.ends_with(' ')) part.remove_suffix(1);
      std::optional<int64_t> n = integer(part);
      if (!n || *n < 0 || *n > 255) return std::nullopt;
      components[i] = static_cast<double>(*n) / 255.0;
    }
    return Colour{components[0], components[1], components[2]};
  }
  return std::nullopt;
}

}  // namespace zarp::calendar_store::ical
