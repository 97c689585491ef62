#include "zarp/calendar/generic_caldav/caldav_request.h"

#include <chrono>

#include "zarp/base/utf8.h"
#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/net/http.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar {

std::string caldav_discovery_body() {
  return R"(<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:current-user-principal/>)"
         R"(<c:calendar-home-set/><d:resourcetype/><d:displayname/></d:prop></d:propfind>)";
}

std::string caldav_calendar_list_body() {
  return R"(<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav" xmlns:a=")" + std::string(kIcalNs) +
         R"("><d:prop><d:displayname/><d:resourcetype/><c:supported-calendar-component-set/><a:calendar-color/>)"
         R"(</d:prop></d:propfind>)";
}

Result<std::string> caldav_request(const CaldavConnection& connection, std::string_view address,
                                   std::string_view method, int depth, std::string_view body) {
  Url current = ZARP_TRY(caldav_resolve_server_href(connection.server, connection.server, address));
  net::Request request;
  request.method = std::string(method);
  request.headers = {{"Authorization", net::basic_authorization(connection.username, connection.password)},
                     {"User-Agent", std::string(kCaldavUserAgent)},
                     {"Depth", std::to_string(depth)},
                     {"Content-Type", "application/xml; charset=utf-8"}};
  request.body = std::string(body);
  request.total_timeout = std::chrono::seconds(25);
  request.connect_timeout = std::chrono::seconds(25);
  request.max_redirects = 0;
  request.body_limit = kCaldavMaxReplyBytes;

  for (int attempt = 1; attempt <= kCaldavMaxRequests; ++attempt) {
    request.url = current.href();
    net::Outcome outcome = net::send(request);
    const net::Reply* reply = std::get_if<net::Reply>(&outcome);
    if (!reply) {
      // A 207 whose body was cut is a reply that could not be read.
      bool cut_multistatus = std::get<net::TransportFailure>(outcome).status == 207;
      return fail(cut_multistatus ? errors::kCaldavReplyUnreadable : errors::kCaldavUnreachable);
    }
    long status = reply->status;
    if (status == 401 || status == 403) return fail(errors::kCaldavLoginFailed);
    if (status >= 400) return fail(std::string(errors::kCaldavStatusPrefix) + std::to_string(status) + "）");
    if (net::is_redirect_status(status)) {
      std::optional<std::string> location = net::response_header_text(*reply, "Location");
      if (!location) return fail(errors::kCaldavRedirectWithoutTarget);
      // Only on the server's origin: the credentials never leave it.
      current = ZARP_TRY(caldav_resolve_server_href(connection.server, current.href(), *location));
      if (attempt == kCaldavMaxRequests) return fail(errors::kCaldavTooManyRedirects);
      continue;
    }
    if (status != 207) return fail(std::string(errors::kCaldavNotMultistatus));
    if (reply->body_exceeded) return fail(errors::kCaldavReplyTooLarge);
    if (!is_valid_utf8(reply->body)) return fail(std::string(errors::kCaldavNotMultistatus));
    return reply->body;
  }
  return fail(errors::kCaldavTooManyRedirects);
}

}  // namespace zarp::calendar
