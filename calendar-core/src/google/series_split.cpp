/*
 * Builds the JSON bodies and checks needed to change a repeating Google event from one occurrence
 * onward. google_split_plan confirms that the instance belongs to the series, then produces a
 * recurrence-only body that shortens the old series and a full body for a new series starting at
 * the edited occurrence. google_trim_plan yields just the shortening half. The resulting SplitPlan
 * is later compared with a freshly read series to tell whether the trim has happened, and its id
 * can be renewed. Nothing here sends a request: the functions work on Json values handed to them.
 */
#include "zarp/calendar/google/series_split.h"

#include <algorithm>

#include "json_members.h"
#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {
namespace {

using google_json::at_path;

using namespace std::chrono;

// Works as an allow-list: a series member not named here, such as etag or conferenceData, does not
// reach the new series by copying. The copied recurrence is replaced later by the new lines.
constexpr std::string_view kCopiedMembers[] = {"summary",
                                               "description",
                                               "location",
                                               "start",
                                               "end",
                                               "recurrence",
                                               "attendees",
                                               "reminders",
                                               "visibility",
                                               "transparency",
                                               "colorId",
                                               "guestsCanInviteOthers",
                                               "guestsCanModify",
                                               "guestsCanSeeOtherGuests",
                                               "extendedProperties"};

// A missing member compares as null.
Json member_or_null(const Json& value, std::string_view key) {
  const Json* m = find_member(value, key);
  return m ? *m : Json(nullptr);
}

// Object members in ascending key order, as every object we build.
Json sorted_object(const Json& value) {
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& k : keys) out[k] = value.at(k);
  return out;
}

// Removes just these two private keys and leaves other private properties in place. Does nothing
// when the path to the private object is absent or not an object.
void drop_app_links(Json& body) {
  Json* priv = nullptr;
  if (body.is_object() && body.contains("extendedProperties") && body["extendedProperties"].is_object() &&
      body["extendedProperties"].contains("private"))
    priv = &body["extendedProperties"]["private"];
  if (!priv || !priv->is_object()) return;
  priv->erase("zarpTaskId");
  priv->erase("zarpBlockId");
}

// extendedProperties.private, created (as objects) when missing.
Json& private_object(Json& body) {
  // Indexing a missing key inserts null, which the object test then replaces. A value of another
  // type is overwritten too, so the returned reference points at an object inside body.
  Json& extended = body["extendedProperties"];
  if (!extended.is_object()) extended = Json::object();
  Json& priv = extended["private"];
  if (!priv.is_object()) priv = Json::object();
  return priv;
}

Result<tz::LocalSeconds> start_local(const Json& event, tz::Zone zone) {
  std::string text = ZARP_TRY(google_when_value(member_or_null(event, "start")));
  return google_occurrence_local(text, zone);
}

}  // namespace

// Deep comparison that is strict about types but not about member order. Integer 1 and floating
// 1.0 differ, while signed 1 and unsigned 1 match.
bool json_same(const Json& a, const Json& b) {
  auto kind = [](const Json& v) {
    if (v.is_number_integer()) return 10;  // signed and unsigned integers are one kind
    return static_cast<int>(v.type());
  };
  if (kind(a) != kind(b)) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes, finding each key of a in b is enough to prove that both have the same
    // keys.
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !json_same(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    // Array order counts, so the same recurrence lines in another order compare as different.
    for (size_t i = 0; i < a.size(); ++i)
      if (!json_same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// Accepts a plain event without a change, or an occurrence with a change that names it. An event
// with a non-empty recurrence is the series itself and is refused, since an occurrence must be
// picked first.
Status google_check_change_scope(const Json& target, const std::optional<RecurringChange>& change) {
  if (const Json* rec = find_member(target, "recurrence"); rec && rec->is_array() && !rec->empty())
    return failure(errors::kPickOccurrence);
  if (const Json* series = find_member(target, "recurringEventId"); series && series->is_string()) {
    const Json* start = at_path(target, {"originalStartTime", "dateTime"});
    if (!start) start = at_path(target, {"originalStartTime", "date"});
    if (!start || !start->is_string()) return failure(errors::kOccurrenceNoOriginalStart);
    // The start is matched as exact text here, so the same moment written with another UTC offset
    // is refused. google_instance_in_series compares instants instead.
    if (!change || change->seriesId != series->get_ref<const std::string&>() ||
        change->originalStartTime != start->get_ref<const std::string&>())
      return failure(errors::kChooseChangeScope);
    return ok();
  }
  if (change) return failure(errors::kNotInSeries);
  return ok();
}

Status google_instance_in_series(const Json& instance, const RecurringChange& change) {
  const Json* series = find_member(instance, "recurringEventId");
  if (!series || !series->is_string() || series->get_ref<const std::string&>() != change.seriesId)
    return google_series_info_missing();
  // Both texts are read with the same zone, so differently written forms of one moment can still
  // match.
  tz::Zone utc = tz::find_zone("UTC");
  std::string original = ZARP_TRY(google_when_value(member_or_null(instance, "originalStartTime")));
  tz::Instant a = ZARP_TRY(google_occurrence_instant(original, utc));
  tz::Instant b = ZARP_TRY(google_occurrence_instant(change.originalStartTime, utc));
  if (a != b) return google_series_info_missing();
  return ok();
}

Result<bool> google_starts_series(const Json& series, std::string_view occurrence) {
  tz::Zone zone = ZARP_TRY(google_series_time_zone(series));
  tz::Instant at = ZARP_TRY(google_occurrence_instant(occurrence, zone));
  std::string start_text = ZARP_TRY(google_when_value(member_or_null(series, "start")));
  tz::Instant start = ZARP_TRY(google_occurrence_instant(start_text, zone));
  // True when the occurrence is at or before the series start. Nothing would then remain ahead of
  // the cut, so the planners return an empty plan.
  return !(start < at);
}

// Turns an edit made on one occurrence into a body for a whole series. With from_new_start the
// body begins at the edited time; otherwise the series start moves by as much as the occurrence
// moved.
Result<Json> google_series_edit_body(const Json& series, const Json& instance, const CalendarEventInput& input,
                                     bool from_new_start) {
  tz::Zone zone = ZARP_TRY(google_series_time_zone(series));
  tz::LocalSeconds o = ZARP_TRY(start_local(instance, zone));
  tz::LocalSeconds s = ZARP_TRY(google_occurrence_local(input.start, zone));
  tz::LocalSeconds e = ZARP_TRY(google_occurrence_local(input.end, zone));
  tz::LocalSeconds first = s;
  // Example: the series starts on the 1st at 09:00 and the occurrence on the 8th at 09:00 is
  // edited to 10:00-11:30. The shift is one hour, so first is the 1st at 10:00 and last is 11:30
  // that day. Working in local time keeps the wall-clock hour across offset changes.
  if (!from_new_start) first = ZARP_TRY(start_local(series, zone)) + (s - o);
  tz::LocalSeconds last = first + (e - s);

  Json body = ZARP_TRY(google_event_body(input));
  body["start"] = ZARP_TRY(google_when_object(first, input.allDay, zone));
  body["end"] = ZARP_TRY(google_when_object(last, input.allDay, zone));
  if (!from_new_start) {
    const Json* summary = find_member(instance, "summary");
    // A title equal to the occurrence's own is not an edit. Leaving it out keeps a title that
    // belongs to this one occurrence from replacing the title of the series.
    if (summary && summary->is_string() && summary->get_ref<const std::string&>() == input.title) body.erase("summary");
  }
  if (body.contains("attendees") && body["attendees"].is_array()) {
    const Json* existing = find_member(series, "attendees");
    // Carries over the replies already recorded on the series, matching addresses without regard
    // to ASCII case and taking the first match. Attendees new to the series keep what the input
    // body gave them.
    for (Json& attendee : body["attendees"]) {
      const Json* email = find_member(attendee, "email");
      if (!email || !email->is_string() || !existing || !existing->is_array()) continue;
      for (const Json& old : *existing) {
        const Json* old_email = find_member(old, "email");
        if (!old_email || !old_email->is_string() ||
            !ascii_iequals(old_email->get_ref<const std::string&>(), email->get_ref<const std::string&>()))
          continue;
        if (const Json* status = find_member(old, "responseStatus")) attendee["responseStatus"] = *status;
        break;
      }
    }
  }
  drop_app_links(body);
  return sorted_object(body);
}

// Layers the new series: copied members first, then the edit over them, and last the id,
// recurrence and marker, which the edit therefore cannot override.
Json google_future_series_body(const Json& series, const Json& edit, const std::vector<std::string>& lines,
                               std::string_view identifier) {
  Json out = Json::object();
  for (std::string_view key : kCopiedMembers)
    if (const Json* m = find_member(series, key)) out[std::string(key)] = *m;
  drop_app_links(out);
  if (edit.is_object()) {
    for (auto it = edit.begin(); it != edit.end(); ++it) {
      if (it.key() != "extendedProperties") {
        out[it.key()] = it.value();
        continue;
      }
      // Private properties are merged key by key so that those copied from the series survive.
      // Anything else inside the edit's extendedProperties is ignored.
      const Json* priv = find_member(it.value(), "private");
      if (!priv || !priv->is_object()) continue;
      Json& target = private_object(out);
      for (auto p = priv->begin(); p != priv->end(); ++p) target[p.key()] = p.value();
    }
  }
  // The old conference is not copied. If the series used Meet and the edit brings no conference
  // data, a new conference is requested, with a requestId derived from the event id.
  if (!out.contains("conferenceData")) {
    const Json* type = at_path(series, {"conferenceData", "conferenceSolution", "key", "type"});
    if (type && type->is_string() && *type == "hangoutsMeet") {
      Json key = Json::object();
      key["type"] = "hangoutsMeet";
      Json request = Json::object();
      request["conferenceSolutionKey"] = std::move(key);
      request["requestId"] = std::string(identifier) + "meet";
      Json conference = Json::object();
      conference["createRequest"] = std::move(request);
      out["conferenceData"] = std::move(conference);
    }
  }
  out["id"] = std::string(identifier);
  Json recurrence = Json::array();
  for (const std::string& l : lines) recurrence.push_back(l);
  out["recurrence"] = std::move(recurrence);
  // This marker holds the same value as the id and is what google_split_marker looks for.
  private_object(out)["zarpSeriesSplit"] = std::string(identifier);
  // sorted_object orders a single level, so the nested objects need their own calls.
  out["extendedProperties"] = sorted_object(out["extendedProperties"]);
  out["extendedProperties"]["private"] = sorted_object(out["extendedProperties"]["private"]);
  return sorted_object(out);
}

Result<std::optional<SplitPlan>> google_split_plan(const Json& series, const Json& instance,
                                                   const CalendarEventInput& input, const RecurringChange& change,
                                                   std::string_view identifier) {
  ZARP_TRY_STATUS(google_instance_in_series(instance, change));
  // An empty optional is a success, not an error: the occurrence opens the series, so there is
  // nothing to split.
  if (ZARP_TRY(google_starts_series(series, change.originalStartTime))) return std::optional<SplitPlan>();
  GoogleSplitLines split = ZARP_TRY(google_split_lines(series, change.originalStartTime));
  tz::Zone zone = ZARP_TRY(google_series_time_zone(series));
  tz::LocalSeconds o = ZARP_TRY(google_occurrence_local(change.originalStartTime, zone));
  tz::LocalSeconds s = ZARP_TRY(google_occurrence_local(input.start, zone));
  std::vector<std::string> future;
  if (!input.repeat) {
    // Days are counted by calendar date, not by elapsed time. Moving from 23:30 on the 1st to
    // 00:30 on the 2nd is a shift of one hour but one day, so both values are passed on.
    const int days = static_cast<int>((date::floor<date::days>(s) - date::floor<date::days>(o)).count());
    const bool series_all_day = at_path(series, {"start", "date"}) != nullptr;
    future = ZARP_TRY(google_shift_lines(split.future, s - o, days, series_all_day, input.allDay, zone));
  } else {
    // A repeat rule in the input replaces the future lines derived from the old series, so no
    // shifting is needed.
    Json lines = ZARP_TRY(google_repeat_lines(input));
    for (const Json& l : lines) future.push_back(l.get<std::string>());
  }
  Json edit = ZARP_TRY(google_series_edit_body(series, instance, input, true));
  if (identifier.size() < 32) return google_series_info_missing();
  // The cut must fall on a character boundary of the UTF-8 text.
  if (identifier.size() > 32 && (static_cast<unsigned char>(identifier[32]) & 0xC0) == 0x80)
    return google_series_info_missing();
  SplitPlan plan;
  plan.new_id = std::string(identifier.substr(0, 32));
  // The etag and the original recurrence record the state the plan was built on;
  // google_check_series_unchanged compares against them.
  plan.etag = ZARP_TRY(json_require_text(series, "etag"));
  plan.series_id = change.seriesId;
  plan.original_recurrence = member_or_null(series, "recurrence");
  Json trimmed = Json::array();
  for (const std::string& l : split.trimmed) trimmed.push_back(l);
  plan.trimmed = Json::object();
  plan.trimmed["recurrence"] = std::move(trimmed);
  plan.future = google_future_series_body(series, edit, future, plan.new_id);
  return std::optional<SplitPlan>(std::move(plan));
}

Result<std::optional<std::pair<std::string, Json>>> google_trim_plan(const Json& series, const Json& instance,
                                                                     const RecurringChange& change) {
  using Plan = std::optional<std::pair<std::string, Json>>;
  ZARP_TRY_STATUS(google_instance_in_series(instance, change));
  // Membership is checked before this, so a mismatched instance fails even when the scope is the
  // whole series.
  if (change.scope == RecurringScope::all) return Plan();
  if (ZARP_TRY(google_starts_series(series, change.originalStartTime))) return Plan();
  GoogleSplitLines split = ZARP_TRY(google_split_lines(series, change.originalStartTime));
  Json lines = Json::array();
  for (const std::string& l : split.trimmed) lines.push_back(l);
  Json body = Json::object();
  body["recurrence"] = std::move(lines);
  std::string etag = ZARP_TRY(json_require_text(series, "etag"));
  return Plan(std::make_pair(std::move(etag), std::move(body)));
}

// Derives the next id from the current one and the attempt number, so equal inputs give equal ids.
// The id, the marker and any requestId must change together, or google_split_marker would not
// recognise the new event.
void google_split_renew_id(SplitPlan& plan, uint64_t attempt) {
  const std::string seed = plan.new_id + ":" + std::to_string(attempt);
  const std::string id = sha256_hex(seed).substr(0, 32);
  plan.new_id = id;
  if (!plan.future.is_object()) plan.future = Json::object();
  plan.future["id"] = id;
  private_object(plan.future)["zarpSeriesSplit"] = id;
  // Tested first because plain indexing would create a conference request in a plan that has none.
  if (at_path(plan.future, {"conferenceData", "createRequest", "requestId"}))
    plan.future["conferenceData"]["createRequest"]["requestId"] = id + "meet";
  plan.rolled_back = false;
}

bool google_split_marker(const Json& event, std::string_view identifier, bool live_only) {
  const Json* marker = at_path(event, {"extendedProperties", "private", "zarpSeriesSplit"});
  if (!marker || !marker->is_string() || marker->get_ref<const std::string&>() != identifier) return false;
  if (!live_only) return true;
  const Json* status = find_member(event, "status");
  // A missing status counts as live; only the text "cancelled" rules the event out.
  return !(status && status->is_string() && *status == "cancelled");
}

// True means the series already carries the trimmed recurrence, false that it is still as planned
// and the trim remains to be done. Any other state is an error.
Result<bool> google_check_series_unchanged(const SplitPlan& plan, const Json& series) {
  const Json current = member_or_null(series, "recurrence");
  // Checked before the etag, which is not consulted for a series that is already trimmed.
  if (json_same(current, member_or_null(plan.trimmed, "recurrence"))) return true;
  if (json_same(current, plan.original_recurrence)) {
    const Json* etag = find_member(series, "etag");
    if (!etag || !etag->is_string()) return google_series_info_missing();
    // With the original recurrence but another etag, something else in the series changed, so this
    // falls through to the failure.
    if (etag->get_ref<const std::string&>() == plan.etag) return false;
  }
  return failure(errors::kGoogleSeriesChangedElsewhere);
}

// Returns 0 for trimmed, 1 for the original recurrence, and 2 for a missing series or any other
// recurrence. Unlike google_check_series_unchanged, it ignores the etag.
int google_series_trim_state(const SplitPlan& plan, const std::optional<Json>& series) {
  if (!series) return 2;
  const Json current = member_or_null(*series, "recurrence");
  if (json_same(current, member_or_null(plan.trimmed, "recurrence"))) return 0;
  if (json_same(current, plan.original_recurrence)) return 1;
  return 2;
}

// An absent first event equals nothing, but two events that both lack a recurrence are equal,
// since each reads as null.
bool google_recurrence_equal(const std::optional<Json>& a, const Json& b) {
  if (!a) return false;
  return json_same(member_or_null(*a, "recurrence"), member_or_null(b, "recurrence"));
}

}  // namespace zarp::calendar
