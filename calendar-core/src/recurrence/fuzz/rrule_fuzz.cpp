// The recurrence readers over arbitrary lines. The whole input is a
// DTSTART + recurrence-lines text for the expansion, listed over one year:
// instants ascending, inside the bounds and no more than the limit. Its lines
// after the first are also read as a series' recurrence lines against a start
// picked by the first byte; a rule read back must survive the event JSON
// round trip.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/fuzz/event_round_trip.h"
#include "zarp/calendar/recurrence/occurrences.h"
#include "zarp/calendar/recurrence/rrule_lines.h"

using namespace zarp::calendar;

namespace {

struct Start {
  const char* start;
  bool all_day;
  const char* zone;  // nullptr: UTC
};

constexpr std::array<Start, 4> kStarts = {{
    {"2025-03-28T02:30:00+01:00", false, "Europe/Berlin"},
    {"2025-03-01", true, nullptr},
    {"2025-03-01T09:00:00Z", false, nullptr},
    {"2025-11-02T01:30:00-04:00", false, "America/New_York"},
}};

constexpr size_t kLimit = 64;

void check_expansion(std::string_view text) {
  const tz::UtcSeconds after{std::chrono::seconds{1735689600}};  // 2025-01-01T00:00:00Z
  const tz::UtcSeconds before = after + std::chrono::days{366};
  auto list = list_occurrences(text, after, before, kLimit);
  if (!list) return;
  const auto& instants = list->instants;
  if (instants.size() > kLimit) std::abort();
  for (size_t i = 0; i < instants.size(); ++i) {
    if (instants[i] < after || instants[i] > before) std::abort();
    if (i > 0 && !(instants[i - 1] < instants[i])) std::abort();
  }
}

void check_series_rule(std::string_view text) {
  if (text.empty()) return;
  const Start& pick = kStarts[static_cast<unsigned char>(text[0]) % kStarts.size()];
  std::vector<std::string> lines;
  const auto all = block_lines(text);
  for (size_t i = 1; i < all.size(); ++i) lines.emplace_back(all[i]);
  std::optional<std::string> zone;
  if (pick.zone) zone = pick.zone;
  SeriesRepeat series = repeat_from_rrule_lines(lines, pick.start, pick.all_day, zone);
  if (!series.repeat) return;
  RemoteEvent event;
  event.id = "e1";
  event.eventId = "e1";
  event.provider = "caldav";
  event.start = pick.start;
  event.end = pick.start;
  event.allDay = pick.all_day;
  event.timeZone = zone;
  event.repeat = series.repeat;
  fuzz::check_event_round_trip(event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_expansion(text);
  check_series_rule(text);
  return 0;
}
