#include "zarp/calendar/dida/dida_feed_fetch.h"

#include <chrono>

#include "zarp/base/utf8.h"
#include "zarp/calendar/dida/dida_feed.h"
#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/net/http.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar {
namespace {

net::Request feed_request(const std::string& link, const std::optional<std::string>& etag,
                          const std::optional<std::string>& last_modified) {
  net::Request request;
  request.method = "GET";
  request.url = link;
  request.headers.push_back({"Accept", "text/calendar"});
  if (etag) request.headers.push_back({"If-None-Match", *etag});
  if (last_modified) request.headers.push_back({"If-Modified-Since", *last_modified});
  request.total_timeout = std::chrono::seconds(30);
  request.connect_timeout = std::chrono::seconds(10);
  request.max_redirects = 0;
  request.body_limit = kDidaBodyReadLimit;
  return request;
}

}  // namespace

Result<DidaFeedDownload> fetch_dida_feed(std::string_view link, const std::optional<std::string>& etag,
                                         const std::optional<std::string>& last_modified) {
  std::string current = ZARP_TRY(dida_subscription_url(link));
  for (int attempt = 1; attempt <= kDidaMaxRequests; ++attempt) {
    net::Outcome outcome = net::send(feed_request(current, etag, last_modified));
    const net::Reply* reply = std::get_if<net::Reply>(&outcome);
    if (!reply) {
      // The feed answered 200 but its body could not be read to the end.
      bool cut_feed = std::get<net::TransportFailure>(outcome).status == 200;
      return fail(cut_feed ? errors::kDidaResponse : errors::kDidaUnreachable);
    }
    long status = reply->status;
    if (status >= 400) {
      return fail(status == 401 || status == 403 || status == 404 ? errors::kDidaRevoked : errors::kDidaUnreachable);
    }
    if (status == 304) {
      if (etag || last_modified) return DidaFeedDownload{DidaFeedNotModified{}};
      return fail(errors::kDidaUnexpected);
    }
    if (status >= 300) {
      std::optional<std::string> location = net::response_header_text(*reply, "Location");
      if (!location) return fail(std::string(errors::kDidaRedirect));
      current = ZARP_TRY(resolve_dida_redirect(current, *location));
      if (attempt == kDidaMaxRequests) return fail(errors::kDidaTooManyRedirects);
      continue;
    }
    if (status != 200) return fail(errors::kDidaUnexpected);
    if (!is_valid_utf8(reply->body)) return fail(errors::kDidaResponse);
    ZARP_TRY_STATUS(check_dida_feed_body(reply->body));
    return DidaFeedDownload{DidaFeedBody{std::make_shared<const std::string>(reply->body),
                                         net::response_header_text(*reply, "ETag"),
                                         net::response_header_text(*reply, "Last-Modified")}};
  }
  return fail(errors::kDidaTooManyRedirects);
}

}  // namespace zarp::calendar
