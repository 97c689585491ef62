/*
 * Checks an event input and returns the first rule it breaks, so the order of the checks decides
 * which error is reported when several apply. Repeat and series rules come first, then title,
 * times, client id and attendees, with the remaining provider limits last. The helpers only answer
 * yes or no; check_event_input picks the error.
 */
#include "zarp/calendar/recurrence/event_checks.h"

#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {
namespace {

// Strict order: an all-day event from 2026-06-01 to 2026-06-01 fails and must end on 2026-06-02 or
// later. Text that does not parse also gives false, so it is reported as kEndAfterStart.
bool times_in_order(const CalendarEventInput& in) {
  if (in.allDay) {
    std::optional<date::sys_days> start = tz::parse_date(in.start);
    std::optional<date::sys_days> end = tz::parse_date(in.end);
    return start && end && *start < *end;
  }
  std::optional<tz::Instant> start = tz::parse_rfc3339(in.start);
  std::optional<tz::Instant> end = tz::parse_rfc3339(in.end);
  return start && end && *start < *end;
}

bool valid_client_id(std::string_view id) {
  // Exactly 32 lowercase hex digits; hyphens and capitals are rejected.
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

Status check_event_input(const CalendarEventInput& in) {
  if (in.repeat) {
    ZARP_TRY(normalize_repeat(in));
    if (in.recurrence && in.recurrence->scope == RecurringScope::this_event) return failure(errors::kRepeatNeedsSeries);
  }
  // Passes only with an eventId and either no recurrence or the this_event scope.
  if (in.preserveSchedule && (!in.eventId || (in.recurrence && in.recurrence->scope != RecurringScope::this_event)))
    return failure(errors::kPreserveNeedsOneOccurrence);
  if (in.recurrence) {
    const bool known = in.provider == "google" || in.provider == "outlook" || in.provider == "apple";
    // Outlook alone may leave originalStartTime empty; seriesId is required for all three
    // providers.
    if (!known || !in.eventId || in.recurrence->seriesId.empty() ||
        (in.provider != "outlook" && in.recurrence->originalStartTime.empty()))
      return failure(errors::kMissingSeriesInfo);
  }
  if (is_blank(in.title) || in.calendarId.empty()) return failure(errors::kTitleAndCalendar);
  if (!times_in_order(in)) return failure(errors::kEndAfterStart);
  if (in.clientId && !valid_client_id(*in.clientId)) return failure(errors::kInvalidClientId);
  if (in.attendees) {
    if (in.attendees->size() > kMaxAttendees) return failure(errors::kInvalidAttendees);
    for (const EventAttendee& a : *in.attendees)
      if (!looks_like_email(a.email)) return failure(errors::kInvalidAttendees);
  }
  if (in.conferenceRequestId && in.provider != "google") return failure(errors::kMeetNeedsGoogle);
  if (in.sendUpdates && in.provider != "google" && in.provider != "outlook")
    return failure(errors::kInvitesUnsupported);
  return ok();
}

}  // namespace zarp::calendar
