/*
 * Answers a request for the events between two instants in chosen calendars. read_event_window
 * takes the ids and the instants out of the request, keeps the store's calendars whose ids were
 * asked for, and has event_value turn each event into a JSON record. The kept calendars go along
 * to event_value, which takes the event's calendar title and colour from them. Dates and times are
 * written as clock readings in the zone the caller passes, whatever zone the event names.
 */
#include "event_window.h"

#include <algorithm>

#include "calendar_access.h"
#include "relay_errors.h"
#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/calendar/reminders/instant_text.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calrelay {
namespace {

namespace tz = calendar::tz;
using calendar_store::Entity;
using calendar_store::StoreCalendar;
using calendar_store::StoreEvent;

// A request that is no object, a missing member and a member of another type all read as empty
// text.
std::string text_member(const Json& request, const char* key) {
  if (!request.is_object()) return {};
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> requested_calendar_ids(const Json& request) {
  std::vector<std::string> ids;
  if (!request.is_object()) return ids;
  auto it = request.find("calendarIds");
  if (it == request.end() || !it->is_array()) return ids;
  for (const Json& id : *it) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json event_value(const StoreEvent& event, const std::vector<StoreCalendar>& calendars, tz::Zone zone) {
  const StoreCalendar* calendar = nullptr;
  for (const auto& c : calendars) {
    if (event.calendar_id == c.id) calendar = &c;
  }
  // An event whose calendar is not among those passed in gets an empty id and the default title.
  std::string calendar_id = calendar ? calendar->id : "";
  std::string calendar_title =
      calendar && !calendar->title.empty() ? calendar->title : std::string(kDefaultCalendarTitle);
  Json color = calendar && calendar->colour ? Json(calendar_color_hex(*calendar->colour)) : Json(nullptr);
  Json time_zone = nullptr;
  if (!event.all_day) time_zone = event.time_zone ? *event.time_zone : zone->name();
  std::string start = event.all_day ? local_date_text(event.start, zone) : local_date_time_text(event.start, zone);
  std::string end = event.all_day ? local_date_text(event.end, zone) : local_date_time_text(event.end, zone);
  // Without a store id, one is made from calendar and start: calendar "c" and start "2025-03-10"
  // give "apple-c-2025-03-10".
  std::string event_id = event.id ? *event.id : "apple-" + calendar_id + "-" + start;
  std::optional<std::string> location;
  if (event.location && !calendar::is_blank(*event.location)) location = event.location;
  std::optional<std::string> link = location ? calendar::find_meeting_link(*location) : std::nullopt;

  // The start is part of "id" because occurrences of a recurring event can share one eventId; it
  // keeps their records apart.
  Json value{{"id", "apple:" + event_id + ":" + start},
             {"eventId", event_id},
             {"provider", "apple"},
             {"calendarId", calendar_id},
             {"calendarTitle", calendar_title},
             {"title", calendar::is_blank(event.title) ? std::string(kUntitled) : event.title},
             {"start", start},
             {"end", end},
             {"allDay", event.all_day},
             {"timeZone", time_zone},
             {"location", optional_text(location)},
             {"link", optional_text(link)},
             {"description", optional_text(event.notes)},
             {"attendees", Json::array()},
             {"color", color},
             {"recurringEventId", nullptr},
             {"originalStartTime", nullptr},
             {"zarpTaskId", nullptr},
             {"zarpBlockId", nullptr}};
  if (event.has_recurrence_rules) value["repeatReadOnly"] = true;
  return value;
}

}  // namespace

Result<tz::Instant> parse_request_instant(std::string_view text) {
  std::optional<tz::Instant> instant = calendar::reminders::read_instant_text(text);
  if (!instant) return fail(std::string(errors::kUnreadableDate) + std::string(text));
  return calendar::reminders::cut_to_milliseconds(*instant);
}

std::string local_date_text(tz::Instant instant, tz::Zone zone) {
  // The local clock reading is recast as a sys time so that the floor falls at midnight in `zone`:
  // 2025-03-09T16:30:00Z at +08:00 reads 00:30 on the 10th and gives 2025-03-10.
  return tz::format_date(
      date::floor<date::days>(date::sys_seconds{tz::to_local(zone, instant.seconds).time_since_epoch()}));
}

std::string local_date_time_text(tz::Instant instant, tz::Zone zone) {
  return calendar::reminders::clock_text_at_offset(instant.seconds, 0, zone->get_info(instant.seconds).offset);
}

Result<Json> read_event_window(const calendar_store::CalendarStore& store, const Json& request, tz::Zone zone) {
  std::vector<std::string> ids = requested_calendar_ids(request);
  // An empty choice is answered before access is checked, and a choice that matches no calendar
  // before the instants are parsed, so in both cases a malformed start or end goes unreported.
  if (ids.empty()) return Json::array();
  if (store.access(Entity::events) != calendar_store::Access::full) return fail(std::string(errors::kNoCalendarAccess));
  std::vector<StoreCalendar> kept;
  for (auto& c : ZARP_TRY(store.calendars(Entity::events))) {
    if (std::find(ids.begin(), ids.end(), c.id) != ids.end()) kept.push_back(std::move(c));
  }
  if (kept.empty()) return Json::array();
  tz::Instant start = ZARP_TRY(parse_request_instant(text_member(request, "start")));
  tz::Instant end = ZARP_TRY(parse_request_instant(text_member(request, "end")));
  std::vector<std::string> kept_ids;
  for (const auto& c : kept) kept_ids.push_back(c.id);
  std::vector<StoreEvent> events = ZARP_TRY(store.events(kept_ids, start, end, kMaxWindowEvents));
  Json out = Json::array();
  // The limit given to the store is applied again here, so the answer holds at most 800 records
  // even if more come back.
  for (size_t i = 0; i < events.size() && i < kMaxWindowEvents; ++i) out.push_back(event_value(events[i], kept, zone));
  return out;
}

}  // namespace zarp::calrelay
