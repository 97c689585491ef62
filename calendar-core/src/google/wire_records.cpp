/*
 * Turns Google's JSON replies into typed records by means of one constant table per record. A row
 * names the JSON key, says whether it must be present and gives the function that stores it in its
 * field. The value readers pass their table to read_record, and rows for nested records point back
 * to other value readers, so a page reads its entries through the same code as a single event. The
 * text readers parse first and then hand the value to the matching value reader.
 */
#include "zarp/calendar/google/wire_records.h"

#include <array>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/calendar/model/event_json.h"

namespace zarp::calendar {
namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_list;
using records::read_nullable_with;
using records::read_record;
using records::read_with;

// No row is required, so an object without any of these keys still reads; whether a start has a
// date or a time is for the user of the record to check. The array size is written out: a row too
// many fails to compile, but a size set too large would leave empty rows at the end.
constexpr std::array<Member<GWhen>, 3> kWhenMembers{{
    {"dateTime", Presence::optional, read_field<&GWhen::dateTime>},
    {"date", Presence::optional, read_field<&GWhen::date>},
    {"timeZone", Presence::optional, read_field<&GWhen::timeZone>},
}};

using G = GEvent;
// Only the id is required, since a deleted occurrence may arrive with just its id and status. Rows
// with read_nullable_with leave the field empty on null, so null and a missing key give the same
// record. A key without a row is skipped, so a new field needs a row here as well as a member in
// the struct.
constexpr std::array<Member<G>, 15> kEventMembers{{
    {"recurringEventId", Presence::optional, read_field<&G::recurringEventId>},
    {"originalStartTime", Presence::optional, read_nullable_with<&G::originalStartTime, &gwhen_from_value>},
    {"id", Presence::required, read_field<&G::id>},
    {"etag", Presence::optional, read_field<&G::etag>},
    {"extendedProperties", Presence::optional, read_field<&G::extendedProperties>},  // kept as JSON
    {"summary", Presence::optional, read_field<&G::summary>},
    {"location", Presence::optional, read_field<&G::location>},
    {"description", Presence::optional, read_field<&G::description>},
    {"attendees", Presence::optional, read_nullable_with<&G::attendees, &attendees_from_value>},
    {"conferenceData", Presence::optional, read_field<&G::conferenceData>},  // kept as JSON
    {"hangoutLink", Presence::optional, read_field<&G::hangoutLink>},
    {"status", Presence::optional, read_field<&G::status>},
    {"colorId", Presence::optional, read_field<&G::colorId>},
    {"start", Presence::optional, read_nullable_with<&G::start, &gwhen_from_value>},
    {"end", Presence::optional, read_nullable_with<&G::end, &gwhen_from_value>},
}};

// The list reader stops at a broken entry and fails the page, so no event is dropped silently.
constexpr std::array<Member<EventList>, 2> kEventPageMembers{{
    {"items", Presence::optional, read_nullable_with<&EventList::items, &read_list<GEvent, &gevent_from_value>>},
    {"nextPageToken", Presence::optional, read_field<&EventList::nextPageToken>},
}};

using L = CalendarListEntry;
constexpr std::array<Member<L>, 6> kCalendarEntryMembers{{
    {"id", Presence::required, read_field<&L::id>},
    {"summary", Presence::optional, read_field<&L::summary>},
    {"backgroundColor", Presence::optional, read_field<&L::backgroundColor>},
    {"accessRole", Presence::optional, read_field<&L::accessRole>},
    {"primary", Presence::optional, read_field<&L::primary>},
    {"timeZone", Presence::optional, read_field<&L::timeZone>},
}};

// The entry reader is defined further down; its declaration in the header is enough for it to
// serve as a template argument here.
constexpr std::array<Member<CalendarList>, 2> kCalendarPageMembers{{
    {"items", Presence::optional,
     read_nullable_with<&CalendarList::items, &read_list<CalendarListEntry, &calendar_list_entry_from_value>>},
    {"nextPageToken", Presence::optional, read_field<&CalendarList::nextPageToken>},
}};

constexpr std::array<Member<GoogleErrorObject>, 2> kErrorObjectMembers{{
    {"message", Presence::optional, read_field<&GoogleErrorObject::message>},
    {"status", Presence::optional, read_field<&GoogleErrorObject::status>},
}};

// The "error" row uses read_with because its value has two possible shapes, and
// google_error_field_from_value makes that choice.
constexpr std::array<Member<GoogleErrorBody>, 2> kErrorBodyMembers{{
    {"error", Presence::required, read_with<&GoogleErrorBody::error, &google_error_field_from_value>},
    {"error_description", Presence::optional, read_field<&GoogleErrorBody::error_description>},
}};

}  // namespace

// The name given here appears in messages, as in "expected struct GWhen", so renaming it changes
// error texts.
Result<GWhen> gwhen_from_value(const Json& value) { return read_record(value, "GWhen", kWhenMembers); }

Result<GEvent> gevent_from_value(const Json& value) { return read_record(value, "GEvent", kEventMembers); }

Result<EventList> event_list_from_value(const Json& value) {
  return read_record(value, "EventList", kEventPageMembers);
}

Result<CalendarListEntry> calendar_list_entry_from_value(const Json& value) {
  return read_record(value, "CalendarListEntry", kCalendarEntryMembers);
}

Result<CalendarList> calendar_list_from_value(const Json& value) {
  return read_record(value, "CalendarList", kCalendarPageMembers);
}

// Untagged: a text first, then the object shape; the reason of either
// failure is replaced by the one variant message.
Result<GoogleErrorField> google_error_field_from_value(const Json& value) {
  // A text is accepted as it is, even when empty, and the object table is not consulted.
  if (value.is_string()) return GoogleErrorField(value.get<std::string>());
  Result<GoogleErrorObject> object = read_record(value, "Object", kErrorObjectMembers);
  // The inner reason, such as a repeated "message" or a status of the wrong type, is dropped here
  // on purpose.
  if (!object) return fail(std::string(errors::kGoogleErrorFieldNoVariant));
  // The object is a local that is not used again, so its texts are moved into the result.
  return GoogleErrorField(std::move(*object));
}

Result<GoogleErrorBody> google_error_body_from_value(const Json& value) {
  return read_record(value, "GoogleErrorBody", kErrorBodyMembers);
}

// Going through the text reader adds the line and column that gevent_from_value alone cannot know;
// the record itself comes out the same.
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
