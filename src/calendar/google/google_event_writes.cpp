/*
 * Reads, writes and deletes Google events, converts them to RemoteEvent and removes their cached
 * rows. Writes are packed into a GoogleEventRequest and pass through send_audited_google_write,
 * while reads use the retrying GET helpers. A missing event is an empty optional in the fetch,
 * find and read functions, but an error in google_require_event. The two forget functions clear
 * the calendar memo first, then bump the calendar revision and delete rows in one transaction.
 */
#include "zarp/calendar/google/google_event_writes.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_calendars.h"
#include "zarp/calendar/google/google_event_requests.h"
#include "zarp/calendar/google/google_requests.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/calendar/writes/write_texts.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar::google {
namespace {

bool gone(const net::Outcome& outcome) {
  const auto* reply = std::get_if<net::Reply>(&outcome);
  return reply && (reply->status == 404 || reply->status == 410);
}

// A date such as 2024-05-01 has ten characters and must match exactly. Longer values are compared
// as instants, so 2024-05-01T10:00:00+02:00 equals 2024-05-01T08:00:00Z. Text that does not parse
// matches only itself.
bool same_start(std::string_view wanted, std::string_view found) {
  if (wanted == found) return true;
  if (wanted.size() <= 10) return false;
  std::optional<tz::Instant> a = tz::parse_rfc3339(wanted);
  std::optional<tz::Instant> b = tz::parse_rfc3339(found);
  return a && b && *a == *b;
}

}  // namespace

// Returns the raw JSON, so an event with status cancelled is still returned here, whereas
// google_read_event treats it as missing. Only 404 and 410 give an empty result; other failures
// are errors.
Result<std::optional<Json>> google_fetch_event(const GoogleWriteContext& context, std::string_view event_id) {
  const std::string path = ZARP_TRY(google_event_path(context.calendar_id, event_id));
  net::Outcome outcome = google_get_with_retry(path, context.access_token, context.env);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (gone(outcome)) return std::optional<Json>();
  if (!reply || net::is_status_failure(*reply)) return fail(google_error_message(outcome));
  Result<std::string> body = net::http_body_read_limited(*reply);
  Result<Json> value = body.ok() ? parse_json(*body, DuplicateKeys::keep_last) : Result<Json>(body.failure());
  if (!value.ok()) return fail(errors::kIncompleteEvent);
  return std::optional<Json>(std::move(value).value());
}

Result<Json> google_event_write_request(const GoogleWriteContext& context, std::string_view method,
                                        const std::optional<std::string>& event_id, const Json& body,
                                        const std::optional<std::string>& if_match, bool send_updates) {
  const std::string collection = ZARP_TRY(google_calendar_path(context.calendar_id));
  std::string url = ZARP_TRY(google_event_url(collection, event_id, send_updates));
  return google_audited_event_write(method, std::move(url), context.access_token, body, if_match, context.account,
                                    context.env);
}

Result<Json> google_audited_event_write(std::string_view method, std::string url, std::string access_token,
                                        const Json& body, const std::optional<std::string>& if_match,
                                        std::string account, const GoogleEnv& env) {
  // The braces fill the request by position, and several neighbours are strings, so a swapped pair
  // would still compile.
  GoogleEventRequest request{std::string(method), std::move(url), std::move(access_token), body, if_match,
                             std::move(account)};
  return send_audited_google_write(request, env);
}

Status google_delete_event_request(const GoogleWriteContext& context, std::string_view event_id) {
  std::string path = ZARP_TRY(google_event_path(context.calendar_id, event_id));
  // No tag is given, so the delete is unconditional unless an audit reads the current tag first
  // and sends that.
  GoogleEventRequest request{"DELETE", std::move(path), context.access_token, nullptr, std::nullopt, context.account};
  // The cached row is forgotten only once the delete has succeeded. A failure to forget it is
  // ignored, because the remote event is gone either way.
  ZARP_TRY(send_audited_google_write(request, context.env));
  (void)forget_cached_google_event(context.calendar_id, event_id, context.account);
  return ok();
}

// Turns the JSON of a saved event into the form the rest of the program uses. A single event is
// mapped directly. For a series, an occurrence is fetched and mapped in place of the series event,
// and the repeat rule is then copied over from the series event, so this can cost one more
// request.
Result<RemoteEvent> google_saved_event_result(const Json& event, std::string_view calendar_id,
                                              std::string_view access_token, const GoogleEnv& env) {
  const RemoteCalendar calendar = google_placeholder_calendar(calendar_id);
  const Json* recurrence = find_member(event, "recurrence");
  // An empty recurrence array means a single event, so no occurrence is looked up.
  const bool series = recurrence && recurrence->is_array() && !recurrence->empty();
  const Json* chosen = &event;
  Json instances;
  std::string series_id;
  if (series) {
    const std::string* id = find_text_member(event, "id");
    if (!id) return fail(errors::kIncompleteSavedEvent);
    series_id = *id;
    instances = ZARP_TRY(google_get_json(
        ZARP_TRY(google_event_path(calendar_id, series_id)) + "/instances?maxResults=1", access_token, env));
    // Clearing the choice makes a reply without a usable occurrence fail below instead of mapping
    // the series event itself.
    chosen = nullptr;
    if (const Json* items = find_member(instances, "items"); items && items->is_array()) {
      for (const Json& item : *items) {
        const std::string* status = find_text_member(item, "status");
        const std::string* of = find_text_member(item, "recurringEventId");
        const Json* original = find_member(item, "originalStartTime");
        const bool has_start = original && (find_member(*original, "dateTime") || find_member(*original, "date"));
        // An occurrence is usable only if it is not cancelled, points back to this series and
        // carries its original start as a time or a date.
        if ((status && *status == "cancelled") || !of || *of != series_id || !has_start) continue;
        chosen = &item;
        break;
      }
    }
    if (!chosen) return fail(errors::kNoSeriesOccurrence);
  }
  Result<GEvent> read = gevent_from_value(*chosen);
  if (!read.ok()) return fail(errors::kIncompleteEvent);
  std::optional<RemoteEvent> mapped = google_event_to_remote(std::move(read).value(), calendar);
  if (!mapped) return fail(errors::kIncompleteSavedEvent);
  if (series) {
    // The rule is read from the series event, since Google's occurrences do not carry recurrence
    // lines.
    SeriesRepeat repeat = google_series_start(event, calendar);
    mapped->repeat = repeat.repeat;
    // The repeat stays read-only when no rule could be expressed or when the series has excluded
    // dates.
    mapped->repeatReadOnly = !repeat.repeat || repeat.has_exdate;
  }
  return std::move(*mapped);
}

// Looks for the occurrence by its present start, not its original one, so a moved occurrence is
// found under its new time.
Result<std::optional<Json>> google_find_occurrence(const GoogleWriteContext& context, std::string_view series_id,
                                                   std::string_view start) {
  tz::Instant at = ZARP_TRY(google_occurrence_instant(start, tz::find_zone("UTC")));
  // The window only narrows the query; same_start makes the decision. A start of
  // 2024-05-01T10:00:00Z asks from 09:59:59 that day until 10:00:00 the next day.
  const tz::Instant from{at.seconds - std::chrono::seconds(1), at.nanos};
  const tz::Instant to{at.seconds + std::chrono::seconds(86400), at.nanos};
  const std::string url = ZARP_TRY(google_event_path(context.calendar_id, series_id)) +
                          "/instances?maxResults=10&timeMin=" + encode_path_segment(tz::utc_to_rfc3339(from)) +
                          "&timeMax=" + encode_path_segment(tz::utc_to_rfc3339(to));
  Json answer = ZARP_TRY(google_get_json(url, context.access_token, context.env));
  const Json* items = find_member(answer, "items");
  // A reply without an items array counts as no match, not as an error.
  if (!items || !items->is_array()) return std::optional<Json>();
  for (const Json& item : *items) {
    // An item whose start is absent or unreadable is passed over, so it cannot block a later
    // match.
    Result<std::string> item_start = google_when_value(find_member(item, "start") ? item["start"] : Json(nullptr));
    if (item_start.ok() && same_start(start, *item_start)) return std::optional<Json>(item);
  }
  return std::optional<Json>();
}

// Best effort: the database result is dropped, so a caller cannot learn that cached rows remained.
void forget_cached_series(std::string_view calendar_id, std::string_view series_id, std::string_view account) {
  forget_calendar_memo("google", account, std::string(calendar_id));
  (void)db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    db::Transaction tx = ZARP_TRY(db::db_begin(conn));
    ZARP_TRY_STATUS(bump_calendar_revision(conn, "google", account, calendar_id));
    // The series id is compared in code after parsing, so every cached Google event of this
    // calendar and account is loaded.
    std::vector<db::Row> rows = ZARP_TRY(conn.query_all(
        "SELECT id, event_json FROM remote_events WHERE provider = 'google' AND calendar_id = ?1 AND account = ?2",
        {std::string(calendar_id), cache_account_key(account)}));
    for (const db::Row& row : rows) {
      // A failed column read and an SQL NULL both become an empty value, and such a row is kept
      // because nothing ties it to the series.
      std::optional<std::string> json = db::row_get_optional_text(row, 1).value_or(std::nullopt);
      Result<RemoteEvent> event = json ? read_remote_event_json(*json) : Result<RemoteEvent>(fail(""));
      // The first comparison finds the series event itself, the second its occurrences.
      if (!event.ok() || (event->eventId != series_id && event->recurringEventId != series_id)) continue;
      ZARP_TRY(db::db_execute_with_values(conn, "DELETE FROM remote_events WHERE id = ?1",
                                          {ZARP_TRY(db::row_get_text(row, 0))}));
    }
    // The commit is reached only when the revision bump and all deletes succeeded.
    return db::db_commit(tx);
  });
}

// Deletes by exact row id without parsing any JSON, and reports database failures, unlike
// forget_cached_series.
Status forget_cached_google_event(std::string_view calendar_id, std::string_view event_id, std::string_view account) {
  forget_calendar_memo("google", account, std::string(calendar_id));
  return db::db_block_on([&]() -> Status {
    db::Connection conn = ZARP_TRY(db::db_open());
    db::Transaction tx = ZARP_TRY(db::db_begin(conn));
    ZARP_TRY_STATUS(bump_calendar_revision(conn, "google", account, calendar_id));
    // Calendar "work" and event "x1" give google:work:x1, which cache_row_id then combines with
    // the account. The text must match the id used when the row was stored, or the delete removes
    // nothing.
    const std::string id = "google:" + std::string(calendar_id) + ":" + std::string(event_id);
    ZARP_TRY(db::db_execute_with_values(conn, "DELETE FROM remote_events WHERE id = ?1", {cache_row_id(account, id)}));
    return db::db_commit(tx);
  });
}

// Separates three outcomes: a mapped event, an empty result for one that is missing or cancelled,
// and an error. Errors from reading the body or its JSON keep their detail, while an event that
// cannot be mapped gives the general incomplete error.
Result<std::optional<RemoteEvent>> google_read_event(std::string_view access_token, std::string_view calendar_id,
                                                     std::string_view event_id, const GoogleEnv& env) {
  using Found = std::optional<RemoteEvent>;
  const std::string path = ZARP_TRY(google_event_path(calendar_id, event_id));
  net::Outcome outcome = google_get_with_retry(path, access_token, env);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (gone(outcome)) return Found();
  if (!reply || net::is_status_failure(*reply)) return fail(google_error_message(outcome));
  Result<std::string> body = net::http_body_read_limited(*reply);
  if (!body.ok()) return fail(errors::kEventUnreadable + body.error());
  Result<GEvent> event = read_gevent_json(*body);
  if (!event.ok()) return fail(errors::kEventUnreadable + event.error());
  if (event->status && *event->status == "cancelled") return Found();
  std::optional<RemoteEvent> mapped =
      google_event_to_remote(std::move(event).value(), google_placeholder_calendar(calendar_id));
  if (!mapped) return fail(errors::kIncompleteEvent);
  return Found(std::move(*mapped));
}

// A calendar absent from the account's list and one that is read-only give the same error.
Status google_require_writable(std::string_view access_token, std::string_view calendar_id, const GoogleEnv& env) {
  GoogleCalendarList list = ZARP_TRY(google_list_calendars(std::string(access_token), env));
  for (const RemoteCalendar& calendar : list.calendars)
    if (calendar.id == calendar_id && calendar.writable) return ok();
  return fail(errors::kCalendarNotWritable);
}

// Converts the null that stands for a missing event into the deleted error, so a successful result
// is never null. A cancelled event that Google still returns passes through unchanged.
Result<Json> google_require_event(std::string_view access_token, std::string_view calendar_id,
                                  std::string_view event_id, const GoogleEnv& env) {
  const std::string path = ZARP_TRY(google_event_path(calendar_id, event_id));
  Json event = ZARP_TRY(fetch_google_event_json(path, access_token, env));
  if (event.is_null()) return fail(calendar::errors::kEventDeleted);
  return event;
}

}  // namespace zarp::calendar::google
