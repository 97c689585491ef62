/*
 * Sends CalDAV requests with the account's password and returns the body of a 2xx reply, or an
 * error text ready for display. Redirects are followed by the loop in icloud_request and not by
 * the network client, so each new address passes the host check before anything is sent to it. The
 * redirect policy decides separately whether the Authorization header goes along.
 */
#include "zarp/calendar/icloud/icloud_request.h"

#include <chrono>

#include "zarp/calendar/caldav/caldav_replies.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar {
namespace {

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(std::string_view text, size_t count) {
  // Counts code points and moves by whole characters, so a limit of 160 can cover 480 bytes of
  // Chinese text without cutting one in half.
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) pos += decode_utf8_at(text, pos).length;
  return std::string(text.substr(0, pos));
}

// Credentials go along a redirect only to another host of the iCloud domain
// the caller addressed (a partition host), over https: the client's redirect
// rules apply the policy to every hop.
net::RedirectPolicy icloud_redirect_policy(std::string_view first_address) {
  // An address outside the known domains gives no value, and the policy then refuses each target.
  // The captured domain is a view, so the text behind it must outlive the policy.
  std::optional<std::string_view> domain = icloud_domain_of(first_address);
  return {[domain](std::string_view target) { return domain && icloud_domain_of(target) == domain; }};
}

}  // namespace

// Gives 401 and 403 a fixed login message. Other replies show the status and up to 160 characters
// of the trimmed body; an unreadable or blank body leaves the status alone.
std::string icloud_error_message(const net::Outcome& outcome) {
  const net::Reply* reply = std::get_if<net::Reply>(&outcome);
  if (!reply) return errors::kIcloudUnreachable;
  if (reply->status == 401 || reply->status == 403) return errors::kIcloudLoginRefused;
  std::string text = net::http_body_read_limited(*reply).value_or("");
  std::string excerpt = first_characters(trim_unicode_white_space(text), 160);
  std::string message = std::string(errors::kIcloudStatusPrefix) + std::to_string(reply->status) + "）";
  return excerpt.empty() ? message : message + "：" + excerpt;
}

Result<std::string> icloud_request(std::string_view apple_id, std::string_view password, std::string_view address,
                                   std::string_view method, int depth, std::string_view body) {
  // A local copy declared before the request, so it outlives the redirect policy stored there. It
  // keeps the original address while request.url changes from hop to hop.
  const std::string first_address(address);
  net::Request request;
  request.method = std::string(method);
  request.url = first_address;
  request.headers = {{"User-Agent", std::string(kIcloudUserAgent)},
                     {"Authorization", net::basic_authorization(apple_id, password)},
                     {"Depth", std::to_string(depth)},
                     {"Content-Type", "text/xml; charset=utf-8"}};
  request.body = std::string(body);
  request.total_timeout = std::chrono::seconds(25);
  request.connect_timeout = std::chrono::seconds(25);
  // Hands a redirect reply back to the loop below instead of having the client follow it.
  request.max_redirects = 0;
  request.redirect = icloud_redirect_policy(first_address);
  request.body_limit = net::kDefaultBodyLimit;

  for (int attempt = 1; attempt <= kIcloudMaxRequests; ++attempt) {
    // Repeated on each pass because request.url may be a redirect target by now.
    if (!is_icloud_host(request.url)) return fail(errors::kIcloudUnsafeAddress);
    net::Outcome outcome = net::send(request);
    const net::Reply* reply = std::get_if<net::Reply>(&outcome);
    if (!reply) {
      // A success whose body was cut is a reply that could not be read.
      long head = std::get<net::TransportFailure>(outcome).status;
      if (head >= 200 && head <= 299) return fail(errors::kIcloudReplyUnreadable);
    }
    if (!reply || reply->status >= 400) return fail(request.url + ": " + icloud_error_message(outcome));
    long status = reply->status;
    if (status == 301 || status == 302 || status == 307 || status == 308) {
      std::optional<std::string> location = net::response_header_text(*reply, "location");
      if (!location) return fail(errors::kIcloudRedirectWithoutTarget);
      std::string target = caldav_resolve_href(request.url, *location);
      // The last permitted request may not redirect again: with a limit of 3, two redirects can be
      // followed and a third fails.
      if (attempt == kIcloudMaxRequests) return fail(errors::kIcloudTooManyRedirects);
      // Same method, headers and body; the Authorization header as the policy says.
      request = net::follow_redirect(request, status, std::move(target), first_address);
      continue;
    }
    Result<std::string> text = net::http_body_read_limited(*reply);
    if (!text.ok()) return fail(errors::kIcloudReplyUnreadable);
    if (status >= 200 && status <= 299) return text;
    // Left for statuses below 200 and for 3xx codes not followed above, such as 303.
    return fail(errors::kIcloudLoginRefused);
  }
  // Reached only if the limit is below 1, since the final pass of the loop returns.
  return fail(errors::kIcloudTooManyRedirects);
}

}  // namespace zarp::calendar
