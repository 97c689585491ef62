// The Outlook side of the undo: reading an audited change's event (also
// after an earlier undo re-created it under a new id) and putting it back.
#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/graph_body.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/outlook/outlook_graph.h"

namespace zarp::calendar {

// Finds the event through its mark and not by a plain id lookup, because a re-created event has a
// different id.
Result<Json> outlook_read_remote_state(const RemoteChange& change, const outlook::OutlookEnv& env) {
  const auto [calendar_id, event_id] = ZARP_TRY(outlook_resource_from_record(change.resource));
  outlook::OutlookToken token = ZARP_TRY(outlook::outlook_access_token(change.account, env));
  Json event = ZARP_TRY(find_outlook_event_by_mark(token.credential.access_token, calendar_id, event_id));
  // A result read while the sign-in changed is dropped, not returned.
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(token.generation));
  return event;
}

// Null stands for "no event" on both sides: a null target deletes, a null current re-creates, and
// two events give a patch. Two nulls need no write.
Status outlook_revert(const RemoteChange& change, const Json& current, const Json& target,
                      const outlook::OutlookEnv& env) {
  const auto [calendar_id, event_id] = ZARP_TRY(outlook_resource_from_record(change.resource));
  outlook::OutlookToken token = ZARP_TRY(outlook::outlook_access_token(change.account, env));
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(token.generation));
  const std::string& access = token.credential.access_token;
  const std::string collection = ZARP_TRY(outlook_url(calendar_id));
  // Takes the id from the event as it is now, since the recorded event_id may belong to a copy
  // that was deleted.
  auto current_url = [&]() -> Result<std::string> {
    const std::string* id = find_text_member(current, "id");
    if (!id) return fail(errors::kEventWithoutId);
    return outlook_event_url(calendar_id, *id);
  };
  if (target.is_null()) {
    if (current.is_null()) return ok();
    std::string url = ZARP_TRY(current_url());
    // The etag of the state that was read makes the delete conditional. If the event changed
    // since, Graph answers 412 and the undo fails with a conflict.
    ZARP_TRY(outlook::outlook_graph_request(access, "DELETE", url, std::nullopt, outlook_etag(current)));
    return ok();
  }
  if (current.is_null()) {
    // The recorded event_id goes into the restore, and outlook_read_remote_state searches by that
    // same id.
    ZARP_TRY(outlook::outlook_graph_request(access, "POST", collection, outlook_restore_body(target, event_id)));
  } else {
    std::string url = ZARP_TRY(current_url());
    ZARP_TRY(outlook::outlook_graph_request(access, "PATCH", url, outlook_event_body(target), outlook_etag(current)));
  }
  // The write has already been sent here, so a failure reports a changed sign-in and does not mean
  // that nothing was written.
  return outlook::outlook_check_auth_generation(token.generation);
}

}  // namespace zarp::calendar
