/*
 * Sends requests to Graph and turns the replies into JSON or a failure text. One function makes a
 * single call; the paging function repeats it as a GET along the "@odata.nextLink" chain and joins
 * the items, which the calendar listing then converts. The access token is passed in by the
 * caller, and no state is kept between calls.
 */
#include "zarp/calendar/outlook/outlook_graph.h"

#include <set>
#include <variant>

#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_settings.h"
#include "zarp/net/http.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar::outlook {
namespace {

// Times in UTC and ids that survive a move between folders, in one header.
constexpr const char* kPreferences = "outlook.timezone=\"UTC\", IdType=\"ImmutableId\"";

// A 429 text carries the server's Retry-After value as received, or a default when the header is
// absent. Statuses without their own case, such as 500, have the number put into the general text.
std::string status_failure(const net::Reply& reply) {
  switch (reply.status) {
    case 401: return errors::kGraphUnauthorized;
    case 403: return errors::kGraphForbidden;
    case 412: return errors::kGraphConflict;
    case 429: {
      auto wait = reply.header("Retry-After");
      return std::string(errors::kGraphThrottledOpen) +
             (wait ? utf8_lossy(*wait) : std::string(errors::kDefaultRetryAfter)) + errors::kGraphThrottledClose;
    }
    default: break;
  }
  return std::string(errors::kGraphFailedOpen) + std::to_string(reply.status) + errors::kGraphFailedClose;
}

}  // namespace

Result<std::optional<Json>> outlook_graph_request(std::string_view access_token, std::string_view method,
                                                  std::string_view url, const std::optional<Json>& body,
                                                  const std::optional<std::string>& if_match) {
  // Checked before the bearer token is attached, so a rejected address gets no request at all.
  ZARP_TRY(outlook_validate_url(url));
  net::Request request;
  request.method = std::string(method);
  request.url = std::string(url);
  request.total_timeout = std::chrono::seconds(30);
  request.connect_timeout = std::chrono::seconds(10);
  // With no redirects followed, the token goes only to the address that passed the check above.
  request.max_redirects = 0;
  request.headers.push_back({"Authorization", "Bearer " + std::string(access_token)});
  request.headers.push_back({"Prefer", kPreferences});
  if (if_match) request.headers.push_back({"If-Match", *if_match});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = dump_json(*body);
  }

  net::Outcome outcome = net::send(request);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (reply == nullptr) return fail(errors::kGraphUnreachable);
  if (net::is_status_failure(*reply)) {
    // A missing item is an empty result for a GET, so callers can tell "gone" from "failed". For
    // other methods a 404 stays a failure.
    if (reply->status == 404 && method == "GET") return std::optional<Json>();
    return fail(status_failure(*reply));
  }
  // A 204 has no body, so parsing it would wrongly report invalid data.
  if (reply->status == 204) return std::optional<Json>();
  Result<std::string> text = net::http_body_read_limited(*reply);
  if (!text.ok()) return fail(errors::kGraphInvalidData);
  Result<Json> value = parse_json(*text);
  if (!value.ok()) return fail(errors::kGraphInvalidData);
  return std::optional<Json>(outlook_copy_etag(std::move(value).value()));
}

Result<std::vector<Json>> outlook_get_all_pages(std::string_view url, std::string_view access_token,
                                                std::size_t page_limit) {
  std::set<std::string, std::less<>> requested;
  std::vector<Json> items;
  std::string current(url);
  while (true) {
    // Stops a link that leads back to a page already requested, and a chain that is too long. With
    // a limit of 3, the fourth distinct address makes the set 4 large and fails before it is
    // requested.
    if (!requested.insert(current).second || requested.size() > page_limit) return fail(errors::kPagingUnfinished);
    std::optional<Json> page = ZARP_TRY(outlook_graph_request(access_token, "GET", current));
    // A 404 gives an empty page here, which counts as an incomplete list and not as a list without
    // items.
    const Json* value = page && page->is_object() ? find_member(*page, "value") : nullptr;
    if (value == nullptr || !value->is_array()) return fail(errors::kIncompleteList);
    for (const Json& item : *value) items.push_back(outlook_copy_etag(item));
    const std::string* next = find_text_member(*page, "@odata.nextLink");
    if (next == nullptr) return items;
    ZARP_TRY(outlook_validate_url(*next));
    current = *next;
  }
}

Result<std::vector<RemoteCalendar>> outlook_list_calendars(const OutlookCredential& credential) {
  std::vector<Json> items =
      ZARP_TRY(outlook_get_all_pages(std::string(kGraphBaseUrl) + "/me/calendars", credential.access_token));
  std::vector<RemoteCalendar> calendars;
  calendars.reserve(items.size());
  // One item that cannot be converted fails the whole list.
  for (const Json& item : items)
    calendars.push_back(ZARP_TRY(outlook_calendar_from_graph(item, credential.account, credential.scope)));
  return calendars;
}

}  // namespace zarp::calendar::outlook
