/*
 * Turns an event input into iCalendar lines and merges them into stored calendar text.
 * ics_event_lines generates the properties; ics_rewrite_event_lines copies the old text, leaves
 * out what is being replaced and puts the generated lines before END:VEVENT. ics_update_event
 * picks the route by recurrence scope: a plain rewrite, an override of one occurrence, or a change
 * to the series master. ics_delete_occurrence takes one occurrence out of a series. Update and
 * delete expect unfolded text, and a failure returns an error instead of partly changed text.
 */
#include "zarp/calendar/caldav/ics_writer.h"

#include <cstdio>
#include <optional>

#include "zarp/calendar/caldav/utc_stamp.h"
#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/content_writer.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/ical/time_values.h"
#include "zarp/calendar/recurrence/repeat_rule.h"

namespace zarp::calendar {

namespace {

// The instant of an RFC 3339 text in nanoseconds since 1970, with its offset.
struct Moment {
  // 64 bits of nanoseconds reach only about 292 years either side of 1970, too few for four-digit
  // years.
  __int128 nanos;
  // Kept so that a shifted time can be written back at the offset it was read with.
  std::chrono::seconds offset;
};

std::optional<Moment> read_moment(std::string_view text) {
  auto parsed = parse_rfc3339_offset(text);
  if (!parsed) return std::nullopt;
  return Moment{static_cast<__int128>(parsed->utc.time_since_epoch().count()) * 1000000000 + parsed->nanos,
                parsed->offset};
}

// YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+hh:mm at a fixed offset.
std::optional<std::string> fixed_offset_text(__int128 nanos, std::chrono::seconds offset) {
  __int128 secs = nanos / 1000000000;
  int64_t frac = static_cast<int64_t>(nanos % 1000000000);
  // Division rounds toward zero, so instants before 1970 need a borrow: -1 ns gives secs 0 and
  // frac -1, corrected to secs -1 and frac 999999999.
  if (frac < 0) {
    frac += 1000000000;
    secs -= 1;
  }
  LocalSeconds local{std::chrono::seconds{static_cast<int64_t>(secs) + offset.count()}};
  if (secs > (int64_t{1} << 50) || secs < -(int64_t{1} << 50) || !in_writable_range(local)) return std::nullopt;
  std::string text = format_local_date_time(local);
  if (frac != 0) {
    char buf[16];
    // Picks the shortest of the three lengths that loses nothing: 500000000 ns gives ".500",
    // 1500000 ns gives ".001500".
    if (frac % 1000000 == 0) std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(frac / 1000000));
    else if (frac % 1000 == 0) std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac / 1000));
    else std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    text += buf;
  }
  return text + format_offset(offset);
}

std::string utc_compact(tz::UtcSeconds instant) { return tz::format_compact_utc(instant); }

// The local wall time of an RFC 3339 text in a zone, YYYYMMDDTHHMMSS.
Result<std::string> local_in_zone(std::string_view rfc3339, tz::Zone zone) {
  // The text's own offset fixes the instant and the zone is applied afterwards:
  // 2024-07-01T10:00:00+02:00 in America/New_York gives 20240701T040000. Fractions of a second are
  // dropped.
  auto instant = tz::parse_rfc3339(rfc3339);
  if (!instant) return failure(errors::kIcsBadEventTime);
  return tz::format_compact_local(tz::to_local(zone, instant->seconds));
}

std::string zone_name(const CalendarEventInput& input) { return input.timeZone.value_or("UTC"); }

// A missing or unknown status falls through to NEEDS-ACTION, the iCalendar value for no answer
// yet.
std::string attendee_state(const std::optional<std::string>& status) {
  if (status == "accepted") return "ACCEPTED";
  if (status == "declined") return "DECLINED";
  if (status == "tentative") return "TENTATIVE";
  return "NEEDS-ACTION";
}

std::string attendee_line(const EventAttendee& attendee) {
  // Carets are doubled before quotes become ^', otherwise the caret of a fresh ^' would be doubled
  // too. The name A"^ thus becomes A^'^^.
  std::string name = replace_all(attendee.displayName.value_or(""), "^", "^^");
  name = replace_all(name, "\"", "^'");
  // Line breaks in a name become spaces, so they do not make check_lines refuse the event. The
  // email gets no such treatment, and a break in it is refused.
  name = replace_all(name, "\r", " ");
  name = replace_all(name, "\n", " ");
  // SCHEDULE-AGENT=CLIENT tells the server that the client takes care of invitations, so the
  // server should not send its own.
  return "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=" +
         std::string(attendee.optional == true ? "OPT-PARTICIPANT" : "REQ-PARTICIPANT") +
         ";PARTSTAT=" + attendee_state(attendee.responseStatus) + ";CN=\"" + name + "\":mailto:" + attendee.email;
}

// No generated line may carry a control character: whatever the caller
// checked, an address or value with CR or LF must not add lines of its own.
Status check_lines(const std::vector<std::string>& lines) {
  for (const auto& line : lines)
    if (has_line_breaking_control(line)) return failure(errors::kIcsControlCharacter);
  return ok();
}

// Recognizes the generated lines that must be held back when the stored schedule is kept.
bool is_schedule_line(std::string_view line) {
  std::string_view name = ics_line_name(line);
  return name == "DTSTART" || name == "DTEND" || name == "DURATION";
}

// Calls `visit(line, depth)` for each line of a block, depth counted like the
// block property lookup: BEGIN raises before the line, END lowers after it.
template <typename Visit>
void walk_block(const std::vector<std::string>& block, Visit visit) {
  // In an event block, BEGIN:VEVENT, the event's own properties and END:VEVENT are visited at
  // depth 1, the lines of a nested VALARM at depth 2. Testing for depth 1 therefore leaves alarms
  // alone.
  int depth = 0;
  for (const auto& line : block) {
    if (line.starts_with("BEGIN:")) ++depth;
    visit(line, depth);
    if (line.starts_with("END:")) --depth;
  }
}

std::string join_lf(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace

// Returns just the properties, without UID or the BEGIN and END lines, which the callers supply.
// An optional field that is not set yields no line.
Result<std::vector<std::string>> ics_event_lines(const CalendarEventInput& input, tz::UtcSeconds now) {
  std::string dtstart, dtend;
  if (input.allDay) {
    dtstart = "DTSTART;VALUE=DATE:" + replace_all(input.start, "-", "");
    // DTEND is exclusive in iCalendar and the end is written as given, so an all-day event on
    // 2024-03-05 needs 2024-03-06 as its end.
    dtend = "DTEND;VALUE=DATE:" + replace_all(input.end, "-", "");
  } else {
    dtstart = "DTSTART:" + ZARP_TRY(caldav_utc_stamp(input.start));
    dtend = "DTEND:" + ZARP_TRY(caldav_utc_stamp(input.end));
  }
  std::optional<std::string> rrule = ZARP_TRY(repeat_to_rrule(input));
  // A repeat rule is expanded in the zone of DTSTART. Written with a TZID, a 09:00 meeting stays
  // at 09:00 across a daylight saving change; with a UTC start it would shift by an hour. These
  // lines replace the UTC ones built above.
  if (!input.allDay && (rrule || (input.timeZone && *input.timeZone != "UTC"))) {
    tz::Zone zone = ZARP_TRY(input_time_zone(input));
    dtstart = "DTSTART;TZID=" + zone_name(input) + ":" + ZARP_TRY(local_in_zone(input.start, zone));
    dtend = "DTEND;TZID=" + zone_name(input) + ":" + ZARP_TRY(local_in_zone(input.end, zone));
  }
  std::vector<std::string> lines = {"SUMMARY:" + ics_escape_text(input.title), dtstart, dtend,
                                    "DTSTAMP:" + utc_compact(now)};
  if (rrule) lines.push_back(*rrule);
  if (input.zarpTaskId) lines.push_back("X-ZARP-TASK-ID:" + ics_escape_text(*input.zarpTaskId));
  if (input.zarpBlockId) lines.push_back("X-ZARP-BLOCK-ID:" + ics_escape_text(*input.zarpBlockId));
  if (input.location) lines.push_back("LOCATION:" + ics_escape_text(*input.location));
  // A URI value, not text: escaping would put backslashes into the address
  // that other programs read (the reader still undoes the escapes of files
  // written before). A line break in it is refused below like any other.
  if (input.link) lines.push_back("URL:" + *input.link);
  if (input.description) lines.push_back("DESCRIPTION:" + ics_escape_text(*input.description));
  if (input.attendees)
    for (const auto& attendee : *input.attendees) lines.push_back(attendee_line(attendee));
  // Runs after the last line is added, so it also covers values that go in unescaped, such as the
  // zone name and attendee addresses.
  ZARP_TRY_STATUS(check_lines(lines));
  return lines;
}

Result<std::string> ics_new_calendar(std::string_view uid, const CalendarEventInput& input, tz::UtcSeconds now) {
  std::vector<std::string> lines = {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:" + std::string(kIcsProductId),
                                    "BEGIN:VEVENT", "UID:" + ics_escape_text(uid)};
  // ics_event_lines checks only the lines it makes, so the UID line is checked here, while it is
  // still the last one.
  ZARP_TRY_STATUS(check_lines({lines.back()}));
  auto event = ZARP_TRY(ics_event_lines(input, now));
  lines.insert(lines.end(), event.begin(), event.end());
  lines.push_back("END:VEVENT");
  lines.push_back("END:VCALENDAR");
  return ics_join_lines(lines);
}

Result<std::vector<std::string>> ics_rewrite_event_lines(std::string_view text, const CalendarEventInput& given,
                                                         tz::UtcSeconds now) {
  // Works on a copy because the attendees' answers are overwritten below. Stored properties that
  // nothing replaces, alarms included, pass through to the result.
  CalendarEventInput input = given;
  if (input.attendees) {
    // Keep the answers attendees already gave.
    auto stored = ics_read_attendees(text);
    for (auto& attendee : *input.attendees) {
      for (const auto& old : stored) {
        // The stored answer wins over the one in the input. Addresses match regardless of ASCII
        // case, and an attendee without a stored match keeps the given status.
        if (ascii_iequals(old.email, attendee.email)) {
          attendee.responseStatus = old.responseStatus;
          break;
        }
      }
    }
  }
  // Must agree with what ics_event_lines writes: a property generated but not removed would appear
  // twice. Unset location, link, description, attendees or repeat leave the stored lines in place,
  // and an empty attendee list removes all attendees. Task and block ids are dropped in any case,
  // so they survive only when the input carries them.
  auto removed = [&](std::string_view name) {
    if (name == "SUMMARY" || name == "DTSTAMP" || name == "X-ZARP-TASK-ID" || name == "X-ZARP-BLOCK-ID") return true;
    if (!input.preserveSchedule && (name == "DTSTART" || name == "DTEND" || name == "DURATION")) return true;
    if (input.repeat && (name == "RRULE" || name == "RDATE" || name == "EXDATE")) return true;
    if (input.location && name == "LOCATION") return true;
    if (input.link && name == "URL") return true;
    if (input.description && name == "DESCRIPTION") return true;
    return input.attendees && name == "ATTENDEE";
  };
  // The stored times of a timed event stay. Below, their notation may still change from UTC to a
  // named zone, but not the instant.
  const bool timed_kept = !input.allDay && input.preserveSchedule;
  std::optional<std::string> event_zone;
  if (timed_kept && input.timeZone && *input.timeZone != "UTC" && zone_known(*input.timeZone))
    event_zone = input.timeZone;

  std::vector<std::string> out;
  // 0 is outside an event, 1 the event's own properties, 2 and up nested blocks. Lines at any
  // depth but 1 are copied as they are, which matters for VTIMEZONE: its parts have DTSTART and
  // RRULE lines of their own.
  int depth = 0;
  for (std::string_view raw : text_lines(text)) {
    std::string line(trim_space_end(raw));
    if (line.empty()) continue;
    if (line == "BEGIN:VEVENT") {
      depth = 1;
      out.push_back(line);
      continue;
    }
    if (depth >= 1 && line.starts_with("BEGIN:")) ++depth;
    bool lower = line.starts_with("END:");
    if (depth != 1) {
      out.push_back(line);
      if (lower && depth > 0) --depth;
      continue;
    }
    std::string_view name = ics_line_name(line);
    if (line == "END:VEVENT") {
      // The full set is generated even when the schedule is kept, so an unreadable start or end in
      // the input still fails the call.
      auto lines = ZARP_TRY(ics_event_lines(input, now));
      for (auto& l : lines)
        if (!input.preserveSchedule || !is_schedule_line(l)) out.push_back(std::move(l));
      out.push_back(line);
    } else if (name == "DTSTART" && input.repeat && timed_kept && ZARP_TRY(normalize_repeat(input)).has_value()) {
      // A new rule on a kept start needs that start in the rule's zone. With Europe/Berlin,
      // DTSTART:20240701T080000Z becomes DTSTART;TZID=Europe/Berlin:20240701T100000. A stored
      // start that does not read as an RFC 3339 time fails the call.
      auto time = ics_line_time(line);
      if (!time || !tz::parse_rfc3339(*time)) return failure(errors::kIcsBadEventTime);
      tz::Zone zone = ZARP_TRY(input_time_zone(input));
      out.push_back("DTSTART;TZID=" + zone_name(input) + ":" + ZARP_TRY(local_in_zone(*time, zone)));
    } else if ((name == "DTSTART" || name == "DTEND") && line.ends_with('Z') && event_zone) {
      // Takes the digits between the colon and the Z, for example 20240701T080000.
      std::string_view value = std::string_view(line).substr(line.find(':') + 1);
      value.remove_suffix(1);
      auto local = tz::parse_compact_local(value);
      // A value that does not parse is kept unchanged rather than failing the update.
      if (!local) {
        out.push_back(line);
      } else {
        // The digits were parsed as a local time but mean UTC, so the same count is relabelled
        // before the conversion to the zone.
        tz::UtcSeconds utc{local->time_since_epoch()};
        out.push_back(std::string(name) + ";TZID=" + *event_zone + ":" +
                      tz::format_compact_local(tz::to_local(tz::find_zone(*event_zone), utc)));
      }
    } else if (!removed(name)) {
      out.push_back(line);
    }
    // Lowered last, so that END:VEVENT itself is still handled at depth 1.
    if (lower) --depth;
  }
  return out;
}

namespace {

// The copy of a master that becomes the override of one occurrence.
Result<std::vector<std::string>> new_override(const std::vector<std::string>& master, const CalendarEventInput& input,
                                              std::string_view occurrence, tz::UtcSeconds now) {
  // The master's DTSTART is the model for RECURRENCE-ID, which has to use the same value type as
  // the start of the series.
  auto dtstart = ics_block_property(master, "DTSTART");
  if (!dtstart) return failure(errors::kIcsMasterWithoutStart);
  std::vector<std::string> copy;
  walk_block(master, [&](const std::string& line, int depth) {
    std::string_view name = ics_line_name(line);
    // The old times and rule lines must not reach the copy: with an RRULE the override would be a
    // series itself. The depth test spares a DURATION inside an alarm.
    bool dropped = depth == 1 && (name == "DTSTART" || name == "DTEND" || name == "DTSTAMP" || name == "DURATION" ||
                                  name == "RRULE" || name == "RDATE" || name == "EXDATE" || name == "EXRULE" ||
                                  name == "RECURRENCE-ID" || name == "SEQUENCE");
    if (!dropped) copy.push_back(line);
  });
  std::string recurrence_id = ZARP_TRY(ics_occurrence_line("RECURRENCE-ID", *dtstart, occurrence));
  // Position 1 is right after BEGIN:VEVENT, which the filter above does not drop.
  copy.insert(copy.begin() + 1, recurrence_id);
  CalendarEventInput fresh = input;
  // The copy has lost its DTSTART, so the generated times have to go in; keeping the schedule
  // would leave the override without a start.
  fresh.preserveSchedule = false;
  return ics_rewrite_event_lines(join_lf(copy), fresh, now);
}

// end - start of a stored block's event, when both read as RFC 3339.
std::optional<__int128> stored_length(const std::vector<std::string>& block) {
  auto event = ics_read_event(join_lf(block), "", "");
  if (!event) return std::nullopt;
  auto start = read_moment(event->start), end = read_moment(event->end);
  if (!start || !end) return std::nullopt;
  return end->nanos - start->nanos;
}

std::optional<__int128> input_length(const CalendarEventInput& input) {
  auto start = read_moment(input.start), end = read_moment(input.end);
  if (!start || !end) return std::nullopt;
  return end->nanos - start->nanos;
}

// Adds up the is_block flags; items that are not blocks count as 0.
size_t block_count(const std::vector<IcsItem>& items) {
  size_t n = 0;
  for (const auto& item : items) n += item.is_block;
  return n;
}

Result<std::vector<std::string>> rewrite_series(std::vector<IcsItem>& items, size_t master_index,
                                                CalendarEventInput input, const RecurringChange& change,
                                                tz::UtcSeconds now) {
  // A reference into items, valid because this function does not change the vector.
  const auto& master = items[master_index].lines;
  std::optional<size_t> override_index = ics_override_index(items, change.originalStartTime);
  // An occurrence that has an override is measured by that override, since its length may differ
  // from the master's.
  auto stored = stored_length(override_index ? items[*override_index].lines : master);
  auto wanted = input_length(input);
  bool same_length = (stored && wanted && *stored == *wanted) || (!stored && !wanted);
  // The input carries the times of the edited occurrence, not of the master. If they are
  // unchanged, the master's schedule is kept; otherwise renaming the series from its fifth
  // occurrence would move its start to that occurrence.
  if (same_event_time(input.start, change.originalStartTime) && same_length) {
    input.preserveSchedule = true;
    return ics_rewrite_event_lines(join_lf(master), input, now);
  }
  input.preserveSchedule = false;
  // With a new rule the series starts at the input's own start, and the rewrite drops the old
  // RRULE, RDATE and EXDATE lines.
  if (input.repeat) return ics_rewrite_event_lines(join_lf(master), input, now);

  // Overrides, EXDATE and RDATE name fixed times. Shifting the master would leave them pointing at
  // times the series no longer has, so the move is refused.
  if (block_count(items) > 1 || ics_block_property(master, "EXDATE") || ics_block_property(master, "RDATE"))
    return failure(errors::kIcsSeriesHasExceptions);
  auto dtstart = ics_block_property(master, "DTSTART");
  std::optional<std::string> master_time = dtstart ? ics_line_time(*dtstart) : std::nullopt;
  if (!master_time) return failure(errors::kIcsMasterWithoutStart);
  auto new_start = read_moment(input.start), original = read_moment(change.originalStartTime);
  auto master_start = read_moment(*master_time);
  if (!new_start || !original || !wanted || !master_start) return failure(errors::kIcsBadEventTime);
  // Shifts the master by as much as the occurrence moved. With a master at 09:00 on 4 March and
  // the 11 March occurrence moved from 09:00 to 10:30, the master goes to 10:30 on 4 March. The
  // end follows from the wanted length, so a new duration applies to the series as well.
  __int128 moved = master_start->nanos + (new_start->nanos - original->nanos);
  auto start_text = fixed_offset_text(moved, master_start->offset);
  auto end_text = fixed_offset_text(moved + *wanted, master_start->offset);
  if (!start_text || !end_text) return failure(errors::kIcsBadEventTime);
  input.start = *start_text;
  input.end = *end_text;
  return ics_rewrite_event_lines(join_lf(master), input, now);
}

}  // namespace

Result<std::string> ics_update_event(std::string_view unfolded, const CalendarEventInput& input, tz::UtcSeconds now) {
  if (!input.recurrence) {
    // A recurring resource needs a scope. The exception is a new rule for a text with a single
    // VEVENT: a lone master may be given it directly, while a lone override with RECURRENCE-ID is
    // still refused when the resource counts as recurring.
    bool refuse;
    if (input.repeat && ics_vevent_blocks(unfolded).size() == 1)
      refuse = ics_property_value(unfolded, "RECURRENCE-ID") && ics_is_recurring_resource(unfolded);
    else refuse = ics_is_recurring_resource(unfolded);
    if (refuse) return failure(errors::kIcsPickScope);
    return ics_join_lines(ZARP_TRY(ics_rewrite_event_lines(unfolded, input, now)));
  }
  const RecurringChange change = *input.recurrence;
  std::vector<IcsItem> items = ics_split_items(unfolded);
  // Looked up before the scope is considered, so a text in which no master can be determined fails
  // even if the occurrence has an override.
  size_t master_index = ZARP_TRY(ics_master_index(items));
  switch (change.scope) {
    case RecurringScope::following: return failure(errors::kIcsNoFollowing);
    case RecurringScope::this_event: {
      CalendarEventInput single = input;
      // One occurrence carries no rule of its own, so a repeat in the input is ignored for this
      // scope.
      single.repeat.reset();
      single.recurrence.reset();
      if (auto existing = ics_override_index(items, change.originalStartTime)) {
        items[*existing].lines = ZARP_TRY(ics_rewrite_event_lines(join_lf(items[*existing].lines), single, now));
      } else {
        auto block = ZARP_TRY(new_override(items[master_index].lines, single, change.originalStartTime, now));
        // The new override goes directly behind its master, and the other items keep their order.
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(master_index) + 1, IcsItem{true, std::move(block)});
      }
      break;
    }
    case RecurringScope::all: {
      CalendarEventInput whole = input;
      whole.recurrence.reset();
      // Has to be read before the master is rewritten, because the loop below looks for the old
      // title line in the overrides.
      auto old_summary = ics_block_property(items[master_index].lines, "SUMMARY");
      auto rewritten = ZARP_TRY(rewrite_series(items, master_index, whole, change, now));
      items[master_index].lines = std::move(rewritten);
      auto new_summary = ics_block_property(items[master_index].lines, "SUMMARY");
      if (old_summary && new_summary) {
        // Overrides that carried the series title follow it; their own titles stay.
        for (size_t i = 0; i < items.size(); ++i) {
          if (i == master_index || !items[i].is_block || !ics_block_property(items[i].lines, "RECURRENCE-ID")) continue;
          for (auto& line : items[i].lines)
            if (line == *old_summary) line = *new_summary;
        }
      }
      break;
    }
  }
  return ics_items_text(items);
}

// Removes the override, if there is one, and then excludes the occurrence in the master. Both are
// needed: without the EXDATE the rule would bring the occurrence back at its original time.
Result<std::string> ics_delete_occurrence(std::string_view unfolded, std::string_view occurrence_start) {
  std::vector<IcsItem> items = ics_split_items(unfolded);
  if (auto existing = ics_override_index(items, occurrence_start))
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(*existing));
  // Searched after the erase, which may have shifted the master's position.
  size_t master_index = ZARP_TRY(ics_master_index(items));
  auto& master = items[master_index].lines;
  auto dtstart = ics_block_property(master, "DTSTART");
  if (!dtstart) return failure(errors::kIcsMasterWithoutStart);
  std::string exdate = ZARP_TRY(ics_occurrence_line("EXDATE", *dtstart, occurrence_start));
  master.insert(master.begin() + 1, exdate);
  return ics_items_text(items);
}

}  // namespace zarp::calendar
