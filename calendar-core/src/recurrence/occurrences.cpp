#include "zarp/calendar/recurrence/occurrences.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "rrule_engine.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;

// A rule is never stepped more than this many times (every period looked at
// and every time listed is one step, some 10 to 30 ns). Rules without COUNT
// jump to the window, so only a COUNT rule with a huge count long before the
// window (SECONDLY since 1970, say), or a rule whose filters match almost
// nothing, gets here: it counts as stopped instead of holding the thread.
constexpr size_t kStepBound = 2'000'000;
// Local and UTC times differ by less than a day, so this margin around the
// bounds never loses an occurrence.
constexpr auto kZoneMargin = date::days{2};

Failure refuse(std::string_view why) { return fail("recurrence text refused: " + std::string(why)); }

// Views into the text being read.
struct Line {
  std::string_view name;
  std::string_view params;  // ";..." including the leading ';', or empty
  std::string_view value;
};

std::optional<Line> split_line(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view head = text.substr(0, colon);
  size_t semi = head.find(';');
  Line line;
  line.name = head.substr(0, semi);
  if (semi != std::string_view::npos) line.params = head.substr(semi);
  line.value = text.substr(colon + 1);
  return line;
}

// Whether `key` is `upper_name` (given in upper case): parameter names are
// read in any case.
bool same_name(std::string_view key, std::string_view upper_name) {
  if (key.size() != upper_name.size()) return false;
  for (size_t i = 0; i < key.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(key[i])) != upper_name[i]) return false;
  return true;
}

std::optional<std::string_view> param(std::string_view params, std::string_view name) {
  size_t pos = 0;
  while (pos < params.size()) {
    size_t next = params.find(';', pos + 1);
    std::string_view item =
        params.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
    size_t eq = item.find('=');
    if (eq != std::string_view::npos && same_name(item.substr(0, eq), name)) {
      std::string_view v = item.substr(eq + 1);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
    if (next == std::string_view::npos) break;
    pos = next;
  }
  return std::nullopt;
}

// One RDATE/EXDATE value: a UTC time, a wall time in the line's TZID (or the
// series zone), a date (midnight in that zone) or a period (its start).
Result<std::optional<tz::UtcSeconds>> date_list_value(std::string_view value, const tz::WallZone& zone) {
  size_t slash = value.find('/');
  if (slash != std::string_view::npos) value = value.substr(0, slash);
  if (value.size() == 16 && value.back() == 'Z') {
    std::optional<tz::LocalSeconds> wall = tz::parse_compact_local(value.substr(0, 15));
    if (!wall) return refuse("date value");
    return std::optional<tz::UtcSeconds>(tz::UtcSeconds{wall->time_since_epoch()});
  }
  std::optional<tz::LocalSeconds> local;
  if (value.size() == 8) {
    std::optional<date::sys_days> day = tz::parse_compact_date(value);
    if (day) local = tz::LocalSeconds{day->time_since_epoch()};
  } else {
    local = tz::parse_compact_local(value);
  }
  if (!local) return refuse("date value");
  return std::optional<tz::UtcSeconds>(zone.to_utc(*local));
}

Result<tz::WallZone> look_up(const ZoneLookup& lookup, std::string_view tzid) {
  std::optional<tz::WallZone> zone;
  if (lookup) zone = lookup(tzid);
  else if (tz::Zone iana = tz::find_zone(tzid)) zone = tz::WallZone(iana);
  if (!zone) return refuse("unknown TZID");
  return *zone;
}

Result<std::vector<tz::UtcSeconds>> date_list(const Line& line, const tz::WallZone& series_zone,
                                              const ZoneLookup& lookup) {
  tz::WallZone zone = series_zone;
  if (std::optional<std::string_view> tzid = param(line.params, "TZID")) zone = ZARP_TRY(look_up(lookup, *tzid));
  std::vector<tz::UtcSeconds> out;
  size_t pos = 0;
  while (true) {
    size_t comma = line.value.find(',', pos);
    std::string_view item =
        line.value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    std::optional<tz::UtcSeconds> instant = ZARP_TRY(date_list_value(item, zone));
    if (instant) out.push_back(*instant);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

// Steps one RRULE through wall-clock times and keeps the instants in
// [after, before]; `enough` in-range instants end the walk early. Answers
// whether the step bound stopped it.
Result<bool> walk_rule(std::string_view value, const tz::WallZone& zone, tz::LocalSeconds dtstart, tz::UtcSeconds after,
                       tz::UtcSeconds before, size_t enough, std::vector<tz::UtcSeconds>& out) {
  rrule::Rule rule = ZARP_TRY(rrule::parse_rule(value));
  std::optional<tz::LocalSeconds> until;
  if (rule.until) {
    switch (rule.until->kind) {
      case rrule::Until::Kind::date:
        // A date UNTIL on a date-time series ends with that whole day.
        until = rule.until->wall + hours{23} + minutes{59} + seconds{59};
        break;
      case rrule::Until::Kind::utc: until = zone.to_local(tz::UtcSeconds{rule.until->wall.time_since_epoch()}); break;
      case rrule::Until::Kind::floating: until = rule.until->wall; break;
    }
  }
  rrule::Walker walker(rule, dtstart, until, kStepBound);
  const tz::LocalSeconds local_after = zone.to_local(after);
  const tz::LocalSeconds last = zone.to_local(before) + kZoneMargin;
  if (!rule.count) walker.skip_to(local_after - kZoneMargin);

  // A wall time the clock skips is kept and counts for COUNT: RFC 5545 reads
  // it with the offset before the jump, as it reads a DATE-TIME (python-dateutil
  // and libical list it the same way).
  std::optional<tz::LocalToUtc> cursor;
  if (zone.iana()) cursor.emplace(zone.iana());
  size_t kept = 0;
  int64_t walls[256];
  // Never more wall times than the walk one at a time would draw before
  // `enough`, so the walker stops (or runs out of steps) at the same place.
  while (kept < enough) {
    const size_t n = walker.next_batch(last, walls, std::min(std::size(walls), enough - kept));
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      const tz::LocalSeconds local{seconds{walls[i]}};
      const tz::UtcSeconds instant = cursor ? cursor->wall(local) : zone.to_utc(local);
      if (instant < after || instant > before) continue;
      // Room for a batch at a time, still doubling.
      if (out.size() == out.capacity()) out.reserve(std::max(out.capacity() * 2, out.size() + n - i));
      out.push_back(instant);
      ++kept;
    }
  }
  return walker.exhausted();
}

}  // namespace

Result<OccurrenceList> list_occurrences(std::string_view text, tz::UtcSeconds after, tz::UtcSeconds before,
                                        size_t limit, const ZoneLookup& lookup) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (!raw.empty()) {
      std::optional<Line> line = split_line(raw);
      if (!line) return refuse("line without value");
      lines.push_back(std::move(*line));
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (lines.empty() || lines[0].name != "DTSTART") return refuse("no DTSTART");

  const Line& start_line = lines[0];
  tz::WallZone zone(tz::find_zone("UTC"));
  tz::LocalSeconds dtstart;
  if (std::optional<std::string_view> tzid = param(start_line.params, "TZID")) {
    zone = ZARP_TRY(look_up(lookup, *tzid));
    std::optional<tz::LocalSeconds> local = tz::parse_compact_local(start_line.value);
    if (!local) return refuse("DTSTART");
    dtstart = *local;
  } else {
    if (start_line.value.size() != 16 || start_line.value.back() != 'Z') return refuse("DTSTART");
    std::optional<tz::LocalSeconds> wall = tz::parse_compact_local(start_line.value.substr(0, 15));
    if (!wall) return refuse("DTSTART");
    dtstart = *wall;
  }

  std::vector<tz::UtcSeconds> found;
  std::set<tz::UtcSeconds> excluded;
  std::vector<const Line*> rules;
  for (size_t i = 1; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.name == "RRULE") {
      if (!line.params.empty()) return refuse("RRULE parameters");
      rules.push_back(&line);
    } else if (line.name == "RDATE") {
      std::vector<tz::UtcSeconds> dates = ZARP_TRY(date_list(line, zone, lookup));
      found.insert(found.end(), dates.begin(), dates.end());
    } else if (line.name == "EXDATE") {
      std::vector<tz::UtcSeconds> dates = ZARP_TRY(date_list(line, zone, lookup));
      excluded.insert(dates.begin(), dates.end());
    } else {
      return refuse("unknown line");
    }
  }

  bool stopped = false;
  const size_t enough = limit + excluded.size();
  for (const Line* rule : rules)
    stopped |= ZARP_TRY(walk_rule(rule->value, zone, dtstart, after, before, enough, found));
  // DTSTART is the first instance of the set; with an RRULE the iterator gives it.
  if (rules.empty()) {
    found.push_back(zone.to_utc(dtstart));
  }

  // One rule without RDATE lists its instants in order already.
  if (!std::is_sorted(found.begin(), found.end())) std::sort(found.begin(), found.end());
  // Once each, within the bounds, not excluded, at most the limit: kept in
  // place, and the list becomes the answer.
  OccurrenceList out;
  out.stopped = stopped;
  size_t kept = 0;
  std::optional<tz::UtcSeconds> previous;
  for (const tz::UtcSeconds t : found) {
    if (previous == t) continue;
    previous = t;
    if (t < after || t > before || (!excluded.empty() && excluded.count(t))) continue;
    if (kept == limit) {
      out.stopped = true;
      break;
    }
    found[kept++] = t;
  }
  found.resize(kept);
  out.instants = std::move(found);
  if (out.instants.size() == limit) out.stopped = true;
  return out;
}

}  // namespace zarp::calendar
