// The audited Outlook write and the Outlook branch of a save.
#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/audited_request.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/cache/saved_event_cache.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/graph_body.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_recurrence.h"
#include "zarp/calendar/outlook/graph_series.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/outlook/outlook_graph.h"
#include "zarp/calendar/outlook/outlook_window.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {
namespace {

// Without a tag the result is empty, and send_outlook_event_write falls back to the tag of the
// event found earlier.
std::optional<std::string> etag_member(const Json& value) {
  if (const std::string* etag = find_text_member(value, "etag")) return *etag;
  return std::nullopt;
}

// The written item when it is one, else the item read again.
Result<Json> after_state_or_read(const Result<Json>& reply, const OutlookWrite& write) {
  if (reply.ok() && reply->is_object()) return *reply;
  // After a failed request this read shows whether the change reached the server all the same.
  return find_outlook_event_by_mark(write.token.credential.access_token, write.calendar_id, write.target_id);
}

// The id given, or none when it is the item's own.
std::optional<std::string> other_event_id(const std::optional<std::string>& id, const Json& item) {
  const std::string* own = find_text_member(item, "id");
  // For an item with id m, the id m gives none and the id o gives o. An item without an id also
  // lets the given id through.
  if (!id || (own && *own == *id)) return std::nullopt;
  return id;
}

}  // namespace

// Looks the target up once more and picks the method by what is there now. A repeated create whose
// first attempt did arrive finds that event by its creation mark and patches it, so no second
// event appears.
Result<Json> send_outlook_event_write(const OutlookWrite& write, const std::optional<std::string>& expected_etag) {
  const std::string& token = write.token.credential.access_token;
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(write.token.generation));
  Json found = ZARP_TRY(find_outlook_event_by_mark(token, write.calendar_id, write.target_id));
  std::string method;
  std::string url;
  if (found.is_object()) {
    ZARP_TRY_STATUS(outlook_series_target(found, write.input.recurrence));
    const std::string* id = find_text_member(found, "id");
    if (!id) return fail(errors::kEventWithoutId);
    method = "PATCH";
    url = ZARP_TRY(outlook_event_url(write.calendar_id, *id));
  } else {
    // An eventId means that an existing event was to be changed; a POST here would bring a deleted
    // event back as a new one.
    if (write.input.eventId) return fail(errors::kOutlookEventGone);
    method = "POST";
    url = ZARP_TRY(outlook_url(write.calendar_id));
  }
  // The tag from the audit's read is the newer one and goes first; the fallback is the event found
  // at the start of the save.
  std::optional<std::string> if_match = expected_etag ? expected_etag : outlook_etag(write.existing);
  std::optional<Json> reply = ZARP_TRY(outlook::outlook_graph_request(token, method, url, write.body, if_match));
  const std::string* written = reply ? find_text_member(*reply, "id") : nullptr;
  if (!written) return fail(errors::kOutlookNoWrittenId);
  // Read back by the id in the reply, so the result has the same form as any other lookup.
  return find_outlook_event_by_mark(token, write.calendar_id, *written);
}

Result<Json> send_audited_outlook_write(const OutlookWrite& write) {
  // A failed purge stops the write before anything is sent. The purge after the write runs
  // whatever the outcome, as a failed request may still have changed the event.
  ZARP_TRY_STATUS(purge_calendar_cache("outlook", write.calendar_id, write.account));
  Result<Json> result = Json(nullptr);
  // With a context, the send callback gets the state read as "before", and its etag guards the
  // write. Without one, the write goes out directly under the tag found earlier.
  if (std::optional<AuditContext> context = current_audit_context()) {
    AuditedRequest audited;
    audited.resource = write.resource;
    audited.event_id = write.target_id;
    audited.intended = write.body;
    audited.live_record_needs_same_account = true;
    audited.read_state = [&] {
      return find_outlook_event_by_mark(write.token.credential.access_token, write.calendar_id, write.target_id);
    };
    audited.send = [&](const Json& before) { return send_outlook_event_write(write, etag_member(before)); };
    audited.read_after = [&](const Result<Json>& reply) { return after_state_or_read(reply, write); };
    result = run_audited_request(*context, audited);
  } else {
    result = send_outlook_event_write(write, std::nullopt);
  }
  Status purged = purge_calendar_cache("outlook", write.calendar_id, write.account);
  // Reported only when the write succeeded, so a purge failure never hides the write's own.
  if (result.ok() && !purged.ok()) return std::move(purged).failure();
  return result;
}

// Finds the target event, builds the body from it and the input, sends the write and reads the
// result back. The generation is checked again between the later steps, so an account change in
// the meantime ends the save before its result is cached.
Result<RemoteEvent> outlook_write_event(const CalendarEventInput& input, const std::optional<std::string>& account,
                                        const outlook::OutlookEnv& env) {
  outlook::OutlookToken token = ZARP_TRY(outlook::outlook_access_token(account, env));
  const std::string& access = token.credential.access_token;
  std::vector<RemoteCalendar> calendars = ZARP_TRY(outlook::outlook_list_calendars(token.credential));
  const RemoteCalendar* calendar = nullptr;
  for (const RemoteCalendar& c : calendars)
    if (c.id == input.calendarId && c.writable) calendar = &c;
  if (!calendar) return fail(errors::kOutlookCalendarNotWritable);

  std::string target;
  // The series scope is tested before eventId, because eventId then names only the occurrence the
  // user edited: eventId o with seriesId s targets s.
  if (scope_is(input.recurrence, RecurringScope::all)) target = input.recurrence->seriesId;
  else if (scope_is(input.recurrence, RecurringScope::following)) return fail(errors::kOutlookNoFollowingSave);
  else if (input.eventId) target = *input.eventId;
  else if (input.clientId) target = *input.clientId;
  else return fail(errors::kOutlookNoCreateId);

  Json existing = ZARP_TRY(find_outlook_event_by_mark(access, input.calendarId, target));
  if (existing.is_object()) {
    ZARP_TRY_STATUS(outlook_series_target(existing, input.recurrence));
    // The input names the master but means one occurrence. The caller's etag belongs to the
    // master, so it is compared before the master is swapped for its first occurrence, whose id
    // becomes the target.
    if (outlook_is_series_master(existing) && scope_is(input.recurrence, RecurringScope::this_event)) {
      ZARP_TRY_STATUS(require_same_etag(input.etag, outlook_etag(existing)));
      existing = ZARP_TRY(outlook_read_event(access, input.calendarId, existing));
      const std::string* id = find_text_member(existing, "id");
      if (!id) return fail(std::string(errors::kOutlookMissingId));
      target = *id;
    }
  }

  Json body;
  if (input.eventId) {
    if (!existing.is_object()) return fail(errors::kOutlookEventDeleted);
    if (scope_is(input.recurrence, RecurringScope::all)) {
      // For a series the caller's etag belongs to the edited occurrence, not to the master in
      // existing, so the occurrence is read for the comparison. The body needs both.
      Json occurrence = ZARP_TRY(find_outlook_event_by_mark(access, input.calendarId, *input.eventId));
      if (!occurrence.is_object()) return fail(errors::kOutlookOccurrenceDeleted);
      ZARP_TRY_STATUS(require_same_etag(input.etag, outlook_etag(occurrence)));
      body = ZARP_TRY(outlook_series_update_body(input, existing, occurrence));
    } else {
      // The two ids differ only after the swap above, where the etag has already been compared
      // with the master's.
      if (*input.eventId == target) ZARP_TRY_STATUS(require_same_etag(input.etag, outlook_etag(existing)));
      body = ZARP_TRY(outlook_body_from_input(input, existing));
    }
  } else {
    if (scope_is(input.recurrence, RecurringScope::all)) return fail(errors::kOutlookNoOccurrence);
    // In a create, existing is usually null; it is an object when an earlier attempt with the same
    // clientId already made the event.
    body = ZARP_TRY(outlook_body_from_input(input, existing));
  }

  const std::string resource = ZARP_TRY(outlook_event_url(input.calendarId, target));
  OutlookWrite write{token, token.credential.account, input.calendarId, target, resource, input, body, existing};
  Json written = ZARP_TRY(send_audited_outlook_write(write));

  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(token.generation));
  Json chosen = written;
  // Writing a master returns the master, but the caller expects an occurrence. The one it named is
  // preferred; if that is not found, outlook_read_event turns the master into its first
  // occurrence.
  if (outlook_is_series_master(written))
    if (std::optional<std::string> occurrence = other_event_id(input.eventId, written)) {
      Json found = ZARP_TRY(find_outlook_event_by_mark(access, input.calendarId, *occurrence));
      if (found.is_object()) chosen = std::move(found);
    }
  Json item = ZARP_TRY(outlook_read_event(access, input.calendarId, chosen));
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(token.generation));
  RemoteEvent event = ZARP_TRY(outlook_event_from_graph(item, *calendar, token.credential.account));
  // Graph keeps the recurrence rule on the master and not on its occurrences, so the repeat is
  // taken from the written master.
  if (outlook_is_series_master(written)) {
    const Json* recurrence = find_member(written, "recurrence");
    event.repeat = outlook_repeat_from_graph(recurrence ? *recurrence : Json(nullptr));
  }
  cache_saved_event(event, token.credential.account);
  return event;
}

}  // namespace zarp::calendar
