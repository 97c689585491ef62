// The properties the event reader takes from one unfolded VEVENT block,
// gathered in one pass over its lines instead of one pass per property. The
// lookups follow ics_property_value, ics_property_tzid and ics_read_attendees
// on the block without its nested components, first line of a name winning.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

enum class EventProperty {
  uid,
  summary,
  dtstart,
  dtend,
  duration,
  recurrence_id,
  location,
  description,
  url,
  zarp_task_id,
  zarp_block_id,
};
inline constexpr size_t kEventPropertyCount = 11;

struct BlockProperties {
  // Raw values (after the first colon, trimmed), views into the block.
  std::array<std::optional<std::string_view>, kEventPropertyCount> values;
  // The TZID parameters of DTSTART, DTEND and RECURRENCE-ID, quotes removed.
  std::optional<std::string_view> start_zone, end_zone, recurrence_zone;
  std::vector<EventAttendee> attendees;

  const std::optional<std::string_view>& operator[](EventProperty p) const { return values[static_cast<size_t>(p)]; }
};

BlockProperties read_block_properties(std::string_view unfolded_block);

}  // namespace zarp::calendar
