// The iCalendar reader over arbitrary text: it never crashes or hangs, and
// every event read survives the event JSON round trip unchanged (the reader
// hands out valid UTF-8 only, so the writer has nothing to replace). The
// one-pass gathering of each block's properties finds what the per-property
// lookups find.
// Reading the whole text is not compared with reading each VEVENT block alone:
// a BEGIN:VEVENT inside an unfinished block starts a new block for the whole
// reader, which the block splitter does not do, and both are as intended.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../block_properties.h"
#include "model/fuzz/event_round_trip.h"
#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"

using namespace zarp::calendar;

namespace {

bool same(const std::optional<std::string_view>& found, const std::optional<std::string>& looked_up) {
  return found.has_value() == looked_up.has_value() && (!found || *found == *looked_up);
}

void check_block_properties(std::string_view text) {
  const std::string unfolded = ics_unfold_lines(text);
  for (std::string_view block : ics_vevent_blocks(unfolded)) {
    const BlockProperties found = read_block_properties(block);
    const std::string lines = ics_strip_nested_components(block);
    const bool equal = same(found[EventProperty::uid], ics_property_value(lines, "UID")) &&
                       same(found[EventProperty::summary], ics_property_value(lines, "SUMMARY")) &&
                       same(found[EventProperty::dtstart], ics_property_value(lines, "DTSTART")) &&
                       same(found[EventProperty::dtend], ics_property_value(lines, "DTEND")) &&
                       same(found[EventProperty::duration], ics_property_value(lines, "DURATION")) &&
                       same(found[EventProperty::recurrence_id], ics_property_value(lines, "RECURRENCE-ID")) &&
                       same(found[EventProperty::location], ics_property_value(lines, "LOCATION")) &&
                       same(found[EventProperty::description], ics_property_value(lines, "DESCRIPTION")) &&
                       same(found[EventProperty::url], ics_property_value(lines, "URL")) &&
                       same(found[EventProperty::zarp_task_id], ics_property_value(lines, "X-ZARP-TASK-ID")) &&
                       same(found[EventProperty::zarp_block_id], ics_property_value(lines, "X-ZARP-BLOCK-ID")) &&
                       same(found.start_zone, ics_property_tzid(lines, "DTSTART")) &&
                       same(found.end_zone, ics_property_tzid(lines, "DTEND")) &&
                       same(found.recurrence_zone, ics_property_tzid(lines, "RECURRENCE-ID")) &&
                       found.attendees == ics_read_attendees(lines);
    if (!equal) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto events = ics_events_parse(text, "cal-1", "Work");

  for (const auto& event : events) {
    if (event.calendarId != "cal-1" || event.calendarTitle != "Work") std::abort();
    fuzz::check_event_round_trip(event);
    auto back = read_remote_event_json(remote_event_to_json(event));
    if (!back || !(*back == event)) std::abort();
  }
  check_block_properties(text);
  return 0;
}
