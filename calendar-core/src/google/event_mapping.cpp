/*
 * Converts fetched events into RemoteEvent records, builds the JSON body of a write from
 * CalendarEventInput, and forms request addresses and scope checks. On reading,
 * google_events_to_remote drops cancelled events and hands the rest to google_event_to_remote,
 * which settles link, colour and notes; google_event_from_value reaches the same mapping from raw
 * JSON. The two directions depend on each other: reading strips the separator and looks up the
 * private property names that google_event_body writes, so both sides must change together.
 */
#include "zarp/calendar/google/event_mapping.h"

#include <map>

#include "google_settings.h"
#include "json_members.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/text/path_segment.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

using google_json::at_path;

// Indexed by the colour id minus one, so the order matters: id "1" gives "#a4bdfc" and id "11"
// gives "#dc2127".
constexpr std::string_view kPalette[11] = {"#a4bdfc", "#7ae7bf", "#dbadff", "#ff887c", "#fbd75b", "#ffb878",
                                           "#46d6db", "#e1e1e1", "#5484ed", "#51b749", "#dc2127"};

// extendedProperties.private.<key> when it is a non-empty text.
std::optional<std::string> private_text(const std::optional<Json>& extended, std::string_view key) {
  if (!extended) return std::nullopt;
  const Json* priv = find_member(*extended, "private");
  const Json* v = priv ? find_member(*priv, key) : nullptr;
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
  return v->get<std::string>();
}

// The first source that yields a link wins: hangoutLink, then the conference entry points in
// order, then the link stored in the private properties, and last the free text of location and
// description.
std::optional<std::string> meeting_link(const GEvent& e) {
  if (auto link = meeting_link_in_texts(e.hangoutLink, std::nullopt)) return link;
  if (e.conferenceData) {
    const Json* points = find_member(*e.conferenceData, "entryPoints");
    if (points && points->is_array()) {
      for (const Json& point : *points) {
        const Json* uri = find_member(point, "uri");
        if (!uri || !uri->is_string()) continue;
        if (auto link = meeting_link_in_texts(uri->get<std::string>(), std::nullopt)) return link;
      }
    }
  }
  if (e.extendedProperties) {
    const Json* priv = find_member(*e.extendedProperties, "private");
    const Json* stored = priv ? find_member(*priv, "zarpEventLink") : nullptr;
    if (stored && stored->is_string())
      if (auto link = meeting_link_in_texts(stored->get<std::string>(), std::nullopt)) return link;
  }
  return meeting_link_in_texts(e.location, e.description);
}

// The notes without the meeting link this program appended.
std::string strip_meeting_link(std::string description) {
  // Searches from the end, so an earlier separator inside the notes stays. The cut is made only
  // when the whole tail, once trimmed, is a meeting URL; otherwise the description comes back
  // untouched.
  size_t at = description.rfind(kMeetingLinkSeparator);
  if (at == std::string::npos) return description;
  std::string_view tail = std::string_view(description).substr(at + kMeetingLinkSeparator.size());
  if (!is_meeting_url(trim_unicode_white_space(tail))) return description;
  description.resize(at);
  return description;
}

// Members that do not apply are sent as null rather than left out. In a patch request null clears
// a member while a missing one keeps its old value, so an event that turns from timed to all-day
// loses its date-time.
Json when_body(const CalendarEventInput& in, const std::string& text) {
  Json w = Json::object();
  if (in.allDay) {
    w["date"] = text;
    w["dateTime"] = nullptr;
    w["timeZone"] = nullptr;
  } else {
    w["date"] = nullptr;
    w["dateTime"] = text;
    w["timeZone"] = in.timeZone ? Json(*in.timeZone) : Json(nullptr);
  }
  return w;
}

}  // namespace

std::optional<std::string_view> google_palette_color(std::string_view id) {
  // Refusing a leading zero and more than two characters keeps "0", "01" and "011" out and holds n
  // to 99 at most. For "10", n goes from 0 to 1 to 10 and the tenth colour is returned.
  if (id.empty() || id.size() > 2 || id[0] == '0') return std::nullopt;
  int n = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 11) return std::nullopt;
  return kPalette[n - 1];
}

std::optional<RemoteEvent> google_event_to_remote(GEvent e, const RemoteCalendar& calendar) {
  if (!e.start || !e.end) return std::nullopt;
  // The start's zone wins over the end's, and the calendar's zone fills in when neither is given.
  // The result is stored for timed events only.
  std::optional<std::string> zone = e.start->timeZone ? e.start->timeZone : e.end->timeZone;
  if (!zone) zone = calendar.timeZone;

  RemoteEvent r;
  // Both sides must carry a date for an all-day event. A date on one side and only a date-time on
  // the other fails the check below and gives nothing.
  if (e.start->date && e.end->date) {
    r.allDay = true;
    r.start = *e.start->date;
    r.end = *e.end->date;
  } else {
    if (!e.start->dateTime || !e.end->dateTime) return std::nullopt;
    r.start = *e.start->dateTime;
    r.end = *e.end->dateTime;
    r.timeZone = zone;
  }
  // The property and link lookups come before the moves below, because meeting_link still needs
  // the location and description that are later moved out of the event.
  r.zarpTaskId = private_text(e.extendedProperties, "zarpTaskId");
  r.zarpBlockId = private_text(e.extendedProperties, "zarpBlockId");
  r.link = meeting_link(e);
  r.etag = std::move(e.etag);
  r.recurringEventId = std::move(e.recurringEventId);
  if (e.originalStartTime)
    r.originalStartTime = e.originalStartTime->date ? e.originalStartTime->date : e.originalStartTime->dateTime;
  // Built while e.id still holds its text, since the next line moves it away. Calendar "a" and
  // event "b" give "google:a:b".
  r.id = "google:" + calendar.id + ":" + e.id;
  r.eventId = std::move(e.id);
  r.provider = "google";
  r.calendarId = calendar.id;
  r.calendarTitle = calendar.title;
  // Only an absent summary gets the placeholder title; an empty one stays empty.
  r.title = e.summary ? std::move(*e.summary) : std::string(kUntitledEvent);
  if (e.location && !is_blank(*e.location)) r.location = std::move(e.location);
  if (e.description) r.description = strip_meeting_link(std::move(*e.description));
  if (e.attendees) r.attendees = std::move(*e.attendees);
  std::optional<std::string_view> palette = e.colorId ? google_palette_color(*e.colorId) : std::nullopt;
  // A missing or unknown colour id falls back to the calendar's colour.
  r.color = palette ? std::optional<std::string>(std::string(*palette)) : calendar.color;
  return r;
}

std::vector<RemoteEvent> google_events_to_remote(std::vector<GEvent> events, const RemoteCalendar& calendar) {
  std::vector<RemoteEvent> out;
  out.reserve(events.size());
  for (GEvent& e : events) {
    // The status is tested before the event is moved into the mapping.
    if (e.status && *e.status == "cancelled") continue;
    if (auto r = google_event_to_remote(std::move(e), calendar)) out.push_back(std::move(*r));
  }
  return out;
}

// Used when only the calendar's id is known. The id doubles as the title, and the zone and colour
// keep the record's defaults, so the mapping has no calendar details to fall back on.
RemoteCalendar google_placeholder_calendar(std::string_view calendar_id) {
  RemoteCalendar c;
  c.id = std::string(calendar_id);
  c.title = std::string(calendar_id);
  c.writable = true;
  return c;
}

// A value that cannot be read and an event without usable times give the same message; the
// reader's own reason is dropped.
Result<RemoteEvent> google_event_from_value(const Json& event, std::string_view calendar_id) {
  Result<GEvent> read = gevent_from_value(event);
  if (!read) return fail(std::string(errors::kGoogleSeriesInfoMissing));
  std::optional<RemoteEvent> mapped =
      google_event_to_remote(std::move(*read), google_placeholder_calendar(calendar_id));
  if (!mapped) return fail(std::string(errors::kGoogleSeriesInfoMissing));
  return std::move(*mapped);
}

// Builds a partial body: an absent input field leaves its key out, which a patch takes as
// unchanged, while null or an empty list clears the old value. The title is written every time.
Result<Json> google_event_body(const CalendarEventInput& in) {
  // Collected by key so the body comes out in ascending key order.
  std::map<std::string, Json> body;
  body["summary"] = in.title;
  // With preserveSchedule the times stay out here, though the repeat step below may still add
  // start and end objects that hold a zone alone.
  if (!in.preserveSchedule) {
    body["start"] = when_body(in, in.start);
    body["end"] = when_body(in, in.end);
  }
  // An empty colour id asks for the event's own colour to be cleared, whereas an absent one leaves
  // it alone.
  if (in.colorId) body["colorId"] = in.colorId->empty() ? Json(nullptr) : Json(*in.colorId);
  if (in.location) body["location"] = *in.location;

  std::optional<std::string> description;
  // A new event with a link but no notes starts from an empty description so the link has a place
  // to go. For an existing event the key is left out instead, because a description made of the
  // link alone would overwrite notes this input does not carry.
  if (in.description) description = *in.description;
  else if (!in.eventId && in.link) description = std::string();
  if (description) {
    // Appends under the same is_meeting_url test that strip_meeting_link applies, so only a tail
    // of the kind it can cut off again is added.
    if (in.link && is_meeting_url(*in.link)) *description += std::string(kMeetingLinkSeparator) + *in.link;
    body["description"] = *description;
  }

  if (in.attendees) {
    Json list = Json::array();
    for (const EventAttendee& a : *in.attendees) {
      Json item = Json::object();
      item["email"] = a.email;
      if (a.displayName) item["displayName"] = *a.displayName;
      if (a.responseStatus) item["responseStatus"] = *a.responseStatus;
      if (a.optional) item["optional"] = *a.optional;
      list.push_back(std::move(item));
    }
    body["attendees"] = std::move(list);
  }

  std::map<std::string, Json> priv;
  if (in.zarpBlockId) {
    priv["zarpBlockId"] = *in.zarpBlockId;
    // A block without a task stores an empty text, which private_text reads back as absent.
    priv["zarpTaskId"] = in.zarpTaskId.value_or("");
  }
  // Stored even when the link is not a recognised meeting URL and so was not added to the
  // description. meeting_link looks this key up on reading.
  if (in.link) priv["zarpEventLink"] = *in.link;
  if (!priv.empty()) {
    Json p = Json::object();
    for (auto& [k, v] : priv) p[k] = std::move(v);
    Json extended = Json::object();
    extended["private"] = std::move(p);
    body["extendedProperties"] = std::move(extended);
  }

  if (in.clearConference) body["conferenceData"] = nullptr;
  // Runs after clearConference so that a request for a new conference replaces the null when both
  // are set.
  if (in.conferenceRequestId) {
    Json key = Json::object();
    key["type"] = "hangoutsMeet";
    Json request = Json::object();
    request["conferenceSolutionKey"] = std::move(key);
    request["requestId"] = *in.conferenceRequestId;
    Json conference = Json::object();
    conference["createRequest"] = std::move(request);
    body["conferenceData"] = std::move(conference);
  }

  // An input without repeat leaves the key out, while a repeat that yields no rule writes an empty
  // array, so the two cases stay distinct in the request.
  if (in.repeat) {
    std::optional<std::string> rule = ZARP_TRY(repeat_to_rrule(in));
    Json lines = Json::array();
    if (rule) lines.push_back(*rule);
    body["recurrence"] = std::move(lines);
    if (in.preserveSchedule && !in.allDay && rule) {
      // Keep the series' times but let the zone follow the input.
      tz::Zone zone = tz::find_zone(in.timeZone.value_or("UTC"));
      if (!zone) return fail(std::string(errors::kInvalidRepeatRule));
      Json when = Json::object();
      when["timeZone"] = std::string(zone->name());
      // Both objects carry only the zone, without a date or date-time. They overwrite nothing,
      // because preserveSchedule kept start and end out of the body above.
      body["start"] = when;
      body["end"] = when;
    }
  }

  Json out = Json::object();
  for (auto& [k, v] : body) out[k] = std::move(v);
  return out;
}

void google_keep_response_status(std::optional<std::vector<EventAttendee>>& attendees,
                                 const std::optional<RemoteEvent>& existing) {
  if (!attendees || !existing) return;
  for (EventAttendee& a : *attendees) {
    for (const EventAttendee& old : existing->attendees) {
      if (!ascii_iequals(a.email, old.email)) continue;
      // The first cached attendee with a matching address decides, and its response replaces the
      // input's even when the cached one is absent. Attendees without a match keep what the input
      // gave.
      a.responseStatus = old.responseStatus;
      break;
    }
  }
}

Json google_patch_attendees(const Json& event) {
  Json out = Json::object();
  const Json* list = find_member(event, "attendees");
  out["attendees"] = list ? *list : Json::array();
  return out;
}

std::string encode_path_segment(std::string_view text) { return percent_encode_unreserved(text); }

std::string_view google_calendar_api_base() { return settings::kGoogleCalendarApiBase; }

namespace {

Result<std::string> google_segment(std::string_view id) {
  std::optional<std::string> encoded = id_path_segment(id);
  if (!encoded) return fail(std::string(errors::kGoogleBadAddress));
  return std::move(*encoded);
}

}  // namespace

Result<std::string> google_calendar_path(std::string_view calendar_id) {
  return std::string(google_calendar_api_base()) + "/calendars/" + ZARP_TRY(google_segment(calendar_id)) + "/events";
}

Result<std::string> google_event_path(std::string_view calendar_id, std::string_view event_id) {
  std::string events = ZARP_TRY(google_calendar_path(calendar_id));
  return events + "/" + ZARP_TRY(google_segment(event_id));
}

// The base is used as it stands, so it must already be an encoded address such as
// google_calendar_path returns; only the event id is encoded here. Base "B", id "x" and no updates
// give "B/x?conferenceDataVersion=1&sendUpdates=none". Without an id the address is the base
// itself plus the query.
Result<std::string> google_event_url(std::string_view base, const std::optional<std::string>& event_id,
                                     bool send_updates) {
  std::string url(base);
  if (event_id) url += "/" + ZARP_TRY(google_segment(*event_id));
  // Google ignores conferenceData in the body unless the request declares version 1.
  url += "?conferenceDataVersion=1&sendUpdates=";
  url += send_updates ? "all" : "none";
  return url;
}

std::string google_default_scope() {
  return std::string(settings::kGoogleScopeCalendarListRead) + " " + settings::kGoogleScopeEvents;
}

// A blank scope counts as not given, and any other text is returned untrimmed.
std::string google_requested_scope(const std::optional<std::string>& scope) {
  if (scope && !is_blank(*scope)) return *scope;
  return google_default_scope();
}

// Splits the granted text at Unicode white space and compares whole tokens, so a longer scope that
// merely begins with a write scope does not count. Either the events scope or the full calendar
// scope is enough, and empty or blank text gives false.
bool google_scopes_allow_write(std::string_view granted) {
  size_t pos = 0;
  while (pos < granted.size()) {
    DecodedChar c = decode_utf8_at(granted, pos);
    if (is_unicode_white_space(c.code_point)) {
      pos += c.length;
      continue;
    }
    size_t end = pos;
    while (end < granted.size()) {
      DecodedChar d = decode_utf8_at(granted, end);
      if (is_unicode_white_space(d.code_point)) break;
      // Steps by the decoded length so that the token's end stays on a character boundary.
      end += d.length;
    }
    std::string_view token = granted.substr(pos, end - pos);
    if (token == settings::kGoogleScopeEvents || token == settings::kGoogleScopeCalendar) return true;
    pos = end;
  }
  return false;
}

Status google_require_write_scope(std::string_view granted) {
  if (google_scopes_allow_write(granted)) return ok();
  return fail(std::string(errors::kGoogleReadOnlyScope));
}

}  // namespace zarp::calendar
