// The iCloud road of a delete: the whole resource, or one occurrence of a
// series (an EXDATE added to the series' resource).
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/caldav/ics_writer.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/icloud/icloud_event_resources.h"
#include "zarp/calendar/icloud/icloud_event_write.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {
namespace {

// The result is dropped on purpose: by now the server has done the delete, and a cache that could
// not be purged must not make it look failed.
void forget_apple_calendar_cache(std::string_view calendar_id, std::string_view account) {
  (void)purge_calendar_cache("apple", calendar_id, account);
}

}  // namespace

// Checks account and write permission before looking for the event, so a refused delete sends no
// write.
Status icloud_delete_event(const DeleteTarget& target) {
  credentials::ICloudLogin login = ZARP_TRY(icloud_login());
  ZARP_TRY_STATUS(account_changed_error(target.account, login.apple_id));
  ZARP_TRY_STATUS(icloud_require_writable(login, target.calendarId));
  // The last argument allows the search by UID, for events not stored under the address made from
  // their UID.
  std::optional<IcloudEventResource> resource =
      ZARP_TRY(icloud_locate_event(login, target.calendarId, target.eventId, true));
  // An event that is already gone counts as deleted; nothing is sent or audited.
  if (!resource) return ok();
  const std::string unfolded = ics_unfold_lines(resource->data);
  const bool recurring = ics_is_recurring_resource(unfolded);
  const std::optional<RecurringScope> scope =
      target.recurrence ? std::optional(target.recurrence->scope) : std::nullopt;
  // One resource holds the whole series, so a plain delete would take every occurrence with it.
  if (!scope && recurring) return fail(errors::kIcloudPickDeleteScope);
  if (scope == RecurringScope::following) return fail(errors::kIcloudNoFollowingDelete);
  // With the scope all, or when the resource does not recur, the code goes on to the DELETE.
  if (scope == RecurringScope::this_event && recurring) {
    std::string text = ZARP_TRY(ics_delete_occurrence(unfolded, target.recurrence->originalStartTime));
    // The etag belongs to the body this text was made from.
    ZARP_TRY_STATUS(send_audited_icloud_write(login, resource->href, target.eventId, "PUT", text, resource->etag,
                                              target.calendarId));
    forget_apple_calendar_cache(target.calendarId, login.apple_id);
    return ok();
  }
  ZARP_TRY_STATUS(send_audited_icloud_write(login, resource->href, target.eventId, "DELETE", "", resource->etag,
                                            target.calendarId));
  forget_apple_calendar_cache(target.calendarId, login.apple_id);
  return ok();
}

}  // namespace zarp::calendar
