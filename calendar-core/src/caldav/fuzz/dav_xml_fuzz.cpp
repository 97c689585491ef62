// The DAV reply readers over arbitrary text: the multistatus check, the
// iCloud report reader (every event carries the calendar it was asked for and
// survives the event JSON round trip) and the calendar list reader (every
// calendar has an id and a title).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/fuzz/event_round_trip.h"
#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/caldav/icloud_replies.h"

using namespace zarp::calendar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  (void)caldav_parse_multistatus(reply);

  if (auto events = icloud_parse_report(reply, "cal-1", "Home")) {
    for (const auto& event : *events) {
      if (event.calendarId != "cal-1" || event.calendarTitle != "Home") std::abort();
      fuzz::check_event_round_trip(event);
    }
  }

  if (auto calendars = icloud_parse_calendars(reply, "https://p01-caldav.icloud.com/1/calendars/")) {
    for (const auto& calendar : *calendars)
      if (calendar.id.empty() || calendar.title.empty()) std::abort();
  }
  return 0;
}
