// Saving a change of scope "all" or "following" of a Google series.
#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_recurring_writes.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/google/series_split.h"
#include "zarp/calendar/model/event_json.h"

namespace zarp::calendar::google {
namespace {

// Absent text is written as null instead of being left out, so the operation id tells a missing
// text from an empty one.
void text_or_null(Json& out, const char* key, const std::optional<std::string>& text) {
  out[key] = text ? Json(*text) : Json(nullptr);
}

// Turns "no such event" into a failure, so callers can go on with a plain value.
Result<Json> fetch_required(const GoogleWriteContext& context, std::string_view event_id) {
  std::optional<Json> event = ZARP_TRY(google_fetch_event(context, event_id));
  if (!event) return google_series_info_missing();
  return std::move(*event);
}

// The new series' answer: its occurrence at the change's start, else itself.
Result<RemoteEvent> series_answer(const GoogleWriteContext& context, std::string_view series_id, std::string_view start,
                                  const Json& series) {
  // By now the write has gone through, so a failed search for the occurrence is not reported as a
  // failed save; the series itself becomes the answer.
  Result<std::optional<Json>> occurrence = google_find_occurrence(context, series_id, start);
  const Json& chosen = occurrence.ok() && occurrence->has_value() ? **occurrence : series;
  return google_event_from_value(chosen, context.calendar_id);
}

// Runs a stored plan if this operation has one, else makes and stores one first. A save repeated
// with the same input therefore resumes the earlier split instead of starting a second one.
Result<RemoteEvent> split_following(const GoogleWriteContext& context, const CalendarEventInput& change,
                                    const RecurringChange& recurrence, const std::string& operation_id) {
  // Passing no plan only reads. A found plan skips the fetches and checks below, which were done
  // when it was made and may no longer hold once the old series is cut.
  std::optional<SplitPlan> plan = ZARP_TRY(split_plan_store_load(operation_id, std::nullopt));
  if (!plan) {
    if (!change.eventId) return google_series_info_missing();
    Json occurrence = ZARP_TRY(fetch_required(context, *change.eventId));
    ZARP_TRY_STATUS(google_instance_in_series(occurrence, recurrence));
    Json series = ZARP_TRY(fetch_required(context, recurrence.seriesId));
    std::optional<SplitPlan> fresh = ZARP_TRY(google_split_plan(series, occurrence, change, recurrence, operation_id));
    // When no split plan results, the change is applied to the whole series, with the two events
    // already fetched.
    if (!fresh) return google_update_whole_series(context, change, recurrence.seriesId, series, occurrence);
    // The plan is stored before the first remote write, so that after an interruption the next
    // attempt knows the new series' id. What is used from here on is the copy read back.
    plan = ZARP_TRY(split_plan_store_load(operation_id, fresh));
    if (!plan) return google_rule_unsupported();
  }
  Json future = ZARP_TRY(run_split_plan(context, std::move(*plan), change.sendUpdates, operation_id));
  forget_cached_series(context.calendar_id, recurrence.seriesId, context.account);
  std::string new_id = ZARP_TRY(json_require_text(future, "id"));
  // The change's start now belongs to the new series, so the occurrence is looked for there and
  // not in the old one.
  return series_answer(context, new_id, change.start, future);
}

}  // namespace

// Builds a key from the content of the change: the same input gives the same key and finds its
// stored split plan, while a difference in one hashed field gives another key. Altering what is
// hashed here cuts stored plans off from their operations.
std::string google_operation_id(const CalendarEventInput& change) {
  Json v = Json::object();
  if (change.recurrence) {
    Json r = Json::object();
    r["scope"] = std::string(recurring_scope_name(change.recurrence->scope));
    r["seriesId"] = change.recurrence->seriesId;
    r["originalStartTime"] = change.recurrence->originalStartTime;
    v["recurrence"] = std::move(r);
  } else {
    v["recurrence"] = nullptr;
  }
  // The writer emits a whole member, name and value, so the text after the first colon is parsed:
  // "repeat":null gives null.
  std::string repeat;
  write_repeat_member_json(repeat, change.repeat);
  v["repeat"] = Json::parse(repeat.substr(repeat.find(':') + 1));
  v["provider"] = change.provider;
  v["calendarId"] = change.calendarId;
  text_or_null(v, "eventId", change.eventId);
  text_or_null(v, "clientId", change.clientId);
  text_or_null(v, "etag", change.etag);
  v["title"] = change.title;
  v["start"] = change.start;
  v["end"] = change.end;
  v["allDay"] = change.allDay;
  v["preserveSchedule"] = change.preserveSchedule;
  text_or_null(v, "timeZone", change.timeZone);
  text_or_null(v, "colorId", change.colorId);
  text_or_null(v, "location", change.location);
  text_or_null(v, "link", change.link);
  text_or_null(v, "description", change.description);
  // No attendee list becomes null and an empty list becomes [], so "leave the guests alone" and
  // "no guests" do not share a key.
  if (change.attendees) {
    std::string attendees;
    write_attendees_json(attendees, *change.attendees);
    v["attendees"] = Json::parse(attendees);
  } else {
    v["attendees"] = nullptr;
  }
  text_or_null(v, "conferenceRequestId", change.conferenceRequestId);
  v["clearConference"] = change.clearConference;
  v["sendUpdates"] = change.sendUpdates;
  return sha256_hex(dump_json(v));
}

// Only a split spans several writes and needs the operation id to resume; scope "all" is a single
// patch.
Result<RemoteEvent> google_save_recurring_event(const GoogleWriteContext& context, const CalendarEventInput& change,
                                                const RecurringChange& recurrence) {
  const std::string operation_id = google_operation_id(change);
  if (recurrence.scope == RecurringScope::following) return split_following(context, change, recurrence, operation_id);
  if (!change.eventId) return google_series_info_missing();
  Json occurrence = ZARP_TRY(fetch_required(context, *change.eventId));
  // Checked before the series is fetched, so that an occurrence of another series cannot steer
  // this edit.
  ZARP_TRY_STATUS(google_instance_in_series(occurrence, recurrence));
  Json series = ZARP_TRY(fetch_required(context, recurrence.seriesId));
  return google_update_whole_series(context, change, recurrence.seriesId, series, occurrence);
}

// Builds one patch that carries both the edited fields and the recurrence lines, and serves scope
// "all" as well as a split that turned out to need no plan.
Result<RemoteEvent> google_update_whole_series(const GoogleWriteContext& context, const CalendarEventInput& change,
                                               std::string_view series_id, const Json& series, const Json& occurrence) {
  Json body = ZARP_TRY(google_series_edit_body(series, occurrence, change, false));
  tz::Zone zone = ZARP_TRY(google_series_time_zone(series));
  // Old and new start are both taken as wall time in the series' zone, so their difference is the
  // shift a user sees on the clock.
  tz::LocalSeconds moved_to = ZARP_TRY(google_occurrence_local(change.start, zone));
  const Json* start = find_member(occurrence, "start");
  tz::LocalSeconds was =
      ZARP_TRY(google_occurrence_local(ZARP_TRY(google_when_value(start ? *start : Json(nullptr))), zone));
  const Json* lines_value = find_member(series, "recurrence");
  if (!lines_value || !lines_value->is_array()) return google_rule_unsupported();
  std::vector<std::string> lines = ZARP_TRY(google_recurrence_lines(*lines_value));

  Json recurrence = Json::array();
  // With no new repeat the existing lines are kept but moved along with the occurrence, so that
  // the dates in them still fit the new start.
  if (!change.repeat) {
    // Counts calendar days crossed, not periods of 24 hours. A move from 23:00 to 01:00 the next
    // day shifts by two hours but by one day; the reverse gives -1.
    const int days = static_cast<int>((date::floor<date::days>(moved_to) - date::floor<date::days>(was)).count());
    // The first test guards the subscript, since a const Json must not be subscripted with a key
    // it lacks.
    const bool series_all_day = find_member(series, "start") && find_member(series["start"], "date");
    for (const std::string& line :
         ZARP_TRY(google_shift_lines(lines, moved_to - was, days, series_all_day, change.allDay, zone)))
      recurrence.push_back(line);
  } else {
    // A new repeat rule is built from the start of the series, not from that of the edited
    // occurrence, which may lie many repeats later.
    CalendarEventInput at_series_start = change;
    at_series_start.start = ZARP_TRY(google_when_value(body["start"]));
    recurrence = ZARP_TRY(google_repeat_lines(at_series_start));
  }
  body["recurrence"] = std::move(recurrence);
  // The body was computed from this reading of the series, so its etag goes with the patch to tie
  // the write to that state.
  std::string etag = ZARP_TRY(json_require_text(series, "etag"));

  Json patched =
      ZARP_TRY(google_event_write_request(context, "PATCH", std::string(series_id), body, etag, change.sendUpdates));
  forget_cached_series(context.calendar_id, series_id, context.account);
  return series_answer(context, series_id, change.start, patched);
}

}  // namespace zarp::calendar::google
