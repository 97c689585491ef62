/*
 * Sends event writes to the Google Calendar API and, when an audit context is current, surrounds
 * them with reads of the event's state. The request is first reduced to a resource, calendar id
 * and event id; then it is either sent directly or handed to run_audited_request as three
 * callbacks. Both roads meet in send_google_event_request, which purges the calendar cache before
 * and after the network call. A null JSON value stands for an event that does not exist.
 */
#include "zarp/calendar/google/google_event_requests.h"

#include <chrono>

#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/audited_request.h"
#include "zarp/calendar/cache/cache_purge.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_requests.h"
#include "zarp/calendar/text/path_segment.h"
#include "zarp/calendar/text/url.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar::google {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCalendarsPrefix = "/calendar/v3/calendars/";

bool is_status(const net::Outcome& outcome, std::initializer_list<long> statuses) {
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply) return false;
  for (long s : statuses)
    if (reply->status == s) return true;
  return false;
}

// An unreadable body and malformed JSON give the same error, so callers cannot tell them apart.
Result<Json> reply_json(const net::Reply& reply) {
  Result<std::string> body = net::http_body_read_limited(reply);
  if (!body.ok()) return fail(errors::kIncompleteEvent);
  Result<Json> value = parse_json(*body, DuplicateKeys::keep_last);
  if (!value.ok()) return fail(errors::kIncompleteEvent);
  return value;
}

const std::string* event_tag(const Json& state) { return find_text_member(state, "etag"); }

}  // namespace

// Derives the address from the URL alone, except for a POST, whose body id is appended so that the
// resource names the event about to exist. For example, /calendar/v3/calendars/team%20a/events/x1
// gives calendar "team a" and event "x1".
Result<GoogleEventAddress> google_event_address(const GoogleEventRequest& request, bool audited) {
  std::optional<Url> url = parse_url(request.url);
  if (!url) return fail(errors::kBadEventAddress);
  url->query.reset();
  url->fragment.reset();
  if (request.method == "POST") {
    const std::string* id = find_text_member(request.body, "id");
    if (id) {
      std::optional<std::string> segment = id_path_segment(*id);
      if (!segment) return fail(errors::kBadEventAddress);
      while (!url->path.empty() && url->path.back().empty()) url->path.pop_back();
      url->path.push_back(std::move(*segment));
    } else if (audited) {
      // An audited create needs an id up front, since its state is read at the event's own
      // address.
      return fail(calendar::errors::kNoCreateId);
    }
  }
  const std::string path = url->pathname();
  if (!path.starts_with(kCalendarsPrefix)) return fail(errors::kBadEventAddress);
  const size_t events = path.find("/events", kCalendarsPrefix.size());
  if (events == std::string::npos || url->path.empty()) return fail(errors::kBadEventAddress);
  GoogleEventAddress address;
  address.resource = url->href();
  // Cutting comes before decoding, so an encoded slash in the calendar id is not taken for a
  // separator.
  address.calendar_id = percent_decode(path.substr(kCalendarsPrefix.size(), events - kCalendarsPrefix.size()));
  address.event_id = percent_decode(url->path.back());
  return address;
}

Result<Json> send_google_event_request(const GoogleEventRequest& request, std::string_view calendar_id,
                                       const std::optional<std::string>& current_tag) {
  // A tag that differs from the caller's stops the write before the cache or the network is
  // touched.
  if (current_tag && request.if_match && *current_tag != *request.if_match) return fail(errors::kChangedElsewhere);
  ZARP_TRY_STATUS(purge_calendar_cache("google", calendar_id, request.account));

  net::Request http = google_request(request.url);
  http.method = request.method;
  http.total_timeout = 25s;
  http.connect_timeout = 10s;
  http.headers.push_back({"Authorization", "Bearer " + request.access_token});
  // The freshly read tag is preferred, so an audited write is conditional even when the caller
  // gave no tag. If both exist they are equal by now.
  if (const std::optional<std::string>& tag = current_tag ? current_tag : request.if_match)
    http.headers.push_back({"If-Match", *tag});
  const bool is_delete = request.method == "DELETE";
  if (!is_delete) {
    http.headers.push_back({"Content-Type", "application/json"});
    http.body = dump_json(request.body);
  }
  net::Outcome outcome = net::send(http);

  Result<Json> result = Json(nullptr);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (reply && !net::is_status_failure(*reply)) result = is_delete ? Result<Json>(Json(nullptr)) : reply_json(*reply);
  else if (is_delete && is_status(outcome, {404, 410})) result = Json(nullptr);
  else result = fail(google_error_message(outcome));

  // The second purge drops what a reader may have cached while the request was under way. Its
  // failure is reported only if the request succeeded, so a send error is not hidden; in that case
  // Google has already applied the write.
  Status purged = purge_calendar_cache("google", calendar_id, request.account);
  if (result.ok() && !purged.ok()) return std::move(purged).failure();
  return result;
}

Result<Json> fetch_google_event_json(std::string_view resource_url, std::string_view access_token,
                                     const GoogleEnv& env) {
  net::Outcome outcome = google_get_with_retry(resource_url, access_token, env);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (reply && !net::is_status_failure(*reply)) return reply_json(*reply);
  if (is_status(outcome, {404, 410})) return Json(nullptr);
  return fail(google_error_message(outcome));
}

Result<Json> send_audited_google_write(const GoogleEventRequest& request, const GoogleEnv& env) {
  std::optional<AuditContext> context = current_audit_context();
  GoogleEventAddress address = ZARP_TRY(google_event_address(request, context.has_value()));
  if (!context) return send_google_event_request(request, address.calendar_id, std::nullopt);

  AuditedRequest audited;
  audited.resource = address.resource;
  audited.event_id = address.event_id;
  audited.intended = request.body;
  audited.store_failure_wins = true;
  // The callbacks refer to locals and parameters of this call, so they must not be kept after it
  // returns.
  audited.read_state = [&] { return fetch_google_event_json(address.resource, request.access_token, env); };
  audited.send = [&](const Json& before) {
    std::optional<std::string> current;
    if (const std::string* tag = event_tag(before)) current = *tag;
    return send_google_event_request(request, address.calendar_id, current);
  };
  const bool reply_is_state = context->provider == "google" || context->provider == "outlook";
  audited.read_after = [&](const Result<Json>& reply) -> Result<Json> {
    // A reply object already is the new state and saves a read. A delete yields null and a failed
    // send yields nothing, so both fetch the event again.
    if (reply_is_state && reply.ok() && reply->is_object()) return *reply;
    return fetch_google_event_json(address.resource, request.access_token, env);
  };
  return run_audited_request(*context, audited);
}

}  // namespace zarp::calendar::google
