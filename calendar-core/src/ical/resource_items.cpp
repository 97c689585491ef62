/*
 * Splits unfolded calendar text into VEVENT blocks and single outside lines, finds the master or
 * one override among them, and joins the items back into text. Block lookups read just the event's
 * own lines, so an alarm's properties are not mistaken for the event's. Overrides are matched by
 * the time their RECURRENCE-ID names, and a new RECURRENCE-ID style line is built in the form of
 * the given DTSTART line.
 */
#include "zarp/calendar/ical/resource_items.h"

#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/content_writer.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/ical/time_values.h"

namespace zarp::calendar {

// Outside a block each non-empty line becomes its own item, in order, so the indices found later
// refer to positions in this list. The marker test is exact, so names must already be in upper
// case, as unfolding leaves them.
std::vector<IcsItem> ics_split_items(std::string_view unfolded) {
  std::vector<IcsItem> items;
  IcsItem block{true, {}};
  int depth = 0;
  for (std::string_view raw : text_lines(unfolded)) {
    std::string_view line = trim_space_end(raw);
    if (line.empty()) continue;
    if (depth == 0) {
      if (line == "BEGIN:VEVENT") {
        block.lines.assign(1, std::string(line));
        depth = 1;
      } else {
        items.push_back(IcsItem{false, {std::string(line)}});
      }
      continue;
    }
    block.lines.emplace_back(line);
    if (line.size() > 5 && line.starts_with("BEGIN:")) {
      ++depth;
    } else if (line.starts_with("END:")) {
      // Component names are not matched: an END closes the innermost level, and at depth 1 it ends
      // the event.
      if (depth > 1) {
        --depth;
      } else {
        items.push_back(std::move(block));
        block = IcsItem{true, {}};
        depth = 0;
      }
    }
  }
  // A block still open at the end of the text is kept with the lines it has.
  if (depth > 0) items.push_back(std::move(block));
  return items;
}

std::string ics_items_text(const std::vector<IcsItem>& items) {
  std::vector<std::string> lines;
  for (const auto& item : items) lines.insert(lines.end(), item.lines.begin(), item.lines.end());
  return ics_join_lines(lines);
}

std::optional<std::string> ics_block_property(const std::vector<std::string>& block, std::string_view name) {
  int depth = 0;
  for (const auto& line : block) {
    if (line.starts_with("BEGIN:")) ++depth;
    // The test sits between the two depth changes, so a nested component's BEGIN and END lines are
    // both seen at depth 2 and skipped.
    if (depth == 1 && ics_line_name(line) == name) return line;
    if (line.starts_with("END:")) --depth;
  }
  return std::nullopt;
}

Result<size_t> ics_master_index(const std::vector<IcsItem>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].is_block && !ics_block_property(items[i].lines, "RECURRENCE-ID")) return i;
  return fail(std::string(errors::kIcsNoMaster));
}

std::optional<size_t> ics_override_index(const std::vector<IcsItem>& items, std::string_view occurrence_start) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_block) continue;
    auto line = ics_block_property(items[i].lines, "RECURRENCE-ID");
    if (!line) continue;
    auto time = ics_line_time(*line);
    if (time && same_event_time(*time, occurrence_start)) return i;
  }
  return std::nullopt;
}

// 2024-03-01T09:00:00Z equals 2024-03-01T10:00:00+01:00. Dates and floating times do not parse
// here and must match as text.
bool same_event_time(std::string_view a, std::string_view b) {
  auto x = parse_rfc3339_offset(a), y = parse_rfc3339_offset(b);
  if (x && y) return x->utc == y->utc && x->nanos == y->nanos;
  return a == b;
}

std::optional<std::string> ics_line_time(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view head = line.substr(0, colon);
  auto zone = ics_property_tzid(line, head.substr(0, head.find(';')));
  auto time = ics_read_time(line.substr(colon + 1), zone);
  if (!time) return std::nullopt;
  return time->text;
}

Result<std::string> ics_occurrence_line(std::string_view name, std::string_view dtstart_line,
                                        std::string_view occurrence_start) {
  auto bad = [] { return fail(std::string(errors::kIcsBadOccurrence)); };
  std::string out(name);
  // VALUE=DATE is also a prefix of VALUE=DATE-TIME, hence the second search.
  bool date_form = dtstart_line.find("VALUE=DATE") != std::string_view::npos &&
                   dtstart_line.find("VALUE=DATE-TIME") == std::string_view::npos;
  if (date_form) {
    if (occurrence_start.size() < 10) return bad();
    return out + ";VALUE=DATE:" + replace_all(occurrence_start.substr(0, 10), "-", "");
  }
  auto instant = parse_rfc3339_offset(occurrence_start);
  if (!instant) return bad();
  size_t colon = dtstart_line.find(':');
  std::string_view head = dtstart_line.substr(0, colon);
  auto zone = ics_property_tzid(dtstart_line, head.substr(0, head.find(';')));
  if (zone) {
    if (!zone_known(*zone)) return bad();
    // The offset is the one in force at the occurrence, not at DTSTART: for Europe/Berlin,
    // 2024-07-01T07:00:00Z gives 20240701T090000, while the same UTC time in January gives 080000.
    auto offset = zone_offset_at(*zone, instant->utc);
    LocalSeconds local{instant->utc.time_since_epoch() + offset};
    if (!in_writable_range(local)) return bad();
    return out + ";TZID=" + *zone + ":" + format_compact_date_time(local);
  }
  if (dtstart_line.ends_with('Z')) {
    LocalSeconds utc{instant->utc.time_since_epoch()};
    if (!in_writable_range(utc)) return bad();
    return out + ":" + format_compact_date_time(utc) + "Z";
  }
  // A floating start keeps the wall time as written: 09:00:00+02:00 gives 090000.
  LocalSeconds wall{instant->utc.time_since_epoch() + instant->offset};
  return out + ":" + format_compact_date_time(wall);
}

}  // namespace zarp::calendar
