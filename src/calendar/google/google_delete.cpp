// The Google road of a delete.
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_event_writes.h"
#include "zarp/calendar/google/google_recurring_writes.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/google/series_split.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {

// Each check returns before the delete is sent: account and token, write scope of the grant,
// writable calendar, existing event, then the requested recurrence scope.
Status google_delete_event(const DeleteTarget& target, const google::GoogleEnv& env) {
  google::GoogleSecret token = ZARP_TRY(google::google_access_token(target.account, env));
  ZARP_TRY_STATUS(google_require_write_scope(token.scope));
  ZARP_TRY_STATUS(google::google_require_writable(token.access_token, target.calendarId, env));
  // An event already missing here ends in the deleted error, while one that vanishes later, during
  // a plain delete request, counts as deleted.
  Json event = ZARP_TRY(google::google_require_event(token.access_token, target.calendarId, target.eventId, env));
  ZARP_TRY_STATUS(google_check_change_scope(event, target.recurrence));
  const google::GoogleWriteContext context{target.calendarId, token.access_token, token.email, env};
  // Deleting one occurrence takes the plain road below, because target.eventId addresses it
  // directly.
  if (target.recurrence && target.recurrence->scope != RecurringScope::this_event)
    return google::google_delete_recurring(context, target.eventId, *target.recurrence);
  return google::google_delete_event_request(context, target.eventId);
}

}  // namespace zarp::calendar
