// Graph's recurrence object ({pattern, range}) and the model's repeat rule,
// both ways. Reading never fails: a recurrence the rule model cannot express
// exactly gives no rule.
#pragma once

#include <optional>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

// Graph's weekday names by weekday number (0 = Sunday).
inline constexpr std::string_view kGraphWeekdays[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                                       "thursday", "friday", "saturday"};

// The weekday number of an exact (lower-case) Graph weekday name.
std::optional<unsigned> graph_weekday_number(std::string_view name);

// The event's `recurrence` member (any JSON value) as a repeat rule.
std::optional<RepeatRule> outlook_repeat_from_graph(const Json& recurrence);

// The Graph recurrence of the input's rule, anchored on the input's start
// date and zone; JSON null when the rule does not repeat (which removes a
// recurrence on update). Failures are the repeat rule checks' texts.
Result<Json> outlook_recurrence_from_repeat(const CalendarEventInput& input);

}  // namespace zarp::calendar
