/*
 * Edits recurrence lines as text and leaves the meaning of a rule to list_occurrences, which
 * serves both as a syntax check and to count occurrences. For a split, google_split_lines turns
 * the occurrence into a cut and sends the content of each line to the trimmed side, the future
 * side or both. google_shift_lines can then move the future lines when the new series starts at
 * another time or day. A date's midnight, a written start or end and a moved UNTIL go through
 * unique_instant, so a wall time the zone skips or repeats is refused there.
 */
#include "zarp/calendar/google/recurrence_lines.h"

#include <cstdint>

#include "json_members.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/recurrence/occurrences.h"
#include "zarp/calendar/recurrence/repeat_rule.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;

// Counting the occurrences before a cut lists at most this many.
constexpr size_t kCountLimit = 65535;

// Listings run between these two bounds, years 1 to 9999, so the window does not hide occurrences
// from a check or a count.
const tz::UtcSeconds kEarliest{date::sys_days{date::year{1} / 1 / 1}};
const tz::UtcSeconds kLatest{date::sys_days{date::year{9999} / 12 / 31} + hours{23} + minutes{59} + seconds{59}};

// The fixed series start the facility parses a shifted date list against.
constexpr std::string_view kProbeHead = "DTSTART:20260101T000000Z\nRRULE:FREQ=DAILY;COUNT=1\n";

// A text shorter than the prefix simply compares unequal, because substr stops at the text's end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Empty pieces are kept: "a,,b" gives three and an empty text gives one, so the result has at
// least one element. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (true) {
    size_t next = text.find(sep, pos);
    out.push_back(text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
    if (next == std::string_view::npos) return out;
    pos = next + 1;
  }
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// The instant a local time names when the zone passes it exactly once.
std::optional<tz::UtcSeconds> unique_instant(tz::Zone zone, tz::LocalSeconds local) {
  date::local_info info = zone->get_info(local);
  if (info.result != date::local_info::unique) return std::nullopt;
  // UTC is the local time minus the offset: 09:00 at +02:00 is 07:00 UTC.
  return tz::UtcSeconds{local.time_since_epoch() - info.first.offset};
}

tz::Zone utc_zone() { return tz::find_zone("UTC"); }

// Only a text date counts. The null date that google_when_object writes beside a date-time does
// not make a series all-day.
bool all_day_series(const Json& series) {
  const Json* start = find_member(series, "start");
  const Json* day = start ? find_member(*start, "date") : nullptr;
  return day && day->is_string();
}

// The TZID parameter of a line's head ("EXDATE;TZID=Europe/Paris").
std::optional<std::string_view> tzid_param(std::string_view head) {
  std::vector<std::string_view> items = split(head, ';');
  // Item 0 is the property name, so the parameters start at 1. A parameter's name matches in
  // either letter case and quotes around its value are taken off, so tzid="Europe/Paris" gives
  // Europe/Paris.
  for (size_t i = 1; i < items.size(); ++i) {
    std::string_view item = items[i];
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(item.substr(0, eq));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (key != "TZID") continue;
    std::string_view v = item.substr(eq + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return std::nullopt;
}

// The dates of an RDATE/EXDATE line as the facility reads them after a UTC
// DTSTART: UTC values, wall times in the line's TZID (else UTC), dates at
// their midnight, periods by their start; a wall time the zone skips names
// no date. Only called for a line the facility accepted.
std::vector<tz::UtcSeconds> line_dates(std::string_view line) {
  size_t colon = line.find(':');
  tz::Zone zone = utc_zone();
  if (std::optional<std::string_view> tzid = tzid_param(line.substr(0, colon))) zone = tz::find_zone(*tzid);
  std::vector<tz::UtcSeconds> out;
  if (!zone) return out;
  for (std::string_view value : split(line.substr(colon + 1), ',')) {
    // Keeps only the start of a period: "20260101T090000Z/PT1H" becomes "20260101T090000Z".
    // Without a slash, find gives npos and the value stays whole.
    value = value.substr(0, value.find('/'));
    // Eight digits, "T", six digits and "Z" make sixteen characters. Such a value is already UTC,
    // so the line's own zone is not applied to it.
    if (value.size() == 16 && value.back() == 'Z') {
      if (auto wall = tz::parse_compact_local(value.substr(0, 15)))
        out.push_back(tz::UtcSeconds{wall->time_since_epoch()});
      continue;
    }
    std::optional<tz::LocalSeconds> local;
    if (value.size() == 8) {
      if (auto day = tz::parse_compact_date(value)) local = tz::LocalSeconds{day->time_since_epoch()};
    } else {
      local = tz::parse_compact_local(value);
    }
    // A value that cannot be read, or that the zone skips, adds nothing, so the list can be
    // shorter than the line's values.
    if (!local) continue;
    if (auto instant = tz::local_to_utc(zone, *local)) out.push_back(*instant);
  }
  return out;
}

// One occurrence is enough as a limit, since only whether the text is accepted matters here.
bool facility_accepts(const std::string& text) { return list_occurrences(text, kEarliest, kLatest, 1).ok(); }

// COUNT=[+]digits below 2^32.
std::optional<uint32_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // The largest allowed count, 4294967295, has ten digits. The length limit also keeps n far below
  // the 64-bit maximum, so the range test can wait until after the loop.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// The test is strict, so an occurrence exactly at the cut belongs to the future side.
bool before(tz::UtcSeconds date, const tz::Instant& cut) { return tz::Instant{date, 0} < cut; }

// UTC gets the "Z" form. Any other zone is named with a wall time, so that the rule repeats at the
// same local time across clock changes.
std::string dtstart_line(tz::LocalSeconds local, tz::Zone zone) {
  if (zone == utc_zone()) return "DTSTART:" + tz::format_compact_local(local) + "Z";
  return "DTSTART;TZID=" + std::string(zone->name()) + ":" + tz::format_compact_local(local);
}

// How many occurrences of a COUNT rule come before the cut instant.
Result<uint32_t> occurrences_before(const Json& series, tz::Zone zone, std::string_view rule_line,
                                    const tz::Instant& cut) {
  const Json* start = find_member(series, "start");
  // A missing start is passed on as a null value, which google_when_value refuses.
  std::string start_text = ZARP_TRY(google_when_value(start ? *start : Json()));
  tz::LocalSeconds local = ZARP_TRY(google_occurrence_local(start_text, zone));
  Result<OccurrenceList> listed =
      list_occurrences(dtstart_line(local, zone) + "\n" + std::string(rule_line), kEarliest, kLatest, kCountLimit);
  if (!listed) return google_rule_unsupported();
  // Relies on the instants being in ascending order: the index of the first one not before the cut
  // is the number of earlier ones. For a daily rule from 1 January cut at 4 January, indexes 0 to
  // 2 lie before the cut and the result is 3.
  for (size_t i = 0; i < listed->instants.size(); ++i)
    if (!before(listed->instants[i], cut)) return static_cast<uint32_t>(i);
  // A listing that stopped before it reached the cut would give too low a count, so it is refused.
  if (listed->stopped) return google_rule_unsupported();
  return static_cast<uint32_t>(listed->instants.size());
}

std::string rfc3339_with_offset(tz::LocalSeconds local, seconds offset) {
  std::string out = date::format("%Y-%m-%dT%H:%M:%S", local);
  // The sign is written first so that the arithmetic below works on a positive amount. An offset
  // of -03:30 gives 210 minutes, then 3 and 30, and ends as "-03:30".
  out += offset < seconds{0} ? '-' : '+';
  // Zone offsets stay well below a day, so two digits each suffice.
  const int total = static_cast<int>(duration_cast<minutes>(offset < seconds{0} ? -offset : offset).count());
  const int h = total / 60, m = total % 60;
  out += static_cast<char>('0' + h / 10);
  out += static_cast<char>('0' + h % 10);
  out += ':';
  out += static_cast<char>('0' + m / 10);
  out += static_cast<char>('0' + m % 10);
  return out;
}

// Days of a BYDAY list in week order, Monday first.
constexpr std::string_view kWeekOrder[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

std::optional<std::string> move_weekdays(std::string_view values, int day_shift) {
  std::vector<std::string> moved;
  for (std::string_view v : split(values, ',')) {
    int index = -1;
    for (int i = 0; i < 7; ++i)
      if (kWeekOrder[i] == v) index = i;
    // A day with an ordinal, such as "1MO", matches no entry and makes the whole list unmovable.
    if (index < 0) return std::nullopt;
    // Adding 7 before the second modulo keeps the index from going negative. MO moved by -1 gives
    // -1, then 6, which is SU.
    moved.emplace_back(kWeekOrder[((index + day_shift) % 7 + 7) % 7]);
  }
  return join(moved, ",");
}

}  // namespace

Failure google_series_info_missing() { return fail(std::string(errors::kGoogleSeriesInfoMissing)); }
Failure google_rule_unsupported() { return fail(std::string(errors::kGoogleRuleUnsupported)); }

SeriesRepeat google_series_start(const Json& series, const RemoteCalendar& calendar) {
  const Json* recurrence = find_member(series, "recurrence");
  if (!recurrence || !recurrence->is_array()) return {};
  std::vector<std::string> lines;
  for (const Json& line : *recurrence) {
    if (!line.is_string()) return {};
    lines.push_back(line.get<std::string>());
  }
  const Json* start = find_member(series, "start");
  if (!start || !start->is_object()) return {};
  // The all-day form is tried first and needs no zone. A null date beside a date-time is not a
  // text and falls through to the timed form.
  if (const Json* day = find_member(*start, "date"); day && day->is_string())
    return repeat_from_rrule_lines(lines, day->get<std::string>(), true, std::nullopt);
  const Json* date_time = find_member(*start, "dateTime");
  if (!date_time || !date_time->is_string()) return {};
  // The calendar's zone is only a fallback; a text zone on the start replaces it.
  std::optional<std::string> zone = calendar.timeZone;
  if (const Json* z = find_member(*start, "timeZone"); z && z->is_string()) zone = z->get<std::string>();
  return repeat_from_rrule_lines(lines, date_time->get<std::string>(), false, zone);
}

Result<std::vector<std::string>> google_recurrence_lines(const Json& value) {
  std::vector<std::string> lines;
  if (value.is_null()) return lines;  // a single event has no lines
  if (!value.is_array()) return google_rule_unsupported();
  for (const Json& line : value) {
    if (!line.is_string()) return google_rule_unsupported();
    lines.push_back(line.get<std::string>());
  }
  return lines;
}

Result<tz::Instant> google_occurrence_instant(std::string_view text, tz::Zone zone) {
  if (text.size() == 10) {
    std::optional<date::sys_days> day = tz::parse_date(text);
    if (!day) return google_series_info_missing();
    std::optional<tz::UtcSeconds> midnight = unique_instant(zone, tz::LocalSeconds{day->time_since_epoch()});
    // An unreadable date reports missing series information, but a readable one whose midnight the
    // zone skips or repeats counts as an unsupported rule.
    if (!midnight) return google_rule_unsupported();
    return tz::Instant{*midnight, 0};
  }
  std::optional<tz::Instant> instant = tz::parse_rfc3339(text);
  if (!instant) return google_series_info_missing();
  return *instant;
}

Result<tz::LocalSeconds> google_occurrence_local(std::string_view text, tz::Zone zone) {
  if (text.size() == 10) {
    std::optional<date::sys_days> day = tz::parse_date(text);
    if (!day) return google_series_info_missing();
    // Unlike google_occurrence_instant, this does not check the midnight against the zone, so it
    // also works for a day whose midnight is skipped.
    return tz::LocalSeconds{day->time_since_epoch()};
  }
  std::optional<tz::Instant> instant = tz::parse_rfc3339(text);
  if (!instant) return google_series_info_missing();
  return tz::to_local(zone, instant->seconds);
}

Result<tz::Zone> google_series_time_zone(const Json& series) {
  std::string name = "UTC";
  const Json* start = find_member(series, "start");
  if (const Json* z = start ? find_member(*start, "timeZone") : nullptr; z && z->is_string())
    name = z->get<std::string>();
  tz::Zone zone = tz::find_zone(name);
  // Only an absent zone falls back to UTC. A named but unknown one is refused, since expanding the
  // rule in another zone could move its occurrences.
  if (!zone) return google_rule_unsupported();
  return zone;
}

// A null `dateTime` counts as absent: the all-day objects this library
// writes carry "dateTime": null next to their date.
Result<std::string> google_when_value(const Json& when) {
  if (!when.is_object()) return google_series_info_missing();
  const Json* chosen = find_member(when, "dateTime");
  if (!chosen || chosen->is_null()) chosen = find_member(when, "date");
  if (!chosen || !chosen->is_string()) return google_series_info_missing();
  return chosen->get<std::string>();
}

Result<std::string> json_require_text(const Json& value, std::string_view key) {
  const Json* m = find_member(value, key);
  if (!m || !m->is_string()) return google_series_info_missing();
  return m->get<std::string>();
}

Result<Json> google_when_object(tz::LocalSeconds local, bool all_day, tz::Zone zone) {
  Json out = Json::object();
  if (all_day) {
    // Flooring to days drops the time of day, so any local time on that day gives the same date.
    out["date"] = tz::format_date(date::sys_days{date::floor<date::days>(local).time_since_epoch()});
    out["dateTime"] = nullptr;
    out["timeZone"] = nullptr;
    return out;
  }
  std::optional<tz::UtcSeconds> instant = unique_instant(zone, local);
  if (!instant) return fail(std::string(errors::kDstGapTime));
  out["date"] = nullptr;
  // The offset is the local time minus the UTC time: 09:00 local at 07:00 UTC is written as
  // +02:00.
  out["dateTime"] = rfc3339_with_offset(local, local.time_since_epoch() - instant->time_since_epoch());
  out["timeZone"] = std::string(zone->name());
  return out;
}

// Callers append a fresh UNTIL or COUNT to what is left. Taking both out first keeps a rule from
// holding the two together, which iCalendar forbids. The other members keep their order.
std::vector<std::string> google_rule_parts(std::string_view body) {
  std::vector<std::string> parts;
  for (std::string_view m : split(body, ';'))
    if (!(m.size() >= 6 && (starts_with(m, "COUNT=") || starts_with(m, "UNTIL=")))) parts.emplace_back(m);
  return parts;
}

Result<GoogleSplitLines> google_split_lines(const Json& series, std::string_view occurrence) {
  tz::Zone zone = ZARP_TRY(google_series_time_zone(series));
  tz::Instant cut_instant = ZARP_TRY(google_occurrence_instant(occurrence, zone));
  // UNTIL is inclusive, so the cut is the last point before the occurrence: the day before for an
  // all-day series, one second before for a timed one. Splitting at 2026-03-10 gives 20260309, and
  // splitting at 2026-03-10T09:00:00Z gives 20260310T085959Z.
  std::string cut;
  if (all_day_series(series)) {
    tz::LocalSeconds local = ZARP_TRY(google_occurrence_local(occurrence, zone));
    cut = tz::format_compact_date(date::sys_days{date::floor<date::days>(local).time_since_epoch()} - date::days{1});
  } else {
    cut = tz::format_compact_utc(cut_instant.seconds - seconds{1});
  }

  const Json* recurrence = find_member(series, "recurrence");
  if (!recurrence || !recurrence->is_array()) return google_rule_unsupported();
  GoogleSplitLines out;
  for (const Json& element : *recurrence) {
    if (!element.is_string()) return google_rule_unsupported();
    const std::string& line = element.get_ref<const std::string&>();
    if (starts_with(line, "RRULE:")) {
      std::string_view body = std::string_view(line).substr(6);
      std::optional<uint32_t> count;
      std::optional<std::string_view> until;
      for (std::string_view m : split(body, ';')) {
        if (!count && starts_with(m, "COUNT=")) {
          count = parse_count(m.substr(6));
          if (!count) return google_rule_unsupported();
        } else if (!until && starts_with(m, "UNTIL=")) {
          until = m.substr(6);
        }
      }
      // Compact dates run from year to second in fixed widths, so comparing them as text orders
      // them by time. Such a rule stays whole with the old series and adds nothing to the new one.
      if (until && *until < std::string_view(cut)) {  // the rule ends before the occurrence
        out.trimmed.push_back(line);
        continue;
      }
      const std::string parts = join(google_rule_parts(body), ";");
      // Without COUNT the future series takes the line as it is, including an UNTIL of its own,
      // and only the old series gets a new end.
      if (!count) {
        out.trimmed.push_back("RRULE:" + parts + ";UNTIL=" + cut);
        out.future.push_back(line);
        continue;
      }
      // COUNT runs from the series' first start, so it has to be shared out. COUNT=10 with 3
      // earlier occurrences leaves the old rule ending at the cut and gives the new one COUNT=7.
      // With none earlier the old series gets no rule, and with all of them earlier the new one
      // gets none.
      uint32_t earlier = ZARP_TRY(occurrences_before(series, zone, line, cut_instant));
      if (earlier > 0) out.trimmed.push_back("RRULE:" + parts + ";UNTIL=" + cut);
      if (*count > earlier) out.future.push_back("RRULE:" + parts + ";COUNT=" + std::to_string(*count - earlier));
    } else if (starts_with(line, "RDATE") || starts_with(line, "EXDATE")) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) return google_rule_unsupported();
      const Json* start = find_member(series, "start");
      std::string start_text = ZARP_TRY(google_when_value(start ? *start : Json()));
      // Read in UTC whatever the series' zone is, because this start only completes the text for
      // the syntax check.
      tz::LocalSeconds start_utc = ZARP_TRY(google_occurrence_local(start_text, utc_zone()));
      if (!facility_accepts("DTSTART:" + tz::format_compact_local(start_utc) + "Z\nRRULE:FREQ=DAILY;COUNT=1\n" + line))
        return google_rule_unsupported();
      std::vector<std::string_view> values = split(std::string_view(line).substr(colon + 1), ',');
      std::vector<tz::UtcSeconds> dates = line_dates(line);
      // Values and dates are paired by index below. If one value gave no date, the later ones
      // would be sorted by the wrong instant, so the line is refused.
      if (values.size() != dates.size()) return google_rule_unsupported();
      std::vector<std::string> earlier, later;
      for (size_t i = 0; i < values.size(); ++i)
        (before(dates[i], cut_instant) ? earlier : later).emplace_back(values[i]);
      const std::string head = line.substr(0, colon);
      // A side that receives no values gets no line at all, rather than one with an empty list.
      if (!earlier.empty()) out.trimmed.push_back(head + ":" + join(earlier, ","));
      if (!later.empty()) out.future.push_back(head + ":" + join(later, ","));
    } else {
      // Any other line, such as an EXRULE, is refused instead of dropped, because losing it could
      // change which occurrences exist.
      return google_rule_unsupported();
    }
  }
  // EXDATE lines only take occurrences away. Without an RRULE or RDATE among the future lines the
  // new series would have nothing to repeat, so the split is refused.
  bool has_occurrences = false;
  for (const std::string& line : out.future) has_occurrences |= !starts_with(line, "EXDATE");
  if (!has_occurrences) return google_rule_unsupported();
  return out;
}

Result<std::vector<std::string>> google_shift_lines(const std::vector<std::string>& lines, seconds delta, int day_shift,
                                                    bool series_all_day, bool new_all_day, tz::Zone zone) {
  // When neither the time nor the kind of series changes, date lists and UNTIL are copied word for
  // word instead of being parsed and written again.
  const bool unchanged = delta == seconds{0} && series_all_day == new_all_day;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (!starts_with(line, "RRULE:")) {
      if (unchanged) {
        out.push_back(line);
        continue;
      }
      size_t colon = line.find(':');
      if (colon == std::string::npos) return google_rule_unsupported();
      if (!facility_accepts(std::string(kProbeHead) + line)) return google_rule_unsupported();
      // Keeps the bare property name. The old parameters are dropped, because the line is written
      // again below with either VALUE=DATE or the TZID of `zone`.
      const std::string name = line.substr(0, line.find_first_of(";:"));
      if (name != "EXDATE" && name != "RDATE") return google_rule_unsupported();
      std::vector<std::string_view> values = split(std::string_view(line).substr(colon + 1), ',');
      std::vector<tz::UtcSeconds> dates = line_dates(line);
      std::vector<std::string> moved;
      for (size_t i = 0; i < values.size() && i < dates.size(); ++i) {
        tz::LocalSeconds local;
        // A bare date is taken as its local midnight, while a date-time is first turned into wall
        // time in `zone`. Adding delta to wall time keeps an exclusion in step with its
        // occurrence: one at 09:00 moved by an hour lands on 10:00 in summer and in winter.
        if (values[i].size() == 8) {
          std::optional<date::sys_days> day = tz::parse_compact_date(values[i]);
          if (!day) return google_rule_unsupported();
          local = tz::LocalSeconds{day->time_since_epoch()};
        } else {
          local = tz::to_local(zone, dates[i]);
        }
        local += delta;
        moved.push_back(new_all_day
                            ? tz::format_compact_date(date::sys_days{date::floor<date::days>(local).time_since_epoch()})
                            : tz::format_compact_local(local));
      }
      out.push_back(new_all_day ? name + ";VALUE=DATE:" + join(moved, ",")
                                : name + ";TZID=" + std::string(zone->name()) + ":" + join(moved, ","));
      continue;
    }

    std::vector<std::string_view> members = split(std::string_view(line).substr(6), ';');
    // Found in a pass of its own because FREQ may stand after BYDAY in the line.
    bool daily_or_weekly = false;
    for (std::string_view m : members) daily_or_weekly |= m == "FREQ=DAILY" || m == "FREQ=WEEKLY";
    std::vector<std::string> rewritten;
    for (std::string_view m : members) {
      // The shortest names handled below, "BYDAY=" and "UNTIL=", have six characters, so a shorter
      // member cannot match and is copied.
      if (m.size() < 6) {
        rewritten.emplace_back(m);
      } else if (starts_with(m, "BYDAY=")) {
        if (day_shift == 0) {
          rewritten.emplace_back(m);
          continue;
        }
        // In a daily or weekly rule the days can follow the start: moved from Tuesday to
        // Wednesday, "TU,TH" becomes "WE,FR". In a monthly or yearly rule a weekday picks dates by
        // its place in the period, and renaming it would not move each date by one day.
        if (!daily_or_weekly) return google_rule_unsupported();
        std::optional<std::string> days = move_weekdays(m.substr(6), day_shift);
        if (!days) return google_rule_unsupported();
        rewritten.push_back("BYDAY=" + *days);
      } else if (starts_with(m, "BYMONTHDAY=") || starts_with(m, "BYYEARDAY=") || starts_with(m, "BYMONTH=") ||
                 starts_with(m, "BYWEEKNO=")) {
        // These members name fixed parts of the calendar. The day after BYMONTHDAY=31, for
        // example, lies in another month, so a shift by days has no plain rewrite. A change of
        // time within the same day leaves them valid.
        if (day_shift != 0) return google_rule_unsupported();
        rewritten.emplace_back(m);
      } else if (starts_with(m, "BYHOUR=") || starts_with(m, "BYMINUTE=") || starts_with(m, "BYSECOND=")) {
        // These set the time of day apart from the start, so they would contradict a moved start
        // or a series that changes its kind.
        if (!unchanged) return google_rule_unsupported();
        rewritten.emplace_back(m);
      } else if (starts_with(m, "UNTIL=")) {
        if (unchanged) {
          rewritten.emplace_back(m);
          continue;
        }
        std::string_view value = m.substr(6);
        tz::LocalSeconds local;
        if (value.size() == 8) {
          std::optional<date::sys_days> day = tz::parse_compact_date(value);
          if (!day) return google_rule_unsupported();
          // A date as UNTIL covers that whole day, so it counts as the day's last second. 20260310
          // moved by two hours becomes 01:59:59 on 11 March and still includes an evening
          // occurrence pushed past midnight.
          local = tz::LocalSeconds{day->time_since_epoch()} + hours{23} + minutes{59} + seconds{59};
        } else {
          std::optional<tz::LocalSeconds> wall;
          if (value.size() == 16 && value.back() == 'Z') wall = tz::parse_compact_local(value.substr(0, 15));
          // Only the UTC form is accepted for a date-time; a wall time without "Z" is refused.
          if (!wall) return google_rule_unsupported();
          local = tz::to_local(zone, tz::UtcSeconds{wall->time_since_epoch()});
        }
        local += delta;
        if (new_all_day) {
          rewritten.push_back(
              "UNTIL=" + tz::format_compact_date(date::sys_days{date::floor<date::days>(local).time_since_epoch()}));
        } else {
          // UNTIL goes back to UTC, which needs a local time that names one instant. An end in a
          // clock change is refused rather than guessed.
          std::optional<tz::UtcSeconds> instant = unique_instant(zone, local);
          if (!instant) return google_rule_unsupported();
          rewritten.push_back("UNTIL=" + tz::format_compact_utc(*instant));
        }
      } else {
        // Members that do not depend on the start's date or time, such as FREQ, INTERVAL and
        // COUNT, pass through as they are.
        rewritten.emplace_back(m);
      }
    }
    out.push_back("RRULE:" + join(rewritten, ";"));
  }
  return out;
}

// Builds the array from the input alone, so RDATE and EXDATE lines of an existing series are not
// carried over.
Result<Json> google_repeat_lines(const CalendarEventInput& input) {
  std::optional<std::string> rule = ZARP_TRY(repeat_to_rrule(input));
  Json lines = Json::array();
  if (rule) lines.push_back(*rule);
  return lines;
}

}  // namespace zarp::calendar
