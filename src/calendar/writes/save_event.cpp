/*
 * Saves one calendar event from a request. It confirms the write state against the expected
 * account and blocks, then settles which account writes, and only then sends the event to its
 * provider. With an audit id the provider write runs through run_audited; without one it runs
 * directly.
 */
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/audit/audit_lock.h"
#include "zarp/calendar/write_policy/write_policy.h"
#include "zarp/calendar/writes/audited_write.h"
#include "zarp/calendar/writes/event_bodies.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {

Result<RemoteEvent> save_event_blocking(const SaveEventRequest& request, const google::GoogleEnv& google_env,
                                        const outlook::OutlookEnv& outlook_env) {
  const CalendarEventInput& input = request.input;
  const EventTarget target{input.provider, input.calendarId, input.eventId, input.clientId, input.zarpBlockId};
  WriteConfirmation confirmation =
      ZARP_TRY(confirm_write_state(request.auditId, target, request.expectedAccount, request.expectedBlocks));
  // The confirmed account comes first, the one the request expected is the fallback. It is copied
  // here because confirmation is moved away below.
  const std::optional<std::string> account = confirmation.account ? confirmation.account : request.expectedAccount;
  const std::optional<std::string> write_account = ZARP_TRY(resolve_write_account(target, account, false));
  auto write = [&] { return write_event_to_provider(input, write_account, google_env, outlook_env); };
  if (!request.auditId) return write();
  WriteTarget checked{target, std::move(confirmation), request.auditId, write_account};
  return run_audited<RemoteEvent>(*request.auditId, audit_context_for(checked), write_account, write);
}

}  // namespace zarp::calendar
