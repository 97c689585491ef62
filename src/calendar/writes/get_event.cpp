/*
 * Reads a single event from the provider named in the request, where an empty result means that no
 * such event was found. The Google and iCloud paths take a cache snapshot before the remote read
 * and verify it afterwards, so the order of those steps matters. The Outlook path is handed over
 * whole to outlook_get_event.
 */
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/google/google_event_writes.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/icloud/icloud_event_resources.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/writes/event_bodies.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {
namespace {

using Found = std::optional<RemoteEvent>;

Result<Found> google_get(const GetEventRequest& request, const google::GoogleEnv& env) {
  google::GoogleSecret token = ZARP_TRY(google::google_access_token(request.expectedAccount, env));
  // Taken before the remote read, under the email that came with the token, so the verification
  // below covers the time the read takes.
  CacheSnapshot snapshot = ZARP_TRY(cache_snapshot("google", token.email, {request.calendarId}));
  Found event = ZARP_TRY(google::google_read_event(token.access_token, request.calendarId, request.eventId, env));
  ZARP_TRY_STATUS(cache_verify_snapshot(snapshot));
  return event;
}

Result<Found> icloud_get(const GetEventRequest& request) {
  credentials::ICloudLogin login = ZARP_TRY(icloud_login());
  // Checked before any event is fetched, so a login for a different account ends the request
  // early.
  if (request.expectedAccount) ZARP_TRY_STATUS(account_changed_error(request.expectedAccount, login.apple_id));
  CacheSnapshot snapshot = ZARP_TRY(cache_snapshot("apple", login.apple_id, {request.calendarId}));
  std::optional<IcloudEventResource> resource =
      ZARP_TRY(icloud_locate_event(login, request.calendarId, request.eventId, true));
  Found event;
  if (resource) {
    // The resource may hold several events, so the one with the requested id is picked out.
    for (RemoteEvent& e : ics_events_parse(resource->data, request.calendarId, kIcloudFallbackTitle))
      if (e.eventId == request.eventId) {
        event = std::move(e);
        break;
      }
    // A located resource without the requested event is an error, not an empty result; empty is
    // reserved for finding no resource.
    if (!event) return fail(errors::kIcloudReadIncomplete);
    // The parser receives only the calendar text, so the etag is copied over from the resource.
    event->etag = resource->etag;
    event = apply_calendar_colour(login.apple_id, std::move(*event));
  }
  ZARP_TRY_STATUS(cache_verify_snapshot(snapshot));
  return event;
}

}  // namespace

Result<std::optional<RemoteEvent>> get_event_blocking(const GetEventRequest& request,
                                                      const google::GoogleEnv& google_env,
                                                      const outlook::OutlookEnv& outlook_env) {
  if (request.provider == "google") return google_get(request, google_env);
  if (request.provider == "outlook")
    return outlook_get_event(request.calendarId, request.eventId, request.expectedAccount, outlook_env);
  if (request.provider == "apple") return icloud_get(request);
  return fail(errors::kUnsupportedSource);
}

}  // namespace zarp::calendar
