#include "zarp/calendar/google/wire_records.h"

#include <array>

#include "record_reader.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/model/event_json.h"

namespace zarp::calendar {
namespace {

using detail::MemberDef;
using detail::Presence;
using detail::read_members;
using detail::read_optional;
using detail::read_value;

constexpr std::array<MemberDef, 3> kWhenMembers{{
    {"dateTime", Presence::optional},
    {"date", Presence::optional},
    {"timeZone", Presence::optional},
}};

constexpr std::array<MemberDef, 15> kEventMembers{{
    {"recurringEventId", Presence::optional},
    {"originalStartTime", Presence::optional},
    {"id", Presence::required},
    {"etag", Presence::optional},
    {"extendedProperties", Presence::optional},
    {"summary", Presence::optional},
    {"location", Presence::optional},
    {"description", Presence::optional},
    {"attendees", Presence::optional},
    {"conferenceData", Presence::optional},
    {"hangoutLink", Presence::optional},
    {"status", Presence::optional},
    {"colorId", Presence::optional},
    {"start", Presence::optional},
    {"end", Presence::optional},
}};

constexpr std::array<MemberDef, 2> kPageMembers{{
    {"items", Presence::optional},
    {"nextPageToken", Presence::optional},
}};

constexpr std::array<MemberDef, 6> kCalendarEntryMembers{{
    {"id", Presence::required},
    {"summary", Presence::optional},
    {"backgroundColor", Presence::optional},
    {"accessRole", Presence::optional},
    {"primary", Presence::optional},
    {"timeZone", Presence::optional},
}};

constexpr std::array<MemberDef, 2> kErrorObjectMembers{{
    {"message", Presence::optional},
    {"status", Presence::optional},
}};

constexpr std::array<MemberDef, 2> kErrorBodyMembers{{
    {"error", Presence::required},
    {"error_description", Presence::optional},
}};

Status read_when(const Json& v, std::optional<GWhen>& out) {
  if (v.is_null()) {
    out.reset();
    return ok();
  }
  out = ZARP_TRY(gwhen_from_value(v));
  return ok();
}

// A member kept as its JSON value; null is absent.
Status read_kept(const Json& v, std::optional<Json>& out) {
  if (v.is_null()) out.reset();
  else out = v;
  return ok();
}

// A list page: one element that fails to read fails the page.
template <typename T>
Status read_items(const Json& v, std::optional<std::vector<T>>& out, Result<T> (*item)(const Json&)) {
  if (v.is_null()) {
    out.reset();
    return ok();
  }
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence"));
  std::vector<T> items;
  items.reserve(v.size());
  for (const Json& element : v) items.push_back(ZARP_TRY(item(element)));
  out = std::move(items);
  return ok();
}

Result<GoogleErrorObject> error_object_from_value(const Json& value) {
  GoogleErrorObject o;
  ZARP_TRY_STATUS(read_members(value, "Object", kErrorObjectMembers, [&](int i, const Json& v) -> Status {
    return i == 0 ? read_optional(v, o.message) : read_optional(v, o.status);
  }));
  return o;
}

}  // namespace

Result<GWhen> gwhen_from_value(const Json& value) {
  GWhen w;
  ZARP_TRY_STATUS(read_members(value, "GWhen", kWhenMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: return read_optional(v, w.dateTime);
      case 1: return read_optional(v, w.date);
      default: return read_optional(v, w.timeZone);
    }
  }));
  return w;
}

Result<GEvent> gevent_from_value(const Json& value) {
  GEvent e;
  ZARP_TRY_STATUS(read_members(value, "GEvent", kEventMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: return read_optional(v, e.recurringEventId);
      case 1: return read_when(v, e.originalStartTime);
      case 2: return read_value(v, e.id);
      case 3: return read_optional(v, e.etag);
      case 4: return read_kept(v, e.extendedProperties);
      case 5: return read_optional(v, e.summary);
      case 6: return read_optional(v, e.location);
      case 7: return read_optional(v, e.description);
      case 8: return read_items<EventAttendee>(v, e.attendees, &attendee_from_value);
      case 9: return read_kept(v, e.conferenceData);
      case 10: return read_optional(v, e.hangoutLink);
      case 11: return read_optional(v, e.status);
      case 12: return read_optional(v, e.colorId);
      case 13: return read_when(v, e.start);
      default: return read_when(v, e.end);
    }
  }));
  return e;
}

Result<EventList> event_list_from_value(const Json& value) {
  EventList page;
  ZARP_TRY_STATUS(read_members(value, "EventList", kPageMembers, [&](int i, const Json& v) -> Status {
    return i == 0 ? read_items<GEvent>(v, page.items, &gevent_from_value) : read_optional(v, page.nextPageToken);
  }));
  return page;
}

Result<CalendarListEntry> calendar_list_entry_from_value(const Json& value) {
  CalendarListEntry c;
  ZARP_TRY_STATUS(read_members(value, "CalendarListEntry", kCalendarEntryMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: return read_value(v, c.id);
      case 1: return read_optional(v, c.summary);
      case 2: return read_optional(v, c.backgroundColor);
      case 3: return read_optional(v, c.accessRole);
      case 4: return read_optional(v, c.primary);
      default: return read_optional(v, c.timeZone);
    }
  }));
  return c;
}

Result<CalendarList> calendar_list_from_value(const Json& value) {
  CalendarList page;
  ZARP_TRY_STATUS(read_members(value, "CalendarList", kPageMembers, [&](int i, const Json& v) -> Status {
    return i == 0 ? read_items<CalendarListEntry>(v, page.items, &calendar_list_entry_from_value)
                  : read_optional(v, page.nextPageToken);
  }));
  return page;
}

// Untagged: a text first, then the object shape; the reason of either
// failure is replaced by the one variant message.
Result<GoogleErrorField> google_error_field_from_value(const Json& value) {
  if (value.is_string()) return GoogleErrorField(value.get<std::string>());
  Result<GoogleErrorObject> object = error_object_from_value(value);
  if (!object) return fail(std::string(errors::kGoogleErrorFieldNoVariant));
  return GoogleErrorField(std::move(*object));
}

Result<GoogleErrorBody> google_error_body_from_value(const Json& value) {
  GoogleErrorBody body;
  ZARP_TRY_STATUS(read_members(value, "GoogleErrorBody", kErrorBodyMembers, [&](int i, const Json& v) -> Status {
    if (i == 1) return read_optional(v, body.error_description);
    body.error = ZARP_TRY(google_error_field_from_value(v));
    return ok();
  }));
  return body;
}

Result<GEvent> read_gevent_json(std::string_view text) { return read_json_text<GEvent>(text, &gevent_from_value); }

Result<EventList> read_event_list_json(std::string_view text) {
  return read_json_text<EventList>(text, &event_list_from_value);
}

Result<CalendarList> read_calendar_list_json(std::string_view text) {
  return read_json_text<CalendarList>(text, &calendar_list_from_value);
}

Result<GoogleErrorBody> read_google_error_body_json(std::string_view text) {
  return read_json_text<GoogleErrorBody>(text, &google_error_body_from_value);
}

}  // namespace zarp::calendar
