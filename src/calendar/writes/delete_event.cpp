/*
 * Deletes a remote calendar event through the provider that owns it. delete_event_blocking first
 * confirms the local state, then resolves the account to write with, and only then deletes. With
 * an audit id the deletion runs inside run_audited, with a context that can repeat the policy
 * checks; without one the executor is called directly.
 */
#include "zarp/calendar/audit/audit_lock.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/write_policy/write_policy.h"
#include "zarp/calendar/writes/audited_write.h"
#include "zarp/calendar/writes/event_bodies.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {

Status delete_event_executor(const DeleteTarget& target, const google::GoogleEnv& google_env,
                             const outlook::OutlookEnv& outlook_env) {
  if (target.provider == "google") return google_delete_event(target, google_env);
  if (target.provider == "outlook") return outlook_delete_event(target, outlook_env);
  if (target.provider == "apple") return icloud_delete_event(target);
  return fail(errors::kUnsupportedSource);
}

Status delete_event_blocking(const DeleteEventRequest& request, const google::GoogleEnv& google_env,
                             const outlook::OutlookEnv& outlook_env) {
  const EventTarget target{request.provider, request.calendarId, request.eventId, std::nullopt, std::nullopt};
  WriteConfirmation confirmation =
      ZARP_TRY(confirm_write_state(request.auditId, target, request.expectedAccount, request.expectedBlocks));
  // The account confirmed with the proposal takes precedence over the one named in the request.
  const std::optional<std::string> account = confirmation.account ? confirmation.account : request.expectedAccount;
  const std::optional<std::string> write_account = ZARP_TRY(resolve_write_account(target, account, true));
  const DeleteTarget doomed{request.provider, request.calendarId, request.eventId, request.recurrence, write_account};
  // run_audited is used with a bool result here, so success is reported as true; a failure passes
  // through unchanged.
  auto remove = [&]() -> Result<bool> {
    ZARP_TRY_STATUS(delete_event_executor(doomed, google_env, outlook_env));
    return true;
  };
  if (!request.auditId) return delete_event_executor(doomed, google_env, outlook_env);
  // confirmation is moved from here, so the account had to be taken from it earlier.
  WriteTarget checked{target, std::move(confirmation), request.auditId, write_account};
  Result<bool> done = run_audited<bool>(*request.auditId, audit_context_for(checked), write_account, remove);
  if (!done.ok()) return std::move(done).failure();
  return ok();
}

}  // namespace zarp::calendar
