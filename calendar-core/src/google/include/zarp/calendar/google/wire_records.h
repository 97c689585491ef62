// Records read from Google Calendar API v3 replies: calendar-list pages,
// event pages, single events and error bodies. Only the members the Google
// provider uses are read; every other member is skipped unseen. Read only:
// request bodies are built by the event mapping.
//
// Reading follows the model's record rules (event_json.h): unknown keys
// skipped, a duplicate or missing required key fails with the reader's
// message, null or absent optional members are absent. Text readers add
// " at line L column C" to the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kGoogleErrorFieldNoVariant =
    "data did not match any variant of untagged enum GoogleErrorField";
}  // namespace errors

// A start, end or original-start object.
struct GWhen {
  std::optional<std::string> dateTime;  // RFC 3339
  std::optional<std::string> date;      // "YYYY-MM-DD", all-day
  std::optional<std::string> timeZone;  // IANA name
  bool operator==(const GWhen&) const = default;
};

// One event resource. `recurrence` is deliberately not here: the series
// operations read it from the event's JSON value.
struct GEvent {
  std::optional<std::string> recurringEventId;
  std::optional<GWhen> originalStartTime;
  std::string id;
  std::optional<std::string> etag;
  std::optional<Json> extendedProperties;  // kept whole
  std::optional<std::string> summary;
  std::optional<std::string> location;
  std::optional<std::string> description;
  std::optional<std::vector<EventAttendee>> attendees;
  std::optional<Json> conferenceData;  // kept whole
  std::optional<std::string> hangoutLink;
  std::optional<std::string> status;
  std::optional<std::string> colorId;
  std::optional<GWhen> start;
  std::optional<GWhen> end;
  bool operator==(const GEvent&) const = default;
};

struct EventList {
  std::optional<std::vector<GEvent>> items;
  std::optional<std::string> nextPageToken;
  bool operator==(const EventList&) const = default;
};

struct CalendarListEntry {
  std::string id;
  std::optional<std::string> summary;
  std::optional<std::string> backgroundColor;
  std::optional<std::string> accessRole;
  std::optional<bool> primary;
  std::optional<std::string> timeZone;
  bool operator==(const CalendarListEntry&) const = default;
};

struct CalendarList {
  std::optional<std::vector<CalendarListEntry>> items;
  std::optional<std::string> nextPageToken;
  bool operator==(const CalendarList&) const = default;
};

// The Calendar API's error object; its code and error list are skipped.
struct GoogleErrorObject {
  std::optional<std::string> message;
  std::optional<std::string> status;
  bool operator==(const GoogleErrorObject&) const = default;
};

// An OAuth error code (text) or the Calendar API's object.
using GoogleErrorField = std::variant<std::string, GoogleErrorObject>;

struct GoogleErrorBody {
  GoogleErrorField error;
  std::optional<std::string> error_description;
  bool operator==(const GoogleErrorBody&) const = default;
};

// --- readers of parsed values ----------------------------------------------
Result<GWhen> gwhen_from_value(const Json& value);
Result<GEvent> gevent_from_value(const Json& value);
Result<EventList> event_list_from_value(const Json& value);
Result<CalendarListEntry> calendar_list_entry_from_value(const Json& value);
Result<CalendarList> calendar_list_from_value(const Json& value);
Result<GoogleErrorField> google_error_field_from_value(const Json& value);
Result<GoogleErrorBody> google_error_body_from_value(const Json& value);

// --- readers of reply bodies -----------------------------------------------
Result<GEvent> read_gevent_json(std::string_view text);
Result<EventList> read_event_list_json(std::string_view text);
Result<CalendarList> read_calendar_list_json(std::string_view text);
Result<GoogleErrorBody> read_google_error_body_json(std::string_view text);

}  // namespace zarp::calendar
