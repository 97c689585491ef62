/*
 * Builds the JSON event bodies sent to Graph, from user input or from a saved snapshot of an
 * event. outlook_body_from_input writes just the members the input sets and looks at the existing
 * event for its times, meeting block and markers. outlook_restore_body starts from
 * outlook_event_body, which copies a fixed list of members and moves the times back to their
 * original zone, then adds a restore marker and a repeatable transaction id. Both paths share
 * graph_time for times and set_marker for markers.
 */
#include "zarp/calendar/outlook/graph_body.h"

#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/meeting/meeting_block.h"
#include "zarp/calendar/meeting/outlook_body.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_recurrence.h"
#include "zarp/calendar/outlook/graph_series.h"
#include "zarp/calendar/outlook/graph_time.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/winzones/windows_zones.h"

namespace zarp::calendar {
namespace {

Json graph_time(const std::string& date_time, std::string_view zone) {
  Json out = Json::object();
  out["dateTime"] = date_time;
  out["timeZone"] = std::string(zone);
  return out;
}

Json zoned_time(const tz::Instant& instant, tz::Zone zone) {
  return graph_time(graph_local_date_time(tz::to_local(zone, instant.seconds), instant.nanos), zone->name());
}

Result<tz::Instant> input_instant(std::string_view text) {
  auto instant = tz::parse_rfc3339(text);
  if (!instant) return fail(std::string(errors::kOutlookInputTime));
  return *instant;
}

// Drops every entry with this id before appending the new one, so a marker ends up in the list
// once even if it was there twice. Entries without a text id are kept. The result replaces the
// caller's array.
void set_marker(Json& markers, std::string_view name, const std::string& value) {
  const std::string id = outlook_marker_id(name);
  Json kept = Json::array();
  for (Json& m : markers) {
    const std::string* mid = find_text_member(m, "id");
    if (mid == nullptr || *mid != id) kept.push_back(std::move(m));
  }
  kept.push_back(Json{{"id", id}, {"value", value}});
  markers = std::move(kept);
}

Json existing_markers(const Json& event) {
  const Json* props = find_member(event, "singleValueExtendedProperties");
  return props != nullptr && props->is_array() ? *props : Json::array();
}

}  // namespace

// The local seconds are relabelled as UTC without any shift, so that the UTC writer prints the
// wall-clock time. Graph takes the zone in a separate member, which is why the offset is cut off.
std::string graph_local_date_time(tz::LocalSeconds local, uint32_t nanos) {
  std::string out = tz::utc_to_rfc3339(tz::Instant{tz::UtcSeconds{local.time_since_epoch()}, nanos});
  out.resize(out.size() - 6);  // the "+00:00" of the UTC writer
  return out;
}

Result<Json> outlook_body_from_input(const CalendarEventInput& input, const Json& existing) {
  Json body = Json::object();
  body["subject"] = input.title;
  // No repeat in the input leaves the key out, while a repeat that normalizes to nothing is
  // written as JSON null.
  if (input.repeat) body["recurrence"] = ZARP_TRY(outlook_recurrence_from_repeat(input));

  // A null zone means the event does not repeat, and the times are then written in UTC or left
  // alone. A repeating event needs its real zone, because a 09:00 meeting held at a fixed UTC time
  // would move by an hour when daylight saving changes.
  auto repeating_zone = [&]() -> Result<tz::Zone> {
    if (!input.repeat) return tz::Zone{nullptr};
    auto rule = ZARP_TRY(normalize_repeat(input));
    if (!rule) return tz::Zone{nullptr};
    return input_time_zone(input);
  };

  if (!input.preserveSchedule) {
    tz::Zone zone = nullptr;
    if (!input.allDay) zone = ZARP_TRY(repeating_zone());
    for (auto [key, text] : {std::pair{"start", &input.start}, std::pair{"end", &input.end}}) {
      if (input.allDay) {
        // All-day dates are taken as midnight without conversion: 2024-03-05 becomes
        // 2024-03-05T00:00:00 in UTC, and no zone can push it to a neighbouring day.
        body[key] = graph_time(*text + "T00:00:00", "UTC");
        continue;
      }
      auto instant = ZARP_TRY(input_instant(*text));
      if (zone == nullptr) {
        body[key] = graph_time(
            graph_local_date_time(tz::LocalSeconds{instant.seconds.time_since_epoch()}, instant.nanos), "UTC");
      } else {
        body[key] = zoned_time(instant, zone);
      }
    }
    body["isAllDay"] = input.allDay;
  } else if (!input.allDay) {
    // Keeping the schedule under a new rule: the existing times, expressed
    // in the rule's zone.
    tz::Zone zone = ZARP_TRY(repeating_zone());
    // Without a repeat rule neither start nor end is put in the body, so the schedule is not
    // touched.
    if (zone != nullptr) {
      for (const char* key : {"start", "end"}) {
        auto text = ZARP_TRY(outlook_event_time(existing, key, false));
        auto instant = ZARP_TRY(input_instant(text));
        body[key] = zoned_time(instant, zone);
      }
    }
  }

  if (input.location) body["location"] = Json{{"displayName", *input.location}};

  if (input.description) {
    std::string current = outlook_description(existing).value_or(std::string());
    // An unchanged description is not sent, so the existing body, which may be HTML, is not
    // replaced by its plain-text form. A missing description counts as empty here.
    if (*input.description != current) {
      if (outlook_is_online_meeting(existing)) {
        // The meeting block (join link, dial-in text) must survive the edit.
        auto html = outlook_html_body(existing);
        // If the HTML or the meeting block can't be found, the whole edit fails, since writing the
        // description alone would lose the join details.
        if (!html) return fail(std::string(errors::kMeetingBodyUnsafe));
        auto block = ZARP_TRY(locate_meeting_block(*html, existing));
        body["body"] =
            Json{{"contentType", "html"}, {"content", outlook_meeting_body_html(*html, block, *input.description)}};
      } else {
        body["body"] = Json{{"contentType", "text"}, {"content", *input.description}};
      }
    }
  }

  if (input.attendees) {
    Json list = Json::array();
    // The organizer is left out of the list because Graph holds it in a separate member;
    // outlook_event_from_graph adds it to the attendees when reading. An unset organizer flag
    // counts as an ordinary attendee.
    for (const EventAttendee& a : *input.attendees)
      if (a.organizer != true) list.push_back(outlook_attendee_to_graph(a));
    body["attendees"] = std::move(list);
  }

  // Starts from the event's current markers, so those the input does not set are sent back with
  // their old values.
  Json markers = existing_markers(existing);
  const std::pair<std::string_view, const std::optional<std::string>*> members[] = {
      {kMarkerTaskId, &input.zarpTaskId},
      {kMarkerBlockId, &input.zarpBlockId},
      {kMarkerCreateId, &input.clientId},
      {kMarkerMeetingLink, &input.link}};
  for (const auto& [name, value] : members)
    if (*value) set_marker(markers, name, **value);
  if (!markers.empty()) body["singleValueExtendedProperties"] = std::move(markers);

  // Set on creation only, which a null existing event signals. Graph uses this id to recognise a
  // repeated create request.
  if (input.clientId && existing.is_null()) body["transactionId"] = *input.clientId;
  return body;
}

Json outlook_attendee_to_graph(const EventAttendee& attendee) {
  Json email = Json::object();
  email["address"] = attendee.email;
  email["name"] = attendee.displayName ? Json(*attendee.displayName) : Json(nullptr);
  Json out = Json::object();
  out["emailAddress"] = std::move(email);
  out["type"] = attendee.optional == true ? "optional" : "required";
  return out;
}

// Members missing from the snapshot are skipped. Start and end are first copied as they are, and
// that copy stays whenever the zone name is unknown or the time can't be read below.
Json outlook_event_body(const Json& snapshot) {
  static constexpr std::string_view kCopied[] = {"subject",
                                                 "body",
                                                 "start",
                                                 "end",
                                                 "isAllDay",
                                                 "location",
                                                 "locations",
                                                 "attendees",
                                                 "recurrence",
                                                 "categories",
                                                 "sensitivity",
                                                 "showAs",
                                                 "isReminderOn",
                                                 "reminderMinutesBeforeStart",
                                                 "singleValueExtendedProperties"};
  Json body = Json::object();
  for (std::string_view key : kCopied)
    if (const Json* m = find_member(snapshot, key)) body[std::string(key)] = *m;

  const std::string* start_zone = find_text_member(snapshot, "originalStartTimeZone");
  const std::string* end_zone = find_text_member(snapshot, "originalEndTimeZone");
  // The end falls back to the start's zone when it names none of its own.
  for (auto [key, zone_name] : {std::pair{"start", start_zone}, std::pair{"end", end_zone ? end_zone : start_zone}}) {
    if (zone_name == nullptr) continue;
    auto iana = windows_zone_to_iana(*zone_name);
    tz::Zone zone = iana ? tz::find_zone(*iana) : nullptr;
    if (zone == nullptr) continue;
    auto text = outlook_event_time(snapshot, key, false);
    if (!text.ok()) continue;
    auto instant = tz::parse_rfc3339(text.value());
    if (!instant) continue;
    // The wall-clock time is worked out with the IANA zone but labelled with the original Windows
    // name. For "Pacific Standard Time", 17:00 UTC on 1 July is written as 10:00.
    body[key] = graph_time(graph_local_date_time(tz::to_local(zone, instant->seconds), instant->nanos), *zone_name);
  }
  return body;
}

Json outlook_restore_body(const Json& snapshot, std::string_view restore_id) {
  Json body = outlook_event_body(snapshot);
  Json markers = existing_markers(snapshot);
  set_marker(markers, kMarkerRestoreId, std::string(restore_id));
  // Replaces the markers copied by outlook_event_body with the same list plus the restore id,
  // which outlook_event_from_graph later reports as the event's id.
  body["singleValueExtendedProperties"] = std::move(markers);
  const Json* change_key = find_member(snapshot, "changeKey");
  // The id depends only on the restore id and the change key, so a retried restore of the same
  // snapshot sends the same transaction id. A missing change key is hashed as the text null.
  std::string seed = std::string(restore_id) + dump_json(change_key ? *change_key : Json(nullptr));
  body["transactionId"] = "zarp-restore-" + sha256_hex(seed);
  return body;
}

}  // namespace zarp::calendar
