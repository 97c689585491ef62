// The audit protocol every audited provider request follows (Google, iCloud
// and Outlook alike): read the event's current state; refuse when an earlier
// attempt or the proposal's read version no longer matches it; record the
// request as "uncertain"; check the write policy again; send; read the state
// after the request and record it again ("applied" when the request
// succeeded). Failures before the first record leave none; a failed policy
// check leaves the "uncertain" record without an after-state and sends
// nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/audit/audit_context.h"
#include "zarp/calendar/audit/remote_change.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kChangedSinceLastAttempt =
    "远端日程在上次尝试后已变化，请刷新日历并重新生成建议，或先撤回已有写入。";
inline constexpr const char* kReadVersionMissing = "远端日程已变化或缺少读取版本，请刷新日历并重新生成建议。";
}  // namespace errors

// The newest earlier record of the same request (provider, calendar and
// resource of the context's write; the same account too when asked) that is
// not "undone", if any.
const RemoteChange* live_earlier_record(const std::vector<RemoteChange>& records, const AuditContext& context,
                                        std::string_view resource, bool same_account);

// The event must still show what the newest earlier attempt left.
Status check_previous_attempts(const AuditContext& context, const std::vector<RemoteChange>& records,
                               std::string_view resource, const Json& current);

// The event must carry the version the proposal read, or not exist when the
// proposal read none (a create).
Status check_read_version(const AuditContext& context, std::string_view event_id, const Json& current);

struct AuditedRequest {
  std::string resource;  // the record's resource
  std::string event_id;  // the read-version key's event id
  Json intended;
  // iCloud and Outlook skip the read-version guard only for an earlier
  // record of the same account; Google for any.
  bool live_record_needs_same_account = false;
  // Google returns a failed second record store even when the request failed.
  bool store_failure_wins = false;
  std::function<Result<Json>()> read_state;
  std::function<Result<Json>(const Json& before)> send;
  // The state after the request, given the request's result.
  std::function<Result<Json>(const Result<Json>& reply)> read_after;
};

// Runs the protocol in the context of the audited write; gives the request's
// result (or a failure of the protocol's own steps).
Result<Json> run_audited_request(const AuditContext& context, const AuditedRequest& request);

}  // namespace zarp::calendar
