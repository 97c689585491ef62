/*
 * Reads the recurrence lines of an iCalendar event into the repeat model and gives up with nullopt
 * on rule parts it cannot carry over. A block is cut into lines, the recurrence properties are
 * picked out, and the one RRULE is split into a map of its parts. Parts are removed from that map
 * as they are understood, so a leftover means refusal. UNTIL becomes a local date along the way,
 * and a last step checks the limits and picks the plain or the custom form. EXDATE does not spoil
 * the rule; it is reported beside it as a flag.
 */
#include "zarp/calendar/recurrence/rrule_lines.h"

#include <algorithm>
#include <map>

#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;

// Touches just the bytes a to z, so multi-byte UTF-8 text passes through unchanged and the locale
// plays no part.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Cuts at whichever of ';' and ':' comes first: "EXDATE;VALUE=DATE:20250303" gives "EXDATE". The
// result is a view into the caller's line, and a line with neither sign is returned whole.
std::string_view line_name(std::string_view line) {
  size_t cut = line.find_first_of(";:");
  return cut == std::string_view::npos ? line : line.substr(0, cut);
}

// Digits only, with no sign or spaces; leading zeros pass, so "007" is 7. The limit of ten digits
// keeps the sum far below the 64-bit range, which lets the check against UINT32_MAX come after the
// loop: "4294967296" is summed correctly and then refused.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// The comparison is exact, so callers upper-case the code first. The index must follow the
// numbering of tz::weekday_number, because assemble_repeat_rule looks for the start's weekday
// among these numbers.
std::optional<uint32_t> day_code_number(std::string_view code) {
  for (uint32_t i = 0; i < 7; ++i)
    if (kDayCodes[i] == code) return i;
  return std::nullopt;
}

std::optional<RepeatRule> rule_from_lines(const std::vector<std::string>& lines, std::string_view start, bool all_day,
                                          const std::optional<std::string>& time_zone) {
  // An event without a zone is read in UTC. An unknown zone name refuses the rule even for all-day
  // events, as the lookup comes before the two cases split.
  tz::Zone zone = tz::find_zone(time_zone ? std::string_view(*time_zone) : std::string_view("UTC"));
  if (!zone) return std::nullopt;

  date::sys_days start_date;
  seconds start_time{0};
  if (all_day) {
    std::optional<date::sys_days> day = tz::parse_date(start);
    if (!day) return std::nullopt;
    start_date = *day;
  } else {
    std::optional<tz::Instant> instant = tz::parse_rfc3339(start);
    if (!instant) return std::nullopt;
    // Rules count in wall time of the event's zone, not in UTC. A start of 20:00Z on 3 March is
    // 04:00 on 4 March in Shanghai, and the weekday and month day checked below must be those of
    // the 4th.
    tz::LocalSeconds local = tz::to_local(zone, instant->seconds);
    date::local_days day = date::floor<date::days>(local);
    // Carries the day count over unchanged: the local date is relabelled as a sys_days, with no
    // second zone shift.
    start_date = date::sys_days{day.time_since_epoch()};
    start_time = local - day;
  }

  std::optional<std::string_view> rule_value;
  for (const std::string& raw : lines) {
    std::string_view line = trim_unicode_white_space(raw);
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string head = ascii_upper(line.substr(0, colon));
    if (head == "RRULE" && !rule_value) {
      rule_value = line.substr(colon + 1);
      continue;
    }
    // EXDATE may carry parameters, so the part before ';' is compared. The line is skipped here
    // because repeat_from_rrule_lines looks for it on its own.
    if (head.substr(0, head.find(';')) == "EXDATE") continue;
    return std::nullopt;  // RDATE, EXRULE, a second RRULE, an RRULE with parameters
  }
  if (!rule_value) return std::nullopt;

  std::map<std::string, std::string> members;
  size_t pos = 0;
  // Walks the parts between semicolons. A trailing ';' leaves an empty last part, which has no '='
  // and refuses the rule.
  while (true) {
    size_t semi = rule_value->find(';', pos);
    std::string_view member =
        rule_value->substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    size_t eq = member.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // emplace reports false for a key that is already there, so "COUNT=2;COUNT=3" is refused
    // instead of one value winning silently.
    if (!members.emplace(ascii_upper(member.substr(0, eq)), ascii_upper(member.substr(eq + 1))).second)
      return std::nullopt;
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  // Hands out a value and erases its key. Each supported part has to be read through this, or the
  // check for leftover members further down refuses the rule.
  auto take = [&](const char* key) -> std::optional<std::string> {
    auto it = members.find(key);
    if (it == members.end()) return std::nullopt;
    std::string value = std::move(it->second);
    members.erase(it);
    return value;
  };

  std::optional<std::string> freq = take("FREQ");
  std::string frequency;
  if (freq == "DAILY") frequency = "day";
  else if (freq == "WEEKLY") frequency = "week";
  else if (freq == "MONTHLY") frequency = "month";
  else if (freq == "YEARLY") frequency = "year";
  else return std::nullopt;

  uint32_t interval = 1;
  if (std::optional<std::string> text = take("INTERVAL")) {
    std::optional<uint32_t> n = parse_u32(*text);
    if (!n) return std::nullopt;
    // Zero gets through here and is refused by the range check in assemble_repeat_rule.
    interval = *n;
  }
  std::optional<std::string> wkst = take("WKST");
  if (wkst && !day_code_number(*wkst)) return std::nullopt;

  date::year_month_day start_ymd{start_date};
  std::vector<uint32_t> weekdays;
  if (frequency == "week") {
    if (std::optional<std::string> byday = take("BYDAY")) {
      size_t p = 0;
      while (true) {
        size_t comma = byday->find(',', p);
        std::optional<uint32_t> day = day_code_number(
            std::string_view(*byday).substr(p, comma == std::string::npos ? std::string::npos : comma - p));
        if (!day) return std::nullopt;
        weekdays.push_back(*day);
        if (comma == std::string::npos) break;
        p = comma + 1;
      }
      // Sorted and free of duplicates, so that "TU,TU" on a Tuesday start equals the one-day list
      // that assemble_repeat_rule turns into a plain "week".
      std::sort(weekdays.begin(), weekdays.end());
      weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
    } else {
      weekdays.push_back(tz::weekday_number(start_date));
    }
    // With several weekdays every other week, the week start changes which
    // days belong together; the model always means Monday.
    if (interval > 1 && weekdays.size() >= 2 && wkst && *wkst != "MO") return std::nullopt;
  } else if (frequency == "month") {
    // Accepted only where it repeats what the start date says, since it is not passed on to the
    // model. For a start on the 4th, "4" passes, while "5", "-1" and "4,18" are refused.
    if (std::optional<std::string> day = take("BYMONTHDAY")) {
      std::optional<uint32_t> n = parse_u32(*day);
      if (!n || *n != static_cast<unsigned>(start_ymd.day())) return std::nullopt;
    }
  } else if (frequency == "year" && members.count("BYMONTH")) {
    // The count() test in the condition guarantees a value to dereference. A yearly BYMONTHDAY
    // without BYMONTH skips this branch, stays in the map and is refused as a leftover.
    std::optional<uint32_t> month = parse_u32(*take("BYMONTH"));
    if (std::optional<std::string> day = take("BYMONTHDAY")) {
      std::optional<uint32_t> n = parse_u32(*day);
      if (!n || *n != static_cast<unsigned>(start_ymd.day())) return std::nullopt;
    }
    if (!month || *month != static_cast<unsigned>(start_ymd.month())) return std::nullopt;
  }

  std::optional<std::string> count = take("COUNT");
  std::optional<std::string> until = take("UNTIL");
  RepeatEnd end;
  if (count && until) return std::nullopt;
  if (count) {
    std::optional<uint32_t> n = parse_u32(*count);
    if (!n) return std::nullopt;
    end = RepeatEnd::after(*n);
  } else if (until) {
    std::optional<date::sys_days> last = rrule_until_date(*until, start_date, start_time, all_day, zone);
    if (!last) return std::nullopt;
    end = RepeatEnd::on_date(tz::format_date(*last));
  }
  if (!members.empty()) return std::nullopt;  // BYSETPOS, BYHOUR, BYDAY outside weeks, unknown keys...

  return assemble_repeat_rule(frequency, interval, std::move(weekdays), std::move(end), start_date);
}

}  // namespace

// The name must be followed directly by ':' or ';', so a longer name that merely begins with it
// does not match. Case matters, the first match wins, and the result points into the block.
std::optional<std::string_view> find_property_line(std::string_view block, std::string_view name) {
  for (std::string_view line : block_lines(block)) {
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        (line[name.size()] == ':' || line[name.size()] == ';'))
      return line;
  }
  return std::nullopt;
}

bool block_has_recurrence(std::string_view block) {
  for (std::string_view line : block_lines(block)) {
    std::string_view name = line_name(line);
    if (name == "RRULE" || name == "RDATE" || name == "EXDATE") return true;
  }
  return false;
}

// EXRULE is let through on purpose of the check in rule_from_lines, which refuses a series that
// has one; dropped here, it would go unnoticed.
bool is_recurrence_property(std::string_view line) {
  std::string name = ascii_upper(line_name(line));
  return name == "RRULE" || name == "RDATE" || name == "EXDATE" || name == "EXRULE";
}

SeriesRepeat repeat_from_rrule_lines(const std::vector<std::string>& lines, std::string_view start, bool all_day,
                                     const std::optional<std::string>& time_zone) {
  SeriesRepeat out;
  out.repeat = rule_from_lines(lines, start, all_day, time_zone);
  out.has_exdate = std::any_of(lines.begin(), lines.end(),
                               [](const std::string& line) { return ascii_upper(line_name(line)) == "EXDATE"; });
  return out;
}

// The filter is needed because rule_from_lines refuses lines of other properties: a SUMMARY line
// in the list would lose the rule.
SeriesRepeat event_repeat_from_block(std::string_view block, const RemoteEvent& event) {
  std::vector<std::string> lines;
  for (std::string_view line : block_lines(block))
    if (is_recurrence_property(line)) lines.emplace_back(line);
  return repeat_from_rrule_lines(lines, event.start, event.allDay, event.timeZone);
}

// Finds the last local date on which an occurrence may start. For a 09:00 start in Shanghai,
// UNTIL=20250325T010000Z is 09:00 on the 25th and gives the 25th; one second earlier is 08:59:59
// and gives the 24th.
std::optional<date::sys_days> rrule_until_date(std::string_view until, date::sys_days start_date, seconds start_time,
                                               bool all_day, tz::Zone zone) {
  (void)start_date;
  if (until.empty()) return std::nullopt;
  if (until.size() == 8) {
    if (!all_day) return std::nullopt;
    return tz::parse_compact_date(until);
  }
  tz::LocalSeconds local;
  if (until.back() == 'Z') {
    std::optional<tz::LocalSeconds> utc_wall = tz::parse_compact_local(until.substr(0, until.size() - 1));
    if (!utc_wall) return std::nullopt;
    // The parsed digits are UTC wall time, so they are first relabelled as an instant and then
    // moved into the zone. All-day events keep the UTC date as written.
    tz::UtcSeconds instant{utc_wall->time_since_epoch()};
    local = all_day ? *utc_wall : tz::to_local(zone, instant);
  } else {
    std::optional<tz::LocalSeconds> floating = tz::parse_compact_local(until);
    if (!floating) return std::nullopt;
    local = *floating;
  }
  date::local_days day = date::floor<date::days>(local);
  date::sys_days d{day.time_since_epoch()};
  if (all_day) return d;
  // An occurrence at the start time on day D would already lie after UNTIL.
  return (local - day) >= start_time ? d : d - date::days{1};
}

std::optional<RepeatRule> assemble_repeat_rule(std::string_view frequency, uint32_t interval,
                                               std::vector<uint32_t> weekdays, RepeatEnd end,
                                               date::sys_days start_date) {
  if (interval < 1 || interval > 999) return std::nullopt;
  if (end.kind == RepeatEnd::Kind::count && (end.count < 1 || end.count > 999)) return std::nullopt;
  // Compared as text, which orders like dates as long as both sides are zero-padded with the year
  // first. An end on the start date itself is allowed.
  if (end.kind == RepeatEnd::Kind::date && end.date < tz::format_date(start_date)) return std::nullopt;
  const uint32_t start_weekday = tz::weekday_number(start_date);
  if (frequency == "week" && std::find(weekdays.begin(), weekdays.end(), start_weekday) == weekdays.end())
    return std::nullopt;
  // A weekly rule on just the start's weekday, each week and without end, becomes the plain
  // "week"; "TU,TH", an interval of 2 or a COUNT needs the custom form.
  if (end.kind == RepeatEnd::Kind::never && interval == 1 &&
      (frequency != "week" || weekdays == std::vector<uint32_t>{start_weekday}))
    return RepeatRule(std::string(frequency));
  return RepeatRule(CustomRepeat{std::string(frequency), interval, std::move(weekdays), std::move(end)});
}

// Returns views into the block, which must outlive them. Folded lines are not joined. An empty
// block gives one empty line, and text ending in a line break gives an empty last line.
std::vector<std::string_view> block_lines(std::string_view block) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos <= block.size()) {
    size_t nl = block.find('\n', pos);
    std::string_view line = block.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

}  // namespace zarp::calendar
