// The iCalendar reader over arbitrary text: reading a whole text gives the
// events of its VEVENT blocks read one by one (unfolding is idempotent), and
// every event read survives the event JSON round trip unchanged (the reader
// hands out valid UTF-8 only, so the writer has nothing to replace).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/fuzz/event_round_trip.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"

using namespace zarp::calendar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto events = ics_events_parse(text, "cal-1", "Work");

  const std::string unfolded = ics_unfold_lines(text);
  std::vector<RemoteEvent> one_by_one;
  for (auto block : ics_vevent_blocks(unfolded))
    if (auto event = ics_read_event(block, "cal-1", "Work")) one_by_one.push_back(std::move(*event));
  if (events != one_by_one) std::abort();

  for (const auto& event : events) {
    if (event.calendarId != "cal-1" || event.calendarTitle != "Work") std::abort();
    fuzz::check_event_round_trip(event);
    auto back = read_remote_event_json(remote_event_to_json(event));
    if (!back || !(*back == event)) std::abort();
  }
  return 0;
}
