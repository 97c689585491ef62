#include "zarp/calendar/ical/event_reader.h"

#include "block_properties.h"
#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/ical/time_values.h"
#include "zarp/calendar/meeting/meeting_link.h"

namespace zarp::calendar {

namespace {

constexpr std::string_view kBeginEvent = "BEGIN:VEVENT";
constexpr std::string_view kEndEvent = "END:VEVENT";
// The 'V' of each marker: rare in event text, unlike 'B' and 'E'.
constexpr size_t kBeginAnchor = 6, kEndAnchor = 4;

}  // namespace

std::vector<std::string_view> ics_vevent_blocks(std::string_view text) {
  // One walk: the end marker is searched from a block's start and kept for
  // the blocks before it, a start marker only up to that end. Neither marker
  // can overlap the other, so this cuts where splitting at every start marker
  // and cutting each piece at its first end marker would.
  std::vector<std::string_view> blocks;
  size_t end_at = 0;
  bool end_known = false;  // end_at is the first end marker at or after the current start
  for (size_t begin = find_anchored(text, kBeginEvent, kBeginAnchor); begin != std::string_view::npos;) {
    const size_t start = begin + kBeginEvent.size();
    if (!end_known || (end_at != std::string_view::npos && end_at < start)) {
      end_at = find_anchored(text, kEndEvent, kEndAnchor, start);
      end_known = true;
    }
    const size_t next = find_anchored(text.substr(0, end_at), kBeginEvent, kBeginAnchor, start);
    if (next != std::string_view::npos) {  // a block without its own end marker
      blocks.push_back(text.substr(start, next - start));
      begin = next;
    } else {
      blocks.push_back(text.substr(start, end_at == std::string_view::npos ? end_at : end_at - start));
      begin = end_at == std::string_view::npos
                  ? end_at
                  : find_anchored(text, kBeginEvent, kBeginAnchor, end_at + kEndEvent.size());
    }
  }
  return blocks;
}

void VeventBlockSplitter::feed(std::string_view piece) {
  size_t pos = 0;
  while (true) {
    size_t hit = find_anchored(piece, kBeginEvent, kBeginAnchor, pos);
    gather(piece.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
    if (hit == std::string_view::npos) return;
    if (in_block_) block_(gathered_);
    in_block_ = true;
    closed_ = false;
    gathered_.clear();
    pos = hit + kBeginEvent.size();
  }
}

void VeventBlockSplitter::gather(std::string_view part) {
  if (!in_block_ || closed_) return;
  size_t from = gathered_.size();
  gathered_.append(part);
  // A new part starts after a line break or a BEGIN:VEVENT, so the end
  // marker cannot straddle the join.
  if (size_t end = find_anchored(gathered_, kEndEvent, kEndAnchor, from); end != std::string::npos) {
    gathered_.resize(end);
    closed_ = true;
  }
}

void VeventBlockSplitter::finish() {
  if (in_block_) block_(gathered_);
  in_block_ = false;
  gathered_.clear();
}

namespace {

bool read_block_into(std::string_view block, std::string_view calendar_id, std::string_view calendar_title,
                     const IcsZones& zones, RemoteEvent& event);

std::vector<RemoteEvent> read_unfolded_text(const std::string& unfolded, std::string_view calendar_id,
                                            std::string_view calendar_title, const IcsZones& zones) {
  auto blocks = ics_vevent_blocks(unfolded);
  std::vector<RemoteEvent> events;
  events.reserve(blocks.size());
  // Unfolding is idempotent, so the blocks of unfolded text are read as they
  // are; each event is built where it stays (an event is large to move).
  for (std::string_view block : blocks) {
    if (!read_block_into(block, calendar_id, calendar_title, zones, events.emplace_back())) events.pop_back();
  }
  return events;
}

std::optional<RemoteEvent> read_unfolded_block(std::string_view block, std::string_view calendar_id,
                                               std::string_view calendar_title, const IcsZones& zones) {
  RemoteEvent event;
  if (!read_block_into(block, calendar_id, calendar_title, zones, event)) return std::nullopt;
  return event;
}

}  // namespace

std::vector<RemoteEvent> ics_events_parse(std::string_view text, std::string_view calendar_id,
                                          std::string_view calendar_title) {
  std::string unfolded = ics_unfold_lines(text);
  return read_unfolded_text(unfolded, calendar_id, calendar_title, IcsZones::from_text(unfolded));
}

std::vector<RemoteEvent> ics_events_parse(std::string_view text, std::string_view calendar_id,
                                          std::string_view calendar_title, const IcsZones& zones) {
  return read_unfolded_text(ics_unfold_lines(text), calendar_id, calendar_title, zones);
}

std::optional<RemoteEvent> ics_read_event(std::string_view block, std::string_view calendar_id,
                                          std::string_view calendar_title, const IcsZones& zones) {
  return read_unfolded_block(ics_unfold_lines(block), calendar_id, calendar_title, zones);
}

namespace {

std::optional<std::string> text_value(const std::optional<std::string_view>& raw) {
  if (!raw) return std::nullopt;
  return ics_unescape_text(*raw);
}

std::optional<std::string> owned(const std::optional<std::string_view>& view) {
  if (!view) return std::nullopt;
  return std::string(*view);
}

// The end of an event whose block has no usable DTEND.
std::string end_without_dtend(const BlockProperties& found, std::string_view raw_start, const IcsTime& start,
                              const std::optional<std::string>& zone, const IcsZones& zones) {
  std::optional<IcsDuration> duration;
  if (const auto& raw = found[EventProperty::duration]) duration = ics_read_duration(*raw);
  if (duration) {
    if (auto end = ics_end_after_duration(raw_start, start, zone, *duration, zones)) return *end;
  }
  if (start.all_day) {
    // One day: the duration path with a zero duration gives exactly that.
    if (auto end = ics_end_after_duration(raw_start, start, zone, IcsDuration{}, zones)) return *end;
  }
  return start.text;
}

// Fills `event`, a default one; false when the block holds no readable event
// (what `event` then holds is of no use).
bool read_block_into(std::string_view block, std::string_view calendar_id, std::string_view calendar_title,
                     const IcsZones& zones, RemoteEvent& event) {
  BlockProperties found = read_block_properties(block);
  std::optional<std::string> uid = text_value(found[EventProperty::uid]);
  if (!uid) return false;

  std::optional<std::string> summary = text_value(found[EventProperty::summary]);
  event.title = summary && !trim_space(*summary).empty() ? std::move(*summary) : std::string(kUntitledEvent);

  const std::optional<std::string_view>& raw_start = found[EventProperty::dtstart];
  if (!raw_start) return false;
  std::optional<std::string> start_zone = owned(found.start_zone);
  // The start's zone is resolved once for the start, an end in the same zone
  // and the event's zone name.
  const std::optional<IcsZone> start_in = zones.reading_zone(start_zone);
  auto start = ics_read_time_in(*raw_start, start_in);
  if (!start) return false;
  event.allDay = start->all_day;

  std::optional<std::string> end_zone = found.end_zone ? owned(found.end_zone) : start_zone;
  if (const auto& raw_end = found[EventProperty::dtend]) {
    auto end = end_zone == start_zone ? ics_read_time_in(*raw_end, start_in) : ics_read_time(*raw_end, end_zone, zones);
    if (!end || end->all_day != start->all_day) return false;
    std::optional<std::string> mended;
    if (end_zone == start_zone) mended = ics_end_after_gap_start(*raw_start, *raw_end, *start, *end, start_zone, zones);
    event.end = mended ? std::move(*mended) : std::move(end->text);
  } else {
    event.end = end_without_dtend(found, *raw_start, *start, start_zone, zones);
  }
  event.start = std::move(start->text);  // read last above

  // The occurrence's own start when it overrides one, else the start: the
  // last part of the event's id.
  std::string_view recurrence_key = event.start;
  if (const auto& raw_recurrence = found[EventProperty::recurrence_id]) {
    auto read = ics_read_time(*raw_recurrence, owned(found.recurrence_zone), zones);
    event.originalStartTime = read ? std::move(read->text) : std::string(*raw_recurrence);
    event.recurringEventId = *uid;
    recurrence_key = *event.originalStartTime;
  }

  if (auto location = text_value(found[EventProperty::location]); location && !trim_space(*location).empty())
    event.location = std::move(location);
  event.description = text_value(found[EventProperty::description]);
  // Only an online-meeting address becomes the link: the URL property first,
  // then the place, then the notes.
  event.link = meeting_link_in_texts(text_value(found[EventProperty::url]), std::nullopt);
  if (!event.link) event.link = meeting_link_in_texts(event.location, event.description);
  event.attendees = std::move(found.attendees);
  event.zarpTaskId = text_value(found[EventProperty::zarp_task_id]);
  event.zarpBlockId = text_value(found[EventProperty::zarp_block_id]);

  if (!event.allDay) {
    // The IANA name of the zone the start was read in: a Windows name or a
    // file's own name becomes the IANA zone it stands for; a zone known only
    // by its offset rules has none.
    if (event.start.ends_with('Z')) event.timeZone = "UTC";
    else if (start_in) event.timeZone = start_in->iana_name;
  }

  event.id.reserve(9 + calendar_id.size() + uid->size() + recurrence_key.size());
  event.id.append("icloud:").append(calendar_id).append(":").append(*uid).append(":").append(recurrence_key);
  event.eventId = std::move(*uid);
  event.provider = "apple";
  event.calendarId = std::string(calendar_id);
  event.calendarTitle = std::string(calendar_title);
  return true;
}

}  // namespace

std::optional<std::string> ics_first_uid(std::string_view text) {
  std::string unfolded = ics_unfold_lines(text);
  auto blocks = ics_vevent_blocks(unfolded);
  if (blocks.empty()) return std::nullopt;
  return ics_text_property(ics_strip_nested_components(blocks.front()), "UID");
}

bool ics_is_recurring_resource(std::string_view text) {
  auto blocks = ics_vevent_blocks(text);
  if (blocks.size() != 1) return true;
  std::string lines = ics_strip_nested_components(blocks.front());
  for (std::string_view name : {"RRULE", "RDATE", "RECURRENCE-ID"})
    if (ics_property_value(lines, name)) return true;
  return false;
}

}  // namespace zarp::calendar
