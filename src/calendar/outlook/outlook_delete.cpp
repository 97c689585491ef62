// The Outlook road of a delete, with its audited DELETE.
#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/audited_request.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_series.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/outlook/outlook_graph.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {
namespace {

// One delete, ready to send. The url and event_id describe it to the audit, and event_id also
// finds the event again; the DELETE itself takes its address from the id inside event.
struct OutlookDelete {
  std::string url;
  std::string event_id;
  outlook::OutlookToken token;
  std::string calendar_id;
  Json event;  // as found before the delete
};

Status outlook_delete_request(const OutlookDelete& doomed, const std::optional<std::string>& if_match) {
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(doomed.token.generation));
  const std::string* id = find_text_member(doomed.event, "id");
  if (!id) return fail(errors::kEventWithoutId);
  const std::string url = ZARP_TRY(outlook_event_url(doomed.calendar_id, *id));
  // A tag read by the audit just before sending wins over the one found at the start. Sent as
  // If-Match, it makes the server refuse the delete when the event has changed since that read.
  const std::optional<std::string> tag = if_match ? if_match : outlook_etag(doomed.event);
  ZARP_TRY(outlook::outlook_graph_request(doomed.token.credential.access_token, "DELETE", url, std::nullopt, tag));
  return ok();
}

Status outlook_audited_delete(const OutlookDelete& doomed, std::string_view account) {
  // A purge that fails here stops the delete before anything is sent.
  ZARP_TRY_STATUS(purge_calendar_cache("outlook", doomed.calendar_id, account));
  Status deleted = ok();
  if (std::optional<AuditContext> context = current_audit_context()) {
    const std::string& access = doomed.token.credential.access_token;
    AuditedRequest audited;
    audited.resource = doomed.url;
    audited.event_id = doomed.event_id;
    audited.intended = nullptr;
    audited.live_record_needs_same_account = true;
    // These callbacks capture by reference, so they are valid only during this call, which runs
    // the request to its end.
    audited.read_state = [&] { return find_outlook_event_by_mark(access, doomed.calendar_id, doomed.event_id); };
    audited.send = [&](const Json& before) -> Result<Json> {
      std::optional<std::string> tag;
      if (const std::string* etag = find_text_member(before, "etag")) tag = *etag;
      ZARP_TRY_STATUS(outlook_delete_request(doomed, tag));
      return Json(nullptr);
    };
    audited.read_after = [&](const Result<Json>&) {
      return find_outlook_event_by_mark(access, doomed.calendar_id, doomed.event_id);
    };
    Result<Json> done = run_audited_request(*context, audited);
    if (!done.ok()) deleted = std::move(done).failure();
  } else {
    deleted = outlook_delete_request(doomed, std::nullopt);
  }
  // Purged again even after a failed delete, since the request may have reached the server
  // although its reply was lost.
  Status purged = purge_calendar_cache("outlook", doomed.calendar_id, account);
  // A purge failure is told only when the delete succeeded; otherwise the delete's own failure
  // matters more.
  if (deleted.ok() && !purged.ok()) return purged;
  return deleted;
}

}  // namespace

Status outlook_delete_event(const DeleteTarget& target, const outlook::OutlookEnv& env) {
  if (scope_is(target.recurrence, RecurringScope::following)) return fail(errors::kOutlookNoFollowingDelete);
  outlook::OutlookToken token = ZARP_TRY(outlook::outlook_access_token(target.account, env));
  const std::string& access = token.credential.access_token;
  // With scope all, occurrence o of series s is looked up as s, so the whole series goes;
  // otherwise the key is o.
  const std::string key =
      scope_is(target.recurrence, RecurringScope::all) ? target.recurrence->seriesId : target.eventId;
  Json event = ZARP_TRY(find_outlook_event_by_mark(access, target.calendarId, key));
  // An event that is already gone counts as deleted, so repeating a delete succeeds.
  if (!event.is_object()) return ok();
  ZARP_TRY_STATUS(outlook_series_target(event, target.recurrence));
  // A series master is swapped for its first occurrence here; without this step the DELETE would
  // remove the whole series.
  if (scope_is(target.recurrence, RecurringScope::this_event))
    event = ZARP_TRY(outlook_read_event(access, target.calendarId, event));
  const std::string* id = find_text_member(event, "id");
  if (!id) return fail(std::string(errors::kOutlookMissingId));
  OutlookDelete doomed{ZARP_TRY(outlook_event_url(target.calendarId, *id)), *id, token, target.calendarId, event};
  ZARP_TRY_STATUS(outlook_audited_delete(doomed, token.credential.account));
  return outlook::outlook_check_auth_generation(token.generation);
}

}  // namespace zarp::calendar
