// Comparing remote event states as the audit log keeps them (Google and
// Graph event JSON, {"etag", "data"} of an iCloud resource; null for an event
// that does not exist). Providers echo members a write never sets (time
// stamps, sequence numbers, defaults, other notations of one instant), so a
// state is first reduced to a snapshot that holds only what a write decides.
// Pure functions; none fails.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/calendar/audit/remote_change.h"

namespace zarp::calendar {

// Null, or an object whose status is "cancelled".
bool event_is_absent(const Json& state);

// The comparable form of a state of `provider` ("google", "outlook" or
// "apple"); null for an absent event.
Json event_compare_snapshot(const Json& state, std::string_view provider);

// start and end date-times rewritten as the same instant in UTC with nine
// fraction digits; all-day times and texts it cannot read stay as they are.
void normalize_event_times(Json& object);
Json copy_with_normalized_times(const Json& value);
// Removes null members of objects at every depth (null array elements stay).
void remove_null_members(Json& value);

// The Google snapshot with Google's defaults filled in where missing.
Json google_snapshot_with_defaults(const Json& state);

// Exact JSON equality, member order ignored.
bool json_values_equal(const Json& a, const Json& b);
// a and b agree at every member path the mask names.
bool masked_equal(const Json& a, const Json& b, const Json& mask);
// Every member the pattern sets is in the value with the same value; a null
// pattern member wants the member absent or null.
bool json_matches_pattern(const Json& value, const Json& pattern);
// The state shows what the intended body asked for (times as instants).
bool contains_intended(const Json& state, const Json& intended);
// Puts source's values back into target at exactly the mask's member paths.
void restore_masked_members(Json& target, const Json& source, const Json& mask);

// An update of existing Google event members whose outcome is not confirmed.
bool is_google_field_update(const RemoteChange& change);

}  // namespace zarp::calendar
