// The write requests of Google Calendar events. Every request drops the
// calendar's cached rows before and after it is sent; inside an audited write
// (an audit context on this thread) it follows the audit protocol and an
// audited create must carry its own event id (its creation mark).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/writes/write_texts.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr const char* kBadEventAddress = "无效的日程地址";
inline constexpr const char* kIncompleteEvent = "Google 返回的日程不完整";
}  // namespace errors

struct GoogleEventRequest {
  std::string method;  // "POST", "PATCH", "PUT" or "DELETE"
  std::string url;     // on the Calendar API host, with any query
  std::string access_token;
  Json body;                            // not sent for DELETE
  std::optional<std::string> if_match;  // the version the caller read
  std::string account;                  // for the cache purge
};

// What an audited request addresses: the URL without its query (a create's
// with its new id appended), the calendar id and the event id.
struct GoogleEventAddress {
  std::string resource;
  std::string calendar_id;
  std::string event_id;
};
Result<GoogleEventAddress> google_event_address(const GoogleEventRequest& request, bool audited);

// The reply's JSON (null for a DELETE, and for a DELETE of an event already
// gone); kChangedElsewhere when `current_tag` and the request's tag differ.
Result<Json> send_google_event_request(const GoogleEventRequest& request, std::string_view calendar_id,
                                       const std::optional<std::string>& current_tag);

// Every Google write goes through here: plain outside an audited write,
// with the audit protocol inside one.
Result<Json> send_audited_google_write(const GoogleEventRequest& request, const GoogleEnv& env);

// The event's JSON, null when it does not exist (404, 410).
Result<Json> fetch_google_event_json(std::string_view resource_url, std::string_view access_token,
                                     const GoogleEnv& env);

}  // namespace zarp::calendar::google
