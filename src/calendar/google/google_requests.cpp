/*
 * Builds requests to Google, repeats GETs that failed for a passing reason and words the failures
 * for the user. google_get_json parses what google_get_body reads, and that in turn relies on
 * google_get_with_retry for the exchange. google_error_message takes any outcome that ended in
 * failure, including those of writes and token requests.
 */
#include "zarp/calendar/google/google_requests.h"

#include <variant>

#include "zarp/base/ascii.h"
#include "zarp/calendar/google/wire_records.h"
#include "zarp/net/reply_body.h"

namespace zarp::calendar::google {
namespace {

using namespace std::chrono_literals;

bool is_retried_status(long status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// Transport failures are repeated unless their kind is other. Among replies only the listed
// statuses are repeated, so a 404 returns at once.
bool is_final(const net::Outcome& outcome) {
  if (auto* failure = std::get_if<net::TransportFailure>(&outcome)) return failure->kind == net::TransportClass::other;
  const auto& reply = std::get<net::Reply>(outcome);
  return !net::is_status_failure(reply) || !is_retried_status(reply.status);
}

// The detail of a Google error body: error_description, else the error code
// text, else the error object's message, else its status.
std::optional<std::string> error_detail(std::string_view body) {
  auto parsed = read_google_error_body_json(body);
  if (!parsed) return std::nullopt;
  if (parsed->error_description) return parsed->error_description;
  if (auto* code = std::get_if<std::string>(&parsed->error)) return *code;
  const auto& object = std::get<GoogleErrorObject>(parsed->error);
  if (object.message) return object.message;
  return object.status;
}

}  // namespace

// These are starting values; event writes replace the total timeout with a longer one.
net::Request google_request(std::string url) {
  net::Request r;
  r.url = std::move(url);
  r.total_timeout = 20s;
  r.connect_timeout = 10s;
  r.max_redirects = 5;
  return r;
}

net::Outcome google_get_with_retry(std::string_view address, std::string_view access_token, const GoogleEnv& env) {
  net::Request request = google_request(std::string(address));
  request.headers.push_back({"Authorization", "Bearer " + std::string(access_token)});
  for (int attempt = 0;; ++attempt) {
    net::Outcome outcome = net::send(request);
    // This is the loop's only exit. The last attempt returns whatever it got, so no pause follows
    // it.
    if (is_final(outcome) || attempt == kGoogleAttempts - 1) return outcome;
    // The clock supplies a spread of 0 to 249 ms. At 10123 ms the spread is 123, so the first
    // pause is 1123 ms; the base then doubles to 2000 for the second.
    const int64_t jitter = env.now_ms() % 250;
    env.pause(std::chrono::milliseconds((1000 << attempt) + jitter));
  }
}

Result<std::string> google_get_body(std::string_view address, std::string_view access_token, const GoogleEnv& env) {
  net::Outcome outcome = google_get_with_retry(address, access_token, env);
  auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || net::is_status_failure(*reply)) return fail(google_error_message(outcome));
  auto body = net::http_body_read_limited(*reply);
  if (!body) return fail(errors::kUnreadableCalendarReply + body.error());
  return body;
}

// When a key is repeated in the reply, the last value counts.
Result<Json> google_get_json(std::string_view address, std::string_view access_token, const GoogleEnv& env) {
  std::string body = ZARP_TRY(google_get_body(address, access_token, env));
  auto value = parse_json(body, DuplicateKeys::keep_last);
  if (!value) return fail(errors::kUnreadableCalendarReply + value.error());
  return std::move(value).value();
}

std::string google_error_message(const net::Outcome& failure) {
  if (auto* transport = std::get_if<net::TransportFailure>(&failure))
    return ascii_lowercase(transport->text).find("tls") != std::string::npos ? errors::kTlsInterrupted
                                                                             : errors::kUnreachable;
  const auto& reply = std::get<net::Reply>(failure);
  // An unreadable body becomes empty text, so the status can still produce a message.
  const std::string body = net::http_body_read_limited(reply).value_or("");
  // Google answers 412 when the If-Match tag no longer fits, which gives the same text as the tag
  // comparison made before sending.
  if (reply.status == 412) return errors::kChangedElsewhere;
  if (reply.status == 403) {
    // Google also uses 403 for other causes, such as rate limits, so only a body mentioning
    // insufficient rights is reported as a read-only grant. Others get the general message.
    const std::string lower = ascii_lowercase(body);
    if (lower.find("insufficient") != std::string::npos) return errors::kReadOnlyGrant;
  }
  std::string message = errors::kRequestFailedOpen + std::to_string(reply.status) + errors::kRequestFailedClose;
  if (auto detail = error_detail(body)) message += errors::kDetailSeparator + *detail;
  return message;
}

}  // namespace zarp::calendar::google
