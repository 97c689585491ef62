// Whether a recorded change can be reverted safely, judged from the record
// and the event's current remote state, and what a revert must leave on the
// provider. The undo asks before it reverts; a retried audited write asks
// before it writes over an earlier, unconfirmed attempt. Pure functions.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/audit/remote_change.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kUndoUnsafe = "远端日程已被再次修改，无法安全撤回。请刷新日历并查看变更。";
}  // namespace errors

enum class UndoDecision {
  nothing_to_do,  // the event already shows its state from before the change
  revert,
};

// kUndoUnsafe when the event no longer shows exactly what the change did.
Result<UndoDecision> undo_safety_check(const RemoteChange& change, const Json& current);

// The state a revert must leave: for an unconfirmed Google field update the
// current state with the touched members put back; otherwise `before`.
Json undo_restore_target(const RemoteChange& change, const Json& current);

// The PATCH body that writes a Google event back to a state: the 17 members
// Google lets us write, null where the state lacks them (so that the PATCH
// clears them), start and end completed with null date, dateTime, timeZone.
Json google_restore_body(const Json& state);

// An https address of an event on the Google Calendar API host (port 443, no
// credentials, path under /calendar/v3/calendars/ with "/events/").
bool is_google_event_url(std::string_view address);

}  // namespace zarp::calendar
