// The iCloud branch of a save: one iCalendar resource per event, rewritten
// or created with a conditional PUT.
#include <chrono>

#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/saved_event_cache.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/caldav/ics_writer.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/ical/resource_items.h"
#include "zarp/calendar/icloud/icloud_event_resources.h"
#include "zarp/calendar/icloud/icloud_event_write.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/write_policy/block_links.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {
namespace {

std::optional<RemoteEvent> find_parsed_event(const std::vector<RemoteEvent>& events, std::string_view id) {
  for (const RemoteEvent& e : events)
    if (e.eventId == id) return e;
  return std::nullopt;
}

// Picks one entry from a resource whose series and changed occurrences share an id. Without an
// occurrence it wants the entry that has no original start; with one, the entry whose original
// start is the same time, even if written differently.
std::optional<RemoteEvent> find_written_occurrence(const std::vector<RemoteEvent>& events, std::string_view id,
                                                   const std::optional<std::string>& occurrence) {
  for (const RemoteEvent& e : events) {
    if (e.eventId != id) continue;
    if (occurrence ? e.originalStartTime && same_event_time(*e.originalStartTime, *occurrence) : !e.originalStartTime)
      return e;
  }
  return std::nullopt;
}

tz::UtcSeconds now_seconds() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

}  // namespace

Result<credentials::ICloudLogin> icloud_login() {
  return credentials::icloud_credentials_load([](std::string_view account) { return calendar_account_guard(account); });
}

// Asks the server for a fresh list on each call. The address must equal the listed id exactly, so
// another spelling of the same calendar is refused.
Status icloud_require_writable(const credentials::ICloudLogin& login, std::string_view calendar_url) {
  std::vector<RemoteCalendar> calendars =
      ZARP_TRY(icloud_list_calendars(login.apple_id, login.app_password, login.home));
  for (const RemoteCalendar& c : calendars)
    if (c.id == calendar_url && c.writable) return ok();
  return fail(errors::kIcloudCalendarNotWritable);
}

// Creates or rewrites one event and returns it as parsed from the body that was sent, without
// reading it back from the server.
Result<RemoteEvent> icloud_write_event(const CalendarEventInput& input, const std::optional<std::string>& account) {
  credentials::ICloudLogin login = ZARP_TRY(icloud_login());
  ZARP_TRY_STATUS(account_changed_error(account, login.apple_id));
  if (!is_icloud_host(input.calendarId)) return fail(errors::kIcloudBadCalendarAddress);
  ZARP_TRY_STATUS(icloud_require_writable(login, input.calendarId));

  std::string uid;
  if (input.eventId) uid = *input.eventId;
  else if (input.clientId) uid = created_event_id("apple", *input.clientId);
  else return fail(errors::kNoCreateId);

  const bool update = input.eventId.has_value();
  std::optional<IcloudEventResource> resource = ZARP_TRY(icloud_locate_event(login, input.calendarId, uid, update));
  if (update) {
    if (!resource) return fail(errors::kEventDeleted);
    // Refuses the update before a body is built if the caller's copy is based on another version.
    ZARP_TRY_STATUS(require_same_etag(input.etag, resource->etag));
  } else if (resource) {
    std::optional<RemoteEvent> earlier =
        find_parsed_event(ics_events_parse(resource->data, input.calendarId, kIcloudFallbackTitle), uid);
    if (!earlier) return fail(errors::kIcloudEventIncomplete);
    // A create that finds its resource already there goes on only if both carry the same block id,
    // and then rewrites it as an update would. A missing block id in the input is a conflict,
    // since nothing shows that the two belong together.
    if (!input.zarpBlockId || optional_texts_differ(earlier->zarpBlockId, input.zarpBlockId))
      return fail(errors::kCreateIdConflict);
  }

  std::string href;
  std::string body;
  std::optional<std::string> version;
  if (resource) {
    href = resource->href;
    // Starts from the stored lines, not from an empty calendar, so the update is applied to what
    // the resource already holds.
    body = ZARP_TRY(ics_update_event(ics_unfold_lines(resource->data), input, now_seconds()));
    version = resource->etag;
  } else {
    href = ZARP_TRY(icloud_event_url(input.calendarId, uid));
    body = ZARP_TRY(ics_new_calendar(uid, input, now_seconds()));
  }
  ZARP_TRY_STATUS(send_audited_icloud_write(login, href, uid, "PUT", body, version, input.calendarId));

  // Only a change to a single occurrence looks for that occurrence; other scopes return the series
  // entry.
  std::optional<std::string> occurrence;
  if (input.recurrence && input.recurrence->scope == RecurringScope::this_event)
    occurrence = input.recurrence->originalStartTime;
  std::optional<RemoteEvent> written =
      find_written_occurrence(ics_events_parse(body, input.calendarId, kIcloudFallbackTitle), uid, occurrence);
  // The PUT has already succeeded here, so this error does not mean that the event was left
  // unwritten.
  if (!written) return fail(errors::kIcloudWrittenIncomplete);
  RemoteEvent event = apply_calendar_colour(login.apple_id, std::move(*written));
  // Must follow the write, because sending purges this calendar's cache and would drop an event
  // stored earlier.
  cache_saved_event(event, login.apple_id);
  return event;
}

}  // namespace zarp::calendar
