// The iCalendar reader over arbitrary text: it never crashes or hangs, and
// every event read survives the event JSON round trip unchanged (the reader
// hands out valid UTF-8 only, so the writer has nothing to replace).
// Reading the whole text is not compared with reading each VEVENT block alone:
// a BEGIN:VEVENT inside an unfinished block starts a new block for the whole
// reader, which the block splitter does not do, and both are as intended.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/fuzz/event_round_trip.h"
#include "zarp/calendar/ical/event_reader.h"

using namespace zarp::calendar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto events = ics_events_parse(text, "cal-1", "Work");

  for (const auto& event : events) {
    if (event.calendarId != "cal-1" || event.calendarTitle != "Work") std::abort();
    fuzz::check_event_round_trip(event);
    auto back = read_remote_event_json(remote_event_to_json(event));
    if (!back || !(*back == event)) std::abort();
  }
  return 0;
}
