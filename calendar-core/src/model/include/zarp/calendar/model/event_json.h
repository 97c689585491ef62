// JSON forms of the event model. Writers append compact JSON (members in
// declaration order) to a buffer and cannot fail. Readers give the whole
// record or one failure text in serde's wording ("missing field `id`",
// "duplicate field `photoUrl`", "invalid type: ...", "invalid length 3,
// expected struct RemoteEvent with 22 elements"). Text readers add
// " at line L column C"; value readers give the bare reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kRepeatRuleNoVariant = "data did not match any variant of untagged enum RepeatRule";
}  // namespace errors

// --- writers ---------------------------------------------------------------

void write_remote_event_json(std::string& out, const RemoteEvent& event);
void write_attendees_json(std::string& out, const std::vector<EventAttendee>& attendees);
// Writes `"repeat":` and the rule (null when absent).
void write_repeat_member_json(std::string& out, const std::optional<RepeatRule>& repeat);
void write_calendar_event_input_json(std::string& out, const CalendarEventInput& input);
void write_remote_calendars_json(std::string& out, const std::vector<RemoteCalendar>& calendars);
void write_split_plan_json(std::string& out, const SplitPlan& plan);

// Convenience: the same writers into a fresh text.
std::string remote_event_to_json(const RemoteEvent& event);
std::string calendar_event_input_to_json(const CalendarEventInput& input);
std::string split_plan_to_json(const SplitPlan& plan);

// Values with the same members and order, for callers that embed a record
// in a larger JSON document (command replies).
Json remote_event_to_value(const RemoteEvent& event);
Json remote_calendars_to_value(const std::vector<RemoteCalendar>& calendars);

// --- readers of JSON text --------------------------------------------------

Result<RemoteEvent> read_remote_event_json(std::string_view text);
Result<SplitPlan> read_split_plan_json(std::string_view text);

// --- readers of parsed values ----------------------------------------------

Result<RemoteEvent> remote_event_from_value(const Json& value);
Result<EventAttendee> attendee_from_value(const Json& value);
Result<std::vector<EventAttendee>> attendees_from_value(const Json& value);
// The `repeat` member: null gives nullopt; a text first, then a CustomRepeat.
Result<std::optional<RepeatRule>> repeat_rule_from_value(const Json& value);
Result<CustomRepeat> custom_repeat_from_value(const Json& value);
Result<RepeatEnd> repeat_end_from_value(const Json& value);
Result<RecurringChange> recurring_change_from_value(const Json& value);
Result<CalendarEventInput> calendar_event_input_from_value(const Json& value);
Result<SplitPlan> split_plan_from_value(const Json& value);

// "this", "following", "all".
std::string_view recurring_scope_name(RecurringScope scope);

}  // namespace zarp::calendar
