/*
 * Translates Graph JSON for events, attendees, calendars and accounts into the program's own
 * types, and decides from the granted scopes what may be read or written. outlook_event_from_graph
 * is the centre: it collects markers, attendees, description, times and repeat rule from their
 * helpers into one RemoteEvent. Most optional members that are missing or of the wrong type are
 * treated as absent, whereas a missing id or an unreadable start or end is an error. The marker
 * functions define the id under which the body and address code store the same properties.
 */
#include "zarp/calendar/outlook/graph_event.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/calendar/meeting/outlook_body.h"
#include "zarp/calendar/outlook/graph_recurrence.h"
#include "zarp/calendar/outlook/graph_settings.h"
#include "zarp/calendar/outlook/graph_time.h"

namespace zarp::calendar {
namespace {

// A text member of a member that may be missing.
const std::string* text_at(const Json* object, std::string_view key) {
  return object == nullptr ? nullptr : find_text_member(*object, key);
}

std::optional<std::string> opt_text(const std::string* text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A missing member, a null or the text "true" all count as false.
bool is_true(const Json& object, std::string_view key) {
  const Json* m = find_member(object, key);
  return m != nullptr && m->is_boolean() && m->get<bool>();
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Anything else, including a missing response, becomes "needsAction", so callers never see a value
// outside these four.
std::string response_status(const std::string* response) {
  if (response != nullptr) {
    if (*response == "accepted") return "accepted";
    if (*response == "declined") return "declined";
    if (*response == "tentativelyAccepted") return "tentative";
  }
  return "needsAction";
}

}  // namespace

// Meeting text is tried first, so that an online meeting's description comes without the join
// block. Otherwise the body content is used, converted from HTML when its type says so; a missing
// type is read as plain text.
std::optional<std::string> outlook_description(const Json& event) {
  if (auto meeting = outlook_meeting_body_text(event)) return meeting;
  const Json* body = find_member(event, "body");
  const std::string* content = text_at(body, "content");
  if (content == nullptr) return std::nullopt;
  const std::string* type = text_at(body, "contentType");
  if (type != nullptr && ascii_iequal(*type, "html")) return html_to_plain_text(*content);
  return *content;
}

namespace {

// Unicode white space (the separators a scope list may use).
size_t white_space_length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto rest = s.substr(i);
  for (std::string_view ws : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                              "\xE2\x81\x9F", "\xE3\x80\x80"})
    if (rest.starts_with(ws)) return ws.size();
  // U+2000 to U+200A
  if (rest.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A)
    return 3;
  return 0;
}

}  // namespace

// This text is the key for both writing and finding a marker. Changing any part of it would leave
// markers on existing events unfound.
std::string outlook_marker_id(std::string_view marker) {
  return "String {1d76460f-aa13-40db-b627-cac7f18a2357} Name " + std::string(marker);
}

std::optional<std::string> outlook_marker_value(const Json& event, std::string_view marker) {
  const Json* props = find_member(event, "singleValueExtendedProperties");
  if (props == nullptr || !props->is_array()) return std::nullopt;
  const std::string id = outlook_marker_id(marker);
  for (const Json& p : *props) {
    const std::string* pid = text_at(&p, "id");
    // The first entry with this id decides: if its value is missing or not text, the result is
    // empty and later entries are not tried.
    if (pid != nullptr && *pid == id) return opt_text(text_at(&p, "value"));
  }
  return std::nullopt;
}

// An attendee without an address is dropped, as nothing else here identifies the person. The
// organizer flag starts as false and is set by outlook_event_from_graph, which knows the event's
// organizer.
std::optional<EventAttendee> outlook_attendee_from_graph(const Json& attendee, std::string_view account) {
  const Json* email = find_member(attendee, "emailAddress");
  const std::string* address = text_at(email, "address");
  if (address == nullptr) return std::nullopt;
  EventAttendee a;
  a.email = *address;
  a.displayName = opt_text(text_at(email, "name"));
  a.responseStatus = response_status(text_at(find_member(attendee, "status"), "response"));
  const std::string* type = text_at(&attendee, "type");
  a.optional = type != nullptr && *type == "optional";
  a.organizer = false;
  a.self = ascii_iequal(*address, account);
  return a;
}

std::vector<EventAttendee> outlook_attendees_from_graph(const Json* attendees, std::string_view account) {
  std::vector<EventAttendee> out;
  if (attendees == nullptr || !attendees->is_array()) return out;
  for (const Json& a : *attendees)
    if (auto attendee = outlook_attendee_from_graph(a, account)) out.push_back(std::move(*attendee));
  return out;
}

std::optional<std::string> outlook_etag(const Json& event) {
  if (const std::string* etag = text_at(&event, "etag")) return *etag;
  return opt_text(text_at(&event, "@odata.etag"));
}

Result<RemoteEvent> outlook_event_from_graph(const Json& event, const RemoteCalendar& calendar,
                                             std::string_view account) {
  RemoteEvent out;
  // A restored event has a new id in Graph. Using the marker's value keeps it under the id it was
  // restored for, so eventId can differ from Graph's own id.
  if (auto restored = outlook_marker_value(event, kMarkerRestoreId)) {
    out.eventId = std::move(*restored);
  } else if (const std::string* id = text_at(&event, "id")) {
    out.eventId = *id;
  } else {
    return fail(std::string(errors::kOutlookMissingId));
  }
  // Needed before the times are read, because it decides how outlook_event_time treats start and
  // end.
  out.allDay = is_true(event, "isAllDay");

  out.attendees = outlook_attendees_from_graph(find_member(event, "attendees"), account);
  const Json* organizer_email =
      find_member(event, "organizer") ? find_member(*find_member(event, "organizer"), "emailAddress") : nullptr;
  if (const std::string* organizer = text_at(organizer_email, "address")) {
    // Graph may or may not list the organizer among the attendees. If the address is found,
    // ignoring ASCII case, the first match is flagged; if not, an accepted entry is added, so the
    // organizer appears either way.
    bool marked = false;
    for (EventAttendee& a : out.attendees) {
      if (ascii_iequal(a.email, *organizer)) {
        a.organizer = true;
        marked = true;
        break;
      }
    }
    if (!marked) {
      EventAttendee a;
      a.email = *organizer;
      a.displayName = opt_text(text_at(organizer_email, "name"));
      a.responseStatus = "accepted";
      a.optional = false;
      a.organizer = true;
      a.self = ascii_iequal(*organizer, account);
      out.attendees.push_back(std::move(a));
    }
  }

  out.description = outlook_description(event);
  std::optional<std::string> meeting_link = outlook_marker_value(event, kMarkerMeetingLink);
  // The program's own link marker wins over Graph's join address. meeting_link_in_texts then gets
  // the result together with the description, which is why both are read first.
  if (!meeting_link) {
    const Json* online = find_member(event, "onlineMeeting");
    meeting_link = opt_text(text_at(online, "joinUrl"));
  }

  // For calendar C and event E this gives "outlook:C:E".
  out.id = "outlook:" + calendar.id + ":" + out.eventId;
  out.provider = "outlook";
  out.calendarId = calendar.id;
  out.calendarTitle = calendar.title;
  const std::string* subject = text_at(&event, "subject");
  out.title = subject ? *subject : std::string();
  out.start = ZARP_TRY(outlook_event_time(event, "start", out.allDay));
  out.end = ZARP_TRY(outlook_event_time(event, "end", out.allDay));
  if (!out.allDay) out.timeZone = "UTC";
  const std::string* location = text_at(find_member(event, "location"), "displayName");
  if (location != nullptr && !location->empty()) out.location = *location;
  out.link = meeting_link_in_texts(meeting_link, out.description);
  out.color = calendar.color;
  out.etag = outlook_etag(event);
  // An occurrence points to its master, and a master points to its own Graph id, so both carry the
  // same recurringEventId. A single event leaves it unset.
  if (const std::string* master = text_at(&event, "seriesMasterId")) {
    out.recurringEventId = *master;
  } else {
    const std::string* type = text_at(&event, "type");
    if (type != nullptr && *type == "seriesMaster") out.recurringEventId = opt_text(text_at(&event, "id"));
  }
  const Json* recurrence = find_member(event, "recurrence");
  // An empty result covers both an event that does not repeat and a pattern the rule model can't
  // express.
  out.repeat = recurrence ? outlook_repeat_from_graph(*recurrence) : std::nullopt;
  out.repeatReadOnly = false;
  out.originalStartTime = opt_text(text_at(&event, "originalStart"));
  out.zarpTaskId = outlook_marker_value(event, kMarkerTaskId);
  out.zarpBlockId = outlook_marker_value(event, kMarkerBlockId);
  return out;
}

// Cancelled events are skipped before conversion, so they can't cause an error. One other event
// that fails to convert fails the whole list. Anything but an array gives an empty list.
Result<std::vector<RemoteEvent>> outlook_events_from_graph(const Json& items, const RemoteCalendar& calendar,
                                                           std::string_view account) {
  std::vector<RemoteEvent> out;
  if (!items.is_array()) return out;
  for (const Json& item : items) {
    if (is_true(item, "isCancelled")) continue;
    out.push_back(ZARP_TRY(outlook_event_from_graph(item, calendar, account)));
  }
  return out;
}

Result<RemoteCalendar> outlook_calendar_from_graph(const Json& item, std::string_view source,
                                                   std::string_view granted_scopes) {
  const std::string* id = text_at(&item, "id");
  if (id == nullptr) return fail(std::string(errors::kCalendarMissingId));
  RemoteCalendar c;
  c.id = *id;
  const std::string* name = text_at(&item, "name");
  c.title = name ? *name : std::string(kOutlookCalendarTitle);
  const std::string* color = text_at(&item, "hexColor");
  // Graph may send an empty hexColor; requiring the "#" sends that case to the default colour too.
  c.color = color != nullptr && color->starts_with('#') ? *color : std::string(kOutlookCalendarColor);
  c.source = std::string(source);
  c.primary = is_true(item, "isDefaultCalendar");
  // A read-only grant makes every calendar read-only, whatever Graph says.
  c.writable = outlook_can_write_calendars(granted_scopes) && is_true(item, "canEdit");
  return c;
}

// Compares whole entries, so "Calendars.Read" does not match inside "Calendars.ReadWrite". An
// entry may be the bare scope or have the Graph resource in front, and ASCII case is ignored.
bool scope_list_contains(std::string_view scopes, std::string_view scope) {
  const std::string prefixed = std::string(kGraphResource) + std::string(scope);
  size_t i = 0;
  while (i < scopes.size()) {
    size_t ws = white_space_length(scopes, i);
    if (ws > 0) {
      i += ws;
      continue;
    }
    // The byte at i is not white space here, so the piece has at least one byte and the outer loop
    // moves forward.
    size_t j = i;
    while (j < scopes.size() && white_space_length(scopes, j) == 0) ++j;
    std::string_view piece = scopes.substr(i, j - i);
    if (ascii_iequal(piece, scope) || ascii_iequal(piece, prefixed)) return true;
    i = j;
  }
  return false;
}

bool outlook_can_write_calendars(std::string_view granted_scopes) {
  return scope_list_contains(granted_scopes, kOutlookWriteScope);
}

// A write grant includes reading, so either scope is enough.
bool outlook_scope_can_read(std::string_view granted_scopes) {
  return outlook_can_write_calendars(granted_scopes) || scope_list_contains(granted_scopes, kOutlookReadScope);
}

// Copies the tag to the plain "etag" name, which outlook_etag tries first, and overwrites an older
// value there. Values that are not objects pass through unchanged.
Json outlook_copy_etag(Json value) {
  if (value.is_object()) {
    auto tag = value.find("@odata.etag");
    if (tag != value.end()) value["etag"] = Json(*tag);
  }
  return value;
}

// An account can have an empty or null mail, so the sign-in name and then the id are used as the
// label.
Result<std::string> outlook_account_label(const Json& user) {
  const std::string* mail = text_at(&user, "mail");
  if (mail != nullptr && !mail->empty()) return *mail;
  if (const std::string* upn = text_at(&user, "userPrincipalName")) return *upn;
  if (const std::string* id = text_at(&user, "id")) return *id;
  return fail(std::string(errors::kMicrosoftAccountUnreadable));
}

}  // namespace zarp::calendar
