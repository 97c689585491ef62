#include "zarp/calendar/audit/audited_request.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/audit/state_compare.h"
#include "zarp/calendar/audit/undo_safety.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {

const RemoteChange* live_earlier_record(const std::vector<RemoteChange>& records, const AuditContext& context,
                                        std::string_view resource, bool same_account) {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->provider != context.provider || it->calendarId != context.calendar_id || it->resource != resource ||
        it->status == kChangeUndone)
      continue;
    if (same_account && it->account != context.account) continue;
    return &*it;
  }
  return nullptr;
}

Status check_previous_attempts(const AuditContext& context, const std::vector<RemoteChange>& records,
                               std::string_view resource, const Json& current) {
  const RemoteChange* earlier = live_earlier_record(records, context, resource, false);
  if (!earlier) return ok();
  if (earlier->account) ZARP_TRY_STATUS(account_changed_error(earlier->account, context.account.value_or("")));
  if (earlier->status == kChangeApplied) {
    if (earlier->after && json_values_equal(event_compare_snapshot(current, context.provider),
                                            event_compare_snapshot(*earlier->after, context.provider)))
      return ok();
    return fail(errors::kChangedSinceLastAttempt);
  }
  if (!undo_safety_check(*earlier, current).ok()) return fail(errors::kChangedSinceLastAttempt);
  return ok();
}

Status check_read_version(const AuditContext& context, std::string_view event_id, const Json& current) {
  auto read = context.read_versions.find(read_version_key(context.provider, context.calendar_id, event_id));
  if (read == context.read_versions.end()) {
    if (event_is_absent(current)) return ok();
    return fail(errors::kReadVersionMissing);
  }
  const std::optional<std::string>& version = read->second;
  const std::string* etag = event_is_absent(current) ? nullptr : find_text_member(current, "etag");
  if (version && !is_blank(*version) && etag && *etag == *version) return ok();
  return fail(errors::kReadVersionMissing);
}

Result<Json> run_audited_request(const AuditContext& context, const AuditedRequest& request) {
  std::vector<RemoteChange> records = ZARP_TRY(load_remote_changes(context.consulted_audit_ids));
  Json before = ZARP_TRY(request.read_state());
  ZARP_TRY_STATUS(check_previous_attempts(context, records, request.resource, before));
  if (!live_earlier_record(records, context, request.resource, request.live_record_needs_same_account))
    ZARP_TRY_STATUS(check_read_version(context, request.event_id, before));

  RemoteChange record;
  record.id = ZARP_TRY(new_remote_change_id());
  record.auditId = context.audit_id;
  record.provider = context.provider;
  record.calendarId = context.calendar_id;
  record.account = context.account;
  record.resource = request.resource;
  record.before = before;
  record.intended = request.intended;
  record.status = std::string(kChangeUncertain);
  ZARP_TRY_STATUS(save_remote_change(record));
  if (context.recheck) ZARP_TRY_STATUS((*context.recheck)(context.account));

  Result<Json> reply = request.send(before);
  Result<Json> after = request.read_after(reply);
  if (!after.ok()) return reply;
  record.after = std::move(after).value();
  record.status = std::string(reply.ok() ? kChangeApplied : kChangeUncertain);
  Status stored = save_remote_change(record);
  if (!stored.ok() && (reply.ok() || request.store_failure_wins)) return std::move(stored).failure();
  return reply;
}

}  // namespace zarp::calendar
