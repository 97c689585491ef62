#include "zarp/calendar/recurrence/expand.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/ical/ics_zones.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/ical/time_values.h"
#include "zarp/calendar/recurrence/occurrences.h"
#include "zarp/calendar/recurrence/rrule_lines.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;

// A span between two instants, fraction kept apart like tz::Instant.
struct Span {
  seconds whole{0};
  int64_t nanos = 0;  // 0 to 999'999'999

  bool is_zero() const { return whole.count() == 0 && nanos == 0; }
};

Span span_between(const tz::Instant& a, const tz::Instant& b) {  // b - a, b not before a
  Span d{b.seconds - a.seconds, static_cast<int64_t>(b.nanos) - static_cast<int64_t>(a.nanos)};
  if (d.nanos < 0) {
    d.nanos += 1'000'000'000;
    d.whole -= seconds{1};
  }
  return d;
}

tz::Instant plus(const tz::Instant& t, const Span& d) {
  int64_t nanos = static_cast<int64_t>(t.nanos) + d.nanos;
  tz::Instant out{t.seconds + d.whole, static_cast<uint32_t>(nanos % 1'000'000'000)};
  if (nanos >= 1'000'000'000) out.seconds += seconds{1};
  return out;
}

// The window rule shared by single events and occurrences: overlapping, or a
// zero-length event at the window start or later.
bool in_window(const tz::Instant& start, const Span& d, const tz::Instant& w0, const tz::Instant& w1) {
  if (!(start < w1)) return false;
  return w0 < plus(start, d) || (d.is_zero() && !(start < w0));
}

bool is_cancelled(std::string_view block) {
  for (std::string_view line : block_lines(block)) {
    if (line.size() != 16) continue;
    bool same = true;
    for (size_t i = 0; i < 16 && same; ++i)
      same = std::toupper(static_cast<unsigned char>(line[i])) == "STATUS:CANCELLED"[i];
    if (same) return true;
  }
  return false;
}

size_t count_of(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + needle.size())) ++n;
  return n;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

std::optional<RemoteEvent> read_one(const std::string& vevent, std::string_view calendar_id,
                                    std::string_view calendar_title, const IcsZones& zones, bool exactly_one) {
  std::vector<RemoteEvent> events = ics_events_parse(vevent, calendar_id, calendar_title, zones);
  if (events.empty() || (exactly_one && events.size() != 1)) return std::nullopt;
  return std::move(events.front());
}

struct Entry {
  RemoteEvent event;
  std::string block;
  std::optional<std::string> original_start;  // set for an override
  int64_t replaced_instant = 0;               // an override's original start, in seconds
};

// Pieces of unfolded text the expansion works through at a time.
constexpr size_t kPieceBytes = size_t{1} << 20;

// The instant of the first DTSTART among `lines`, to the second. The event's
// start text keeps the offset to the minute only, so a zone whose offset had
// seconds (local mean time, before about 1970) would move the series start
// and every occurrence with it; the raw value keeps the exact wall time. A
// date falls back to the start text.
Result<tz::Instant> exact_start(std::string_view lines, std::string_view start_text, const IcsZones& zones) {
  if (std::optional<std::string> raw = ics_property_value(lines, "DTSTART"))
    if (std::optional<tz::UtcSeconds> exact = ics_exact_instant(*raw, ics_property_tzid(lines, "DTSTART"), zones))
      return tz::Instant{*exact, 0};
  return parse_event_instant(start_text);
}

// The DTSTART line the facility expands a timed series from: UTC as UTC, a
// zoned or floating start as the wall time written (a wall time the clock
// skips stays that wall time, so the series keeps its time of day) in the
// zone it was read in, named so that `zones` finds it again. Nothing when
// the start stays floating.
std::optional<std::string> facility_start(std::string_view lines, const tz::Instant& start, const IcsZones& zones) {
  std::optional<std::string> raw = ics_property_value(lines, "DTSTART");
  if (!raw || raw->ends_with('Z')) return "DTSTART:" + tz::format_compact_utc(start.seconds);
  std::optional<std::string> tzid = ics_property_tzid(lines, "DTSTART");
  std::optional<IcsZone> in = zones.reading_zone(tzid);
  if (!in) return std::nullopt;
  std::string digits;
  for (char c : *raw)
    if (c >= '0' && c <= '9' && digits.size() < 14) digits.push_back(c);
  std::optional<LocalSeconds> wall = read_compact_date_time(digits);
  if (!wall) return std::nullopt;
  const std::string name = in->iana_name ? *in->iana_name : tzid.value_or("");
  return "DTSTART;TZID=" + name + ":" + format_compact_date_time(*wall);
}

std::string instant_text(tz::UtcSeconds instant, bool all_day) {
  if (all_day) return tz::format_date(date::floor<date::days>(instant));
  return tz::utc_to_rfc3339({instant, 0});
}

}  // namespace

Result<tz::Instant> parse_event_instant(std::string_view text) {
  if (text.size() == 10) {
    std::optional<date::sys_days> day = tz::parse_date(text);
    if (!day) return failure(errors::kIcsTime);
    return tz::Instant{tz::UtcSeconds{*day}, 0};
  }
  std::optional<tz::Instant> instant = tz::parse_rfc3339(text);
  if (!instant) return failure(errors::kIcsTime);
  return *instant;
}

namespace {

// A date of an all-day series' date list with the "Z" of a date-time after it ("20131210Z", as some
// exporters write it): the date it names.
bool is_date_with_zone_mark(std::string_view item) {
  return item.size() == 9 && item.back() == 'Z' &&
         std::all_of(item.begin(), item.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> rewrite_date_lists(const std::vector<std::string>& lines, bool all_day) {
  if (!all_day) return lines;
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    const bool typed_dates = ascii_ifind(line, "VALUE=DATE:") != std::string::npos;
    const std::vector<std::string_view> items = colon == std::string::npos
                                                    ? std::vector<std::string_view>{}
                                                    : split_on(std::string_view(line).substr(colon + 1), ",");
    if (colon == std::string::npos ||
        (!typed_dates && std::none_of(items.begin(), items.end(), is_date_with_zone_mark))) {
      out.push_back(line);
      continue;
    }
    std::string rewritten = typed_dates ? line.substr(0, line.find(';')) + ":" : line.substr(0, colon + 1);
    bool first = true;
    for (std::string_view item : items) {
      if (!first) rewritten += ',';
      first = false;
      const bool date = typed_dates || is_date_with_zone_mark(item);
      rewritten += is_date_with_zone_mark(item) ? item.substr(0, 8) : item;
      if (date) rewritten += "T000000Z";
    }
    out.push_back(std::move(rewritten));
  }
  return out;
}

namespace {

// One VEVENT block read as the expansion needs it; fails as the whole call
// does when the event, or the original occurrence an override names, does
// not read.
Result<Entry> read_entry(std::string_view block, std::string_view calendar_id, std::string_view calendar_title,
                         const IcsZones& zones) {
  Entry entry;
  entry.block = std::string(block);
  std::optional<std::string_view> rid_line = find_property_line(entry.block, "RECURRENCE-ID");
  const bool is_override = rid_line.has_value();
  const std::string rid_as_start = is_override ? replace_all(std::string(*rid_line), "RECURRENCE-ID", "DTSTART") : "";
  // An override that omits DTSTART starts at its original start.
  if (is_override && !find_property_line(entry.block, "DTSTART")) entry.block += "\n" + rid_as_start + "\n";

  std::optional<RemoteEvent> event =
      read_one("BEGIN:VEVENT" + entry.block + "END:VEVENT", calendar_id, calendar_title, zones, true);
  if (!event) return failure(errors::kIcsUnrecognised);
  entry.event = std::move(*event);

  if (is_override) {
    std::string original = "BEGIN:VEVENT\n";
    bool first = true;
    for (std::string_view line : block_lines(entry.block)) {
      if (line.starts_with("DTSTART")) continue;
      if (!first) original += '\n';
      first = false;
      original += line;
    }
    original += "\n" + rid_as_start + "\nEND:VEVENT";
    std::optional<RemoteEvent> read = read_one(original, calendar_id, calendar_title, zones, false);
    if (!read) return failure(errors::kIcsIncomplete);
    tz::Instant instant = ZARP_TRY(exact_start(rid_as_start, read->start, zones));
    entry.replaced_instant = instant.seconds.time_since_epoch().count();
    entry.original_start = read->start;
  }
  return entry;
}

// The events one block gives inside the window, appended to `result`: the
// event itself, or the occurrences of its series that no override replaces.
Status answer_entry(std::string_view block, tz::Instant window_start, tz::Instant window_end,
                    std::string_view calendar_id, std::string_view calendar_title, std::string_view provider,
                    const IcsZones& zones, const std::map<std::string, std::set<int64_t>>& overrides,
                    const std::unordered_map<std::string, SeriesRepeat>& series_rules,
                    std::vector<RemoteEvent>& result) {
  Entry entry = ZARP_TRY(read_entry(block, calendar_id, calendar_title, zones));
  if (is_cancelled(entry.block)) return ok();  // before the time checks on purpose
  RemoteEvent& event = entry.event;
  tz::Instant start = ZARP_TRY(parse_event_instant(event.start));
  tz::Instant end = ZARP_TRY(parse_event_instant(event.end));
  if (end < start) return failure(errors::kIcsTime);
  Span duration = span_between(start, end);
  if (event.allDay && duration.whole < seconds{86400}) duration = Span{seconds{86400}, 0};

  const bool is_override = entry.original_start.has_value();
  if (is_override) {
    event.recurringEventId = event.eventId;
    event.originalStartTime = entry.original_start;
  }
  if (is_override || block_has_recurrence(entry.block)) {
    auto found = series_rules.find(event.eventId);
    event.repeat = found == series_rules.end() ? std::nullopt : found->second.repeat;
    event.repeatReadOnly = !event.repeat || (found != series_rules.end() && found->second.has_exdate);
  }

  std::vector<std::string> recurrence_lines;
  for (std::string_view line : block_lines(entry.block))
    if (line.starts_with("RRULE:") || line.starts_with("RDATE") || line.starts_with("EXDATE"))
      recurrence_lines.emplace_back(line);

  if (recurrence_lines.empty() || is_override) {
    if (!in_window(start, duration, window_start, window_end)) return ok();
    event.id = std::string(provider) + ":" + std::string(calendar_id) + ":" + event.eventId + ":" +
               (event.originalStartTime ? *event.originalStartTime : event.start);
    result.push_back(std::move(event));
    return ok();
  }

  // The series expands in the zone its start was read in (a Windows name, a
  // file's own VTIMEZONE, the reader's zone for a floating start); an
  // all-day series from 00:00 UTC of its date.
  const std::string lines = ics_strip_nested_components(entry.block);
  const tz::Instant series_start = ZARP_TRY(exact_start(lines, event.start, zones));
  std::optional<std::string> facility_text = event.allDay ? "DTSTART:" + tz::format_compact_utc(series_start.seconds)
                                                          : facility_start(lines, series_start, zones);
  if (!facility_text) return failure(errors::kIcsUnsupported);
  for (const std::string& line : rewrite_date_lists(recurrence_lines, event.allDay)) *facility_text += "\n" + line;

  const tz::UtcSeconds after = window_start.seconds - duration.whole - seconds{duration.nanos > 0 ? 1 : 0} - seconds{1};
  const ZoneLookup lookup = [&zones](std::string_view tzid) -> std::optional<tz::WallZone> {
    if (std::optional<IcsZone> zone = zones.reading_zone(std::string(tzid))) return zone->zone;
    return std::nullopt;
  };
  Result<OccurrenceList> occurrences =
      list_occurrences(*facility_text, after, window_end.seconds, kExpansionCap, lookup);
  if (!occurrences) return failure(errors::kIcsUnsupported);
  if (occurrences->stopped) return failure(errors::kIcsCap);

  const std::set<int64_t>* replaced = nullptr;
  if (auto it = overrides.find(event.eventId); it != overrides.end()) replaced = &it->second;
  for (tz::UtcSeconds p : occurrences->instants) {
    tz::Instant at{p, 0};
    if (!in_window(at, duration, window_start, window_end)) continue;
    if (replaced && replaced->count(p.time_since_epoch().count())) continue;  // the override stands for it
    RemoteEvent occurrence = event;
    occurrence.start = instant_text(p, event.allDay);
    tz::Instant occurrence_end = plus(at, duration);
    occurrence.end = event.allDay ? tz::format_date(date::floor<date::days>(occurrence_end.seconds))
                                  : tz::utc_to_rfc3339(occurrence_end);
    occurrence.recurringEventId = event.eventId;
    occurrence.originalStartTime = occurrence.start;
    occurrence.id =
        std::string(provider) + ":" + std::string(calendar_id) + ":" + event.eventId + ":" + occurrence.start;
    result.push_back(std::move(occurrence));
  }
  return ok();
}

}  // namespace

Result<std::vector<RemoteEvent>> expand_ics_events(std::string_view text, tz::Instant window_start,
                                                   tz::Instant window_end, std::string_view calendar_id,
                                                   std::string_view calendar_title, std::string_view provider,
                                                   const std::optional<std::string>& floating_zone) {
  // The zone definitions first: a VEVENT may name a VTIMEZONE that comes
  // after it.
  VtimezoneCollector definitions;
  ics_unfold_in_pieces(text, kPieceBytes, [&](std::string_view piece) { definitions.feed(piece); });
  definitions.feed("\n");
  const IcsZones zones = IcsZones::from_definitions(definitions.take(), floating_zone);

  // The text is worked through twice, unfolded piece by piece, and only the
  // block at hand is held: a large feed never sits in memory unfolded, nor as
  // events beside the ones answered. The first pass checks that every event
  // reads and notes the overrides and series rules; the second answers.
  std::map<std::string, std::set<int64_t>> overrides;  // matched to occurrences by instant, never by text
  std::unordered_map<std::string, SeriesRepeat> series_rules;
  size_t begins = 0, ends = 0, blocks = 0;
  Status first_failure = ok();
  VeventBlockSplitter first_pass([&](std::string_view block) {
    if (!first_failure.ok()) return;
    Result<Entry> entry = read_entry(block, calendar_id, calendar_title, zones);
    if (!entry.ok()) {
      first_failure = std::move(entry).failure();
      return;
    }
    ++blocks;
    if (entry->original_start) overrides[entry->event.eventId].insert(entry->replaced_instant);
    else if (block_has_recurrence(entry->block))
      series_rules[entry->event.eventId] = event_repeat_from_block(entry->block, entry->event);
  });
  ics_unfold_in_pieces(text, kPieceBytes, [&](std::string_view piece) {
    begins += count_of(piece, "BEGIN:VEVENT");
    ends += count_of(piece, "END:VEVENT");
    first_pass.feed(piece);
  });
  first_pass.finish();
  // An unfinished text is reported before any event that does not read.
  if (begins != ends) return failure(errors::kIcsIncomplete);
  if (!first_failure.ok()) return std::move(first_failure).failure();

  std::vector<RemoteEvent> result;
  result.reserve(blocks);
  Status answer = ok();
  VeventBlockSplitter second_pass([&](std::string_view block) {
    if (answer.ok())
      answer = answer_entry(block, window_start, window_end, calendar_id, calendar_title, provider, zones, overrides,
                            series_rules, result);
  });
  ics_unfold_in_pieces(text, kPieceBytes, [&](std::string_view piece) { second_pass.feed(piece); });
  second_pass.finish();
  if (!answer.ok()) return std::move(answer).failure();
  return result;
}

}  // namespace zarp::calendar
