/*
 * Turns a checked write target into the context for an audited run, carrying over the audit ids
 * and versions the confirmation read, together with a callback that repeats the policy checks.
 */
#include "zarp/calendar/writes/audited_write.h"

#include "zarp/calendar/audit/account_guard.h"

namespace zarp::calendar {

AuditContext audit_context_for(const WriteTarget& target) {
  AuditContext context;
  context.audit_id = target.audit_id.value_or("");
  context.provider = target.event.provider;
  context.calendar_id = target.event.calendar_id;
  context.consulted_audit_ids = target.confirmation.remote_audit_ids;
  if (target.confirmation.account) {
    std::string key = normalize_account_key(*target.confirmation.account);
    // An account whose key is empty is left unset.
    if (!key.empty()) context.account = std::move(key);
  }
  context.read_versions = target.confirmation.remote_versions;
  context.recheck = write_policy_recheck(target);
  return context;
}

}  // namespace zarp::calendar
