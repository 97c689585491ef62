/*
 * Sends a calendar event to the provider named in the input and carries out the Google write
 * itself. A Google write gets a token, checks its scope and the calendar, compares an existing
 * event with the caller's tag, and then patches or creates. Changes to more than one occurrence go
 * to the recurring writer. The saved event is put in the cache, and a requested conference link is
 * waited for with a limited number of further reads.
 */
#include "zarp/calendar/writes/write_executor.h"

#include <thread>

#include "zarp/base/json_read.h"
#include "zarp/calendar/cache/saved_event_cache.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_event_writes.h"
#include "zarp/calendar/google/google_recurring_writes.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/google/series_split.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

std::optional<std::string> tag_of(const Json& event) {
  if (const std::string* etag = find_text_member(event, "etag")) return *etag;
  return std::nullopt;
}

// Walks conferenceData, createRequest, status and statusCode one level at a time. A missing level
// makes status null and the remaining keys are skipped, so a reply without a conference does not
// count as failed.
bool conference_failed(const Json& reply) {
  const Json* status = find_member(reply, "conferenceData");
  for (const char* key : {"createRequest", "status", "statusCode"})
    status = status ? find_member(*status, key) : nullptr;
  return status && status->is_string() && *status == "failure";
}

// Reads the event again until Google has attached the requested conference.
RemoteEvent wait_for_conference(const google::GoogleSecret& token, const CalendarEventInput& input, RemoteEvent event,
                                const google::GoogleEnv& env) {
  for (int read = 0; read < kConferenceWaitReads && !event.link; ++read) {
    std::this_thread::sleep_for(kConferenceWaitPause);
    Result<std::optional<RemoteEvent>> again =
        google::google_read_event(token.access_token, input.calendarId, event.eventId, env);
    // The event is already saved at this point, so a failed or empty read only ends the wait and
    // the last known event is returned.
    if (!again.ok() || !again->has_value()) break;
    event = std::move(**again);
  }
  return event;
}

}  // namespace

// A missing tag, or one of white space alone, asks for no check and passes. Any other tag must
// equal the current one after trimming, so it also fails when the event carries no tag.
Status require_same_etag(const std::optional<std::string>& given, const std::optional<std::string>& current) {
  if (!given) return ok();
  std::string_view trimmed = trim_unicode_white_space(*given);
  if (trimmed.empty()) return ok();
  if (current && *current == trimmed) return ok();
  return fail(errors::kEventChangedElsewhere);
}

// Two absent texts are equal; an absent text differs from a present but empty one.
bool optional_texts_differ(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.has_value() != b.has_value() || (a && *a != *b);
}

Result<RemoteEvent> write_event_to_provider(const CalendarEventInput& input, const std::optional<std::string>& account,
                                            const google::GoogleEnv& google_env,
                                            const outlook::OutlookEnv& outlook_env) {
  if (input.provider == "google") return google_write_event(input, account, google_env);
  if (input.provider == "outlook") return outlook_write_event(input, account, outlook_env);
  if (input.provider == "apple") return icloud_write_event(input, account);
  return fail(errors::kUnsupportedSource);
}

Result<RemoteEvent> google_write_event(const CalendarEventInput& input, const std::optional<std::string>& account,
                                       const google::GoogleEnv& env) {
  google::GoogleSecret token = ZARP_TRY(google::google_access_token(account, env));
  ZARP_TRY_STATUS(google_require_write_scope(token.scope));
  ZARP_TRY_STATUS(google::google_require_writable(token.access_token, input.calendarId, env));
  // These checks come before the recurring branch, so a stale tag or a refused change scope stops
  // both ways of writing.
  if (input.eventId) {
    Json current = ZARP_TRY(google::google_require_event(token.access_token, input.calendarId, *input.eventId, env));
    ZARP_TRY_STATUS(require_same_etag(input.etag, tag_of(current)));
    ZARP_TRY_STATUS(google_check_change_scope(current, input.recurrence));
  }
  const google::GoogleWriteContext context{input.calendarId, token.access_token, token.email, env};
  if (input.recurrence && input.recurrence->scope != RecurringScope::this_event)
    return google::google_save_recurring_event(context, input, *input.recurrence);

  const std::string collection = ZARP_TRY(google_calendar_path(input.calendarId));
  Json reply;
  if (input.eventId) {
    std::optional<RemoteEvent> existing =
        ZARP_TRY(google::google_read_event(token.access_token, input.calendarId, *input.eventId, env));
    // The input is const, so the attendees are adjusted on a copy, against the event as just read,
    // before the body is built from it.
    CalendarEventInput merged = input;
    google_keep_response_status(merged.attendees, existing);
    Json body = ZARP_TRY(google_event_body(merged));
    std::string url = ZARP_TRY(google_event_url(collection, input.eventId, input.sendUpdates));
    reply = ZARP_TRY(google::google_audited_event_write("PATCH", std::move(url), token.access_token, body, input.etag,
                                                        token.email, env));
  } else {
    Json body = ZARP_TRY(google_event_body(input));
    std::optional<std::string> target;
    if (input.clientId) {
      // The client id serves as the Google event id, so a repeated create finds the event of the
      // earlier attempt. If both carry the same zarpBlockId, that event is patched instead of
      // created twice; without a block id, or with a different one, the id counts as taken.
      std::optional<RemoteEvent> earlier =
          ZARP_TRY(google::google_read_event(token.access_token, input.calendarId, *input.clientId, env));
      if (earlier) {
        if (!input.zarpBlockId || optional_texts_differ(earlier->zarpBlockId, input.zarpBlockId))
          return fail(errors::kCreateIdConflict);
        target = earlier->eventId;
      } else {
        // Sending the id with the first create is what lets a later repeat find this event.
        body["id"] = *input.clientId;
      }
    }
    std::string url = ZARP_TRY(google_event_url(collection, target, input.sendUpdates));
    reply = ZARP_TRY(google::google_audited_event_write(target ? "PATCH" : "POST", std::move(url), token.access_token,
                                                        body, std::nullopt, token.email, env));
  }

  const bool meet_failed = conference_failed(reply);
  RemoteEvent event = ZARP_TRY(google::google_saved_event_result(reply, input.calendarId, token.access_token, env));
  // Cached before the wait, which can sleep for several pauses; the event the wait returns is
  // cached again.
  cache_saved_event(event, token.email);
  if (input.conferenceRequestId && !event.link && !meet_failed) {
    event = wait_for_conference(token, input, std::move(event), env);
    cache_saved_event(event, token.email);
  }
  // Reported only now because the event itself was saved and had to reach the cache first.
  if (meet_failed) return fail(errors::kMeetFailed);
  return event;
}

}  // namespace zarp::calendar
