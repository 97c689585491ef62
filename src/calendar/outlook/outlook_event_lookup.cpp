// Finding Outlook events by their marks, reading a series through its first
// occurrence, and the single-event read of Outlook.
#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_series.h"
#include "zarp/calendar/outlook/graph_time.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/outlook/outlook_graph.h"
#include "zarp/calendar/outlook/outlook_window.h"

namespace zarp::calendar {
namespace {

// Searches the calendar for the event whose given mark has this value. No match gives a JSON null;
// a failure of the search or of outlook_single_match is passed on.
Result<Json> single_by_mark(const std::string& token, std::string_view calendar_id, std::string_view mark,
                            std::string_view value) {
  std::string url = ZARP_TRY(outlook_marker_lookup_url(calendar_id, mark, value));
  std::vector<Json> events = ZARP_TRY(outlook::outlook_get_all_pages(url, token));
  std::optional<Json> match = ZARP_TRY(outlook_single_match(events));
  return match ? *match : Json(nullptr);
}

// A missing member or one that is not a boolean counts as false.
bool is_true(const Json& event, std::string_view key) {
  const Json* v = find_member(event, key);
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

// Decides which lookup a key gets. Thirty-two hex digits pass; the same digits written as a UUID
// with dashes are 36 characters and do not.
bool is_creation_mark(std::string_view key) {
  if (key.size() != 32) return false;
  // The cast matters: isxdigit is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  for (char c : key)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Answers the event, or a JSON null when there is none, so callers must test the kind of value
// before using it. A creation mark is searched only as a mark. Any other key is read as an event
// id first and searched as a restore mark only when that read finds nothing.
Result<Json> find_outlook_event_by_mark(const std::string& access_token, std::string_view calendar_id,
                                        std::string_view key) {
  if (is_creation_mark(key)) return single_by_mark(access_token, calendar_id, kMarkerCreateId, key);
  std::string url = outlook_restore_id_filter(ZARP_TRY(outlook_event_url(calendar_id, key)));
  std::optional<Json> event = ZARP_TRY(outlook::outlook_graph_request(access_token, "GET", url));
  if (event) return *event;
  return single_by_mark(access_token, calendar_id, kMarkerRestoreId, key);
}

// Swaps a series master for its first occurrence; any other event is returned unchanged.
Result<Json> outlook_read_event(const std::string& access_token, std::string_view calendar_id, const Json& event) {
  if (!outlook_is_series_master(event)) return event;
  const std::string* id = find_text_member(event, "id");
  if (!id) return fail(std::string(errors::kOutlookMissingId));
  // A master carries the times of its first occurrence, so they serve as the search window: a
  // weekly series first held Monday 09:00 to 10:00 asks for that hour only.
  const std::string start = ZARP_TRY(outlook_event_time(event, "start", false));
  const std::string end = ZARP_TRY(outlook_event_time(event, "end", false));
  const std::string url = outlook_restore_id_filter(ZARP_TRY(outlook_event_url(calendar_id, *id)) +
                                                    "/instances?startDateTime=" + graph_percent_encode(start) +
                                                    "&endDateTime=" + graph_percent_encode(end));
  std::vector<Json> instances = ZARP_TRY(outlook::outlook_get_all_pages(url, access_token));
  std::optional<Json> first;
  for (const Json& instance : instances) {
    const std::string* master = find_text_member(instance, "seriesMasterId");
    if (!master || *master != *id || is_true(instance, "isCancelled")) continue;
    Result<std::string> instance_start = outlook_event_time(instance, "start", false);
    // The window can also return an occurrence that merely overlaps it, so the start must equal
    // the master's. One whose start cannot be read is skipped.
    if (!instance_start.ok() || *instance_start != start) continue;
    // Two candidates are a failure, because a save or delete that follows would otherwise hit
    // whichever was listed first.
    if (first) return fail(std::string(errors::kOutlookMarkerConflict));
    first = instance;
  }
  if (!first) return google_series_info_missing();
  return std::move(*first);
}

Result<std::optional<RemoteEvent>> outlook_get_event(std::string_view calendar_id, std::string_view event_id,
                                                     const std::optional<std::string>& expected_account,
                                                     const outlook::OutlookEnv& env) {
  using Found = std::optional<RemoteEvent>;
  outlook::OutlookToken token = ZARP_TRY(outlook::outlook_access_token(expected_account, env));
  const std::string& access = token.credential.access_token;
  Json event = ZARP_TRY(find_outlook_event_by_mark(access, calendar_id, event_id));
  // Checked before the answer is judged, so an account change during the read is not reported as a
  // missing event.
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(token.generation));
  if (event.is_null() || is_true(event, "isCancelled")) return Found();
  std::vector<RemoteCalendar> calendars = ZARP_TRY(outlook::outlook_list_calendars(token.credential));
  const RemoteCalendar* calendar = nullptr;
  for (const RemoteCalendar& c : calendars)
    if (c.id == calendar_id) {
      calendar = &c;
      break;
    }
  // The conversion below needs the calendar's entry, so an unlisted calendar is a failure and not
  // an empty answer.
  if (!calendar) return fail(outlook::errors::kCalendarGone);
  event = ZARP_TRY(outlook_read_event(access, calendar_id, event));
  ZARP_TRY_STATUS(outlook::outlook_check_auth_generation(token.generation));
  return Found(ZARP_TRY(outlook_event_from_graph(event, *calendar, token.credential.account)));
}

}  // namespace zarp::calendar
