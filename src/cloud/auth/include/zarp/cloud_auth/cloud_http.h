// The cloud's HTTP client settings and the readers of its replies. Every
// request of the cloud account (authentication service and backend alike)
// connects within 5 seconds, never follows a redirect and is bounded whole,
// reply body included. Tokens and the `apikey` travel only in headers and are
// never written to any log.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_auth/config.h"
#include "zarp/cloud_auth/session.h"
#include "zarp/net/http.h"

namespace zarp::cloud_auth {

inline constexpr std::chrono::seconds kConnectTimeout{5};
inline constexpr std::chrono::seconds kRequestTimeout{15};
inline constexpr std::size_t kAuthReplyLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kCloudReplyLimit = 16 * 1024 * 1024;
inline constexpr std::size_t kCloudBodyLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxTokenBytes = 16384;
inline constexpr std::int64_t kMaxExpiresIn = 31'536'000;

// A request with the client's settings; `total` bounds the whole exchange.
net::Request cloud_http_request(std::string method, std::string url, std::chrono::milliseconds total = kRequestTimeout);
void set_apikey(net::Request& request, std::string_view key);
void set_bearer(net::Request& request, std::string_view token);
// Compact JSON; "application/json" unless the request names a content type.
void set_json_body(net::Request& request, const Json& body);

// How a request reaches the network; tests may count or replace it.
using Sender = std::function<net::Outcome(const net::Request&)>;
Sender& cloud_sender();

// One request to the authentication service: its JSON reply, or
// CLOUD_NETWORK_ERROR (transport, unusable status, unreadable or non-JSON
// body), CLOUD_LOGIN_REQUIRED (400, 401, 403, 422), CLOUD_RATE_LIMITED (429),
// CLOUD_INVALID_SESSION (a reply over 2 MiB).
Result<Json> cloud_auth_send(const net::Request& request);

// The grant types the token endpoint is asked for.
inline constexpr std::string_view kGrantPassword = "password";
inline constexpr std::string_view kGrantPkce = "pkce";
inline constexpr std::string_view kGrantRefresh = "refresh_token";

// Token grant then user check (the user of the token reply must be the one
// "/auth/v1/user" names).
Result<CloudGrant> cloud_token_grant(const CloudConfig& config, std::string_view grant_type, const Json& body,
                                     const UnixClock& now = unix_now);

// A backend reply: its status and its JSON body, or null.
struct CloudReply {
  long status = 0;
  Json body;
};
Json cloud_reply_json(const CloudReply& reply);

// A 3xx is CLOUD_INVALID_REPLY; a body over the limit CLOUD_REPLY_TOO_LARGE;
// an unreadable body, or a 2xx body that is not JSON, CLOUD_NETWORK_ERROR;
// an empty body, or a non-2xx body that is not JSON, reads as null.
Result<CloudReply> read_cloud_reply(const net::Reply& reply);
// The transport failure of a backend request: a time-out before any reply
// is CLOUD_NETWORK_ERROR_TIMEOUT, anything else CLOUD_NETWORK_ERROR.
Failure cloud_transport_failure(const net::TransportFailure& failure);

// The absolute URL of an allowed backend route, or CLOUD_INVALID_ROUTE.
Result<std::string> cloud_route_check(std::string_view backend_origin, std::string_view method, std::string_view path);
// The absolute URL of one of the core's own backend routes (the AI chat, an
// attachment): CLOUD_INVALID_ROUTE when it does not parse or leaves the origin.
Result<std::string> cloud_fixed_route(std::string_view backend_origin, std::string_view path);

}  // namespace zarp::cloud_auth
