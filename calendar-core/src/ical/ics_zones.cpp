#include "zarp/calendar/ical/ics_zones.h"

#include <algorithm>
#include <vector>

#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/recurrence/occurrences.h"
#include "zarp/calendar/winzones/windows_zones.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;

std::optional<IcsZone> iana_zone(std::string_view name) {
  tz::Zone zone = tz::find_zone(name);
  if (!zone) return std::nullopt;
  return IcsZone{tz::WallZone(zone), std::string(name)};
}

// The IANA name at the end of a TZID that a program prefixed with its own
// path ("/mozilla.org/20070129_1/America/New_York",
// "/freeassociation.sourceforge.net/Tzfile/America/Argentina/Buenos_Aires"):
// the longest tail after a "/" that names a zone.
std::optional<IcsZone> iana_zone_at_end(std::string_view tzid) {
  for (size_t at = tzid.find('/'); at != std::string_view::npos; at = tzid.find('/', at + 1))
    if (std::optional<IcsZone> zone = iana_zone(tzid.substr(at + 1))) return zone;
  return std::nullopt;
}

// "+0100", "-0500", "+053000".
std::optional<seconds> read_utc_offset(std::string_view value) {
  value = trim_space(value);
  if ((value.size() != 5 && value.size() != 7) || (value[0] != '+' && value[0] != '-')) return std::nullopt;
  int64_t parts[3] = {0, 0, 0};
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    parts[(i - 1) / 2] = parts[(i - 1) / 2] * 10 + (value[i] - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  seconds total{parts[0] * 3600 + parts[1] * 60 + parts[2]};
  return value[0] == '-' ? -total : total;
}

// The RRULE of an onset, with a UTC UNTIL moved into the wall-clock frame the
// onsets are listed in (wall time of the offset before the change).
std::string rule_in_wall_frame(std::string rule, seconds from) {
  std::string upper = ascii_upper(rule);
  size_t at = upper.find("UNTIL=");
  if (at == std::string::npos) return rule;
  size_t begin = at + 6;
  size_t end = std::min(rule.find(';', begin), rule.size());
  std::string_view until = std::string_view(rule).substr(begin, end - begin);
  std::string moved;
  if (until.size() == 16 && (until.back() == 'Z' || until.back() == 'z')) {
    std::optional<tz::LocalSeconds> utc = tz::parse_compact_local(until.substr(0, 15));
    if (!utc) return rule;
    moved = tz::format_compact_utc(tz::UtcSeconds{utc->time_since_epoch()} + from);
  } else if (until.size() == 15) {
    moved = std::string(until) + "Z";
  } else {
    return rule;
  }
  return rule.replace(begin, end - begin, moved);
}

struct Onset {
  tz::UtcSeconds at;
  seconds from;
  seconds to;
};

// The onsets of one STANDARD or DAYLIGHT component.
void component_onsets(std::string_view lines, std::vector<Onset>& out) {
  std::optional<std::string> start = ics_property_value(lines, "DTSTART");
  std::optional<std::string> from_text = ics_property_value(lines, "TZOFFSETFROM");
  std::optional<std::string> to_text = ics_property_value(lines, "TZOFFSETTO");
  if (!start || !from_text || !to_text) return;
  std::optional<seconds> from = read_utc_offset(*from_text), to = read_utc_offset(*to_text);
  // A DATE start (some exporters write the onset's day alone) is its midnight.
  const std::string_view start_value = trim_space(*start);
  std::optional<tz::LocalSeconds> wall = tz::parse_compact_local(start_value);
  if (!wall && start_value.size() == 8)
    if (std::optional<date::sys_days> day = tz::parse_compact_date(start_value))
      wall = tz::LocalSeconds{day->time_since_epoch()};
  if (!from || !to || !wall) return;
  std::vector<tz::LocalSeconds> walls{*wall};

  // The rule and dates are listed in a frame where wall time reads as UTC.
  std::string text = "DTSTART:" + tz::format_compact_local(*wall) + "Z";
  bool repeats = false;
  for (std::string_view line : text_lines(lines)) {
    std::string_view name = ics_line_name(line);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = trim_space(line.substr(colon + 1));
    if (ascii_iequals(name, "RRULE")) {
      text += "\nRRULE:" + rule_in_wall_frame(std::string(value), *from);
      repeats = true;
    } else if (ascii_iequals(name, "RDATE")) {
      text += "\nRDATE:" + std::string(value);
      repeats = true;
    }
  }
  if (repeats) {
    // Onsets before 1900 matter to no calendar we show; the table ends in 2200.
    const tz::UtcSeconds earliest{date::sys_days{date::year{1900} / 1 / 1}};
    const tz::UtcSeconds latest{date::sys_days{date::year{2200} / 1 / 1}};
    const tz::UtcSeconds first{wall->time_since_epoch()};
    Result<OccurrenceList> listed = list_occurrences(text, std::max(first, earliest), latest, 10000);
    if (listed.ok())
      for (tz::UtcSeconds t : listed->instants) walls.push_back(tz::LocalSeconds{t.time_since_epoch()});
  }
  for (tz::LocalSeconds w : walls) out.push_back(Onset{tz::UtcSeconds{w.time_since_epoch()} - *from, *from, *to});
}

}  // namespace

std::optional<tz::OffsetRules> vtimezone_offset_rules(std::string_view lines) {
  std::vector<Onset> onsets;
  std::string component;
  bool inside = false;
  for (std::string_view line : text_lines(lines)) {
    if (line == "BEGIN:STANDARD" || line == "BEGIN:DAYLIGHT") {
      inside = true;
      component.clear();
    } else if (line == "END:STANDARD" || line == "END:DAYLIGHT") {
      if (inside) component_onsets(component, onsets);
      inside = false;
    } else if (inside) {
      component.append(line).push_back('\n');
    }
  }
  if (onsets.empty()) return std::nullopt;
  std::stable_sort(onsets.begin(), onsets.end(), [](const Onset& a, const Onset& b) { return a.at < b.at; });
  tz::OffsetRules rules;
  rules.initial = onsets.front().from;
  for (const Onset& onset : onsets) {
    if (!rules.transitions.empty() && rules.transitions.back().first == onset.at) continue;
    rules.transitions.emplace_back(onset.at, onset.to);
  }
  return rules;
}

void VtimezoneCollector::feed(std::string_view piece) {
  size_t pos = 0;
  while (pos < piece.size()) {
    size_t nl = piece.find('\n', pos);
    if (nl == std::string_view::npos) {
      partial_line_.append(piece.substr(pos));
      return;
    }
    if (partial_line_.empty()) {
      line(piece.substr(pos, nl - pos));  // the common case: no copy
    } else {
      partial_line_.append(piece.substr(pos, nl - pos));
      line(partial_line_);
      partial_line_.clear();
    }
    pos = nl + 1;
  }
}

void VtimezoneCollector::line(std::string_view text) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (!inside_) {
    if (text == "BEGIN:VTIMEZONE") {
      inside_ = true;
      current_.clear();
    }
    return;
  }
  if (text == "END:VTIMEZONE") {
    inside_ = false;
    // The component's own TZID, not one of its sub-components' lines.
    if (std::optional<std::string> tzid = ics_property_value(ics_strip_nested_components(current_), "TZID"))
      found_.emplace(*tzid, std::move(current_));
    current_.clear();
    return;
  }
  current_.append(text).push_back('\n');
}

IcsZones IcsZones::from_text(std::string_view unfolded_text, std::optional<std::string> floating_zone) {
  VtimezoneCollector collector;
  // Only a line "BEGIN:VTIMEZONE" opens a definition: a text without one
  // (most feeds name IANA zones) is not walked line by line.
  if (find_anchored(unfolded_text, "BEGIN:VTIMEZONE", 6) != std::string_view::npos) {
    collector.feed(unfolded_text);
    collector.feed("\n");
  }
  return from_definitions(collector.take(), std::move(floating_zone));
}

IcsZones IcsZones::from_definitions(std::map<std::string, std::string> definitions,
                                    std::optional<std::string> floating_zone) {
  IcsZones zones;
  if (floating_zone) zones.floating_ = iana_zone(*floating_zone);
  auto defined = std::make_shared<std::map<std::string, IcsZone>>();
  for (auto& [tzid, lines] : definitions) {
    if (tz::find_zone(tzid) || windows_zone_lookup(tzid)) continue;  // resolved before the file's definition
    std::optional<IcsZone> zone = iana_zone_at_end(tzid);
    std::string own = ics_strip_nested_components(lines);
    if (!zone)
      if (std::optional<std::string> location = ics_property_value(own, "X-LIC-LOCATION")) zone = iana_zone(*location);
    if (!zone)
      if (std::optional<tz::OffsetRules> rules = vtimezone_offset_rules(lines))
        zone = IcsZone{tz::WallZone(std::make_shared<const tz::OffsetRules>(std::move(*rules))), std::nullopt};
    if (zone) defined->emplace(tzid, std::move(*zone));
  }
  zones.defined_ = std::move(defined);
  return zones;
}

std::optional<IcsZone> IcsZones::resolve(std::string_view tzid) const {
  if (std::optional<IcsZone> zone = iana_zone(tzid)) return zone;
  if (std::optional<std::string_view> windows = windows_zone_lookup(tzid)) return iana_zone(*windows);
  if (defined_)
    if (auto found = defined_->find(std::string(tzid)); found != defined_->end()) return found->second;
  // Such a name without a VTIMEZONE of its own (Thunderbird and Evolution
  // leave it out for zones every reader knows) is read as with one.
  return iana_zone_at_end(tzid);
}

std::optional<IcsZone> IcsZones::reading_zone(const std::optional<std::string>& tzid) const {
  if (tzid)
    if (std::optional<IcsZone> zone = resolve(*tzid)) return zone;
  return floating_;
}

}  // namespace zarp::calendar
