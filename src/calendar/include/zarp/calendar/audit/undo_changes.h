// Undo of audited calendar changes: every change recorded under the given
// audit ids is first proven revertible without writing anything (nobody
// edited the event since, one account per provider); only then are the
// changes reverted one at a time, newest first, each confirmed by reading the
// event back and marked "undone". Holds the audit lock for its whole run.
#pragma once

#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/outlook/outlook_env.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kBadGoogleEventAddress = "无效的 Google 日程地址";
inline constexpr const char* kUndoNotConfirmed = "撤回尚未确认，请重试";
}  // namespace errors

Status undo_changes_blocking(const std::vector<std::string>& audit_ids,
                             const google::GoogleEnv& google_env = google::google_env(),
                             const outlook::OutlookEnv& outlook_env = outlook::outlook_env());

// The event's current state at its provider (null when it does not exist).
Result<Json> read_remote_state(const RemoteChange& change, const google::GoogleEnv& google_env,
                               const outlook::OutlookEnv& outlook_env);

}  // namespace zarp::calendar
