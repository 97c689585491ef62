/*
 * Builds, sends and interprets HTTP requests to the sign-in service and the cloud backend.
 * Requests start from cloud_http_request and leave through the replaceable sender that
 * cloud_sender holds. cloud_auth_send and cloud_token_grant turn sign-in replies into a grant,
 * while read_cloud_reply and cloud_transport_failure translate backend outcomes into a status with
 * JSON or a failure code. Two route functions make URLs: cloud_route_check takes a path and method
 * from a caller and holds them to a fixed list, and cloud_fixed_route only confirms that the
 * origin is unchanged.
 */
#include "zarp/cloud_auth/cloud_http.h"

#include <algorithm>
#include <array>
#include <utility>

#include "zarp/base/ascii.h"
#include "zarp/calendar/text/url.h"

namespace zarp::cloud_auth {

net::Request cloud_http_request(std::string method, std::string url, std::chrono::milliseconds total) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.connect_timeout = kConnectTimeout;
  request.total_timeout = total;
  request.max_redirects = 0;  // a 3xx comes back as it is
  // The default for backend replies; image downloads, AI streams and sign-in replace it with their
  // own limit.
  request.body_limit = kCloudReplyLimit;
  return request;
}

void set_apikey(net::Request& request, std::string_view key) {
  request.headers.push_back({"apikey", std::string(key)});
}

void set_bearer(net::Request& request, std::string_view token) {
  request.headers.push_back({"Authorization", "Bearer " + std::string(token)});
}

void set_json_body(net::Request& request, const Json& body) {
  // A Content-Type already on the request is kept, whatever its letter case, so the header is not
  // sent twice.
  bool has_type = false;
  for (const net::Header& h : request.headers) has_type = has_type || ascii_equal_ignoring_case(h.name, "Content-Type");
  if (!has_type) request.headers.push_back({"Content-Type", "application/json"});
  request.body = dump_json(body);
}

Sender& cloud_sender() {
  static Sender sender = [](const net::Request& request) { return net::send(request); };
  return sender;
}

// Sends a copy, so the caller's request keeps its own body limit. Success is a 2xx with JSON; 400,
// 401, 403 and 422 mean that a new login is needed, and other statuses, a redirect included, count
// as network errors apart from 429.
Result<Json> cloud_auth_send(const net::Request& prepared) {
  net::Request request = prepared;
  request.body_limit = kAuthReplyLimit;
  net::Outcome outcome = cloud_sender()(request);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (reply == nullptr) return fail(FailureCode::cloud_network_error);
  if (reply->status < 200 || reply->status > 299) {
    switch (reply->status) {
      case 400:
      case 401:
      case 403:
      case 422: return fail(FailureCode::cloud_login_required);
      case 429: return fail(FailureCode::cloud_rate_limited);
      default: return fail(FailureCode::cloud_network_error);
    }
  }
  if (reply->body_exceeded) return fail(FailureCode::cloud_invalid_session);
  Result<Json> parsed = parse_json(reply->body);
  if (!parsed.ok()) return fail(FailureCode::cloud_network_error);
  return parsed;
}

namespace {

// A token of 1 to 16,384 bytes.
std::optional<std::string> token_member(const Json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  std::string token = it->get<std::string>();
  if (token.empty() || token.size() > kMaxTokenBytes) return std::nullopt;
  return token;
}

}  // namespace

// Gets tokens for one grant, then asks the service who the new access token belongs to. The grant
// is accepted only when that user id equals the one in the token reply.
Result<CloudGrant> cloud_token_grant(const CloudConfig& config, std::string_view grant_type, const Json& body,
                                     const UnixClock& now) {
  if (grant_type != kGrantPkce && grant_type != kGrantPassword && grant_type != kGrantRefresh)
    return fail(FailureCode::cloud_invalid_login);
  net::Request token_request =
      cloud_http_request("POST", config.supabase_url + "/auth/v1/token?grant_type=" + std::string(grant_type));
  set_apikey(token_request, config.publishable_key);
  set_json_body(token_request, body);
  Json tokens = ZARP_TRY(cloud_auth_send(token_request));

  if (!tokens.is_object()) return fail(FailureCode::cloud_invalid_session);
  std::optional<std::string> access = token_member(tokens, "access_token");
  std::optional<std::string> refresh = token_member(tokens, "refresh_token");
  auto expires_in = tokens.find("expires_in");
  // Whole numbers only: 3600.5 or 3.6e3 are refused.
  if (!access || !refresh || expires_in == tokens.end() ||
      !(expires_in->is_number_integer() || expires_in->is_number_unsigned()))
    return fail(FailureCode::cloud_invalid_session);
  std::int64_t lifetime = 0;
  if (expires_in->is_number_unsigned()) {
    const auto value = expires_in->get<std::uint64_t>();
    // Compared while still unsigned: a value above the signed 64-bit range would turn negative in
    // the cast.
    if (value > static_cast<std::uint64_t>(kMaxExpiresIn)) return fail(FailureCode::cloud_invalid_session);
    lifetime = static_cast<std::int64_t>(value);
  } else {
    lifetime = expires_in->get<std::int64_t>();
  }
  if (lifetime < 1 || lifetime > kMaxExpiresIn) return fail(FailureCode::cloud_invalid_session);

  net::Request user_request = cloud_http_request("GET", config.supabase_url + "/auth/v1/user");
  set_apikey(user_request, config.publishable_key);
  set_bearer(user_request, *access);
  Json user = ZARP_TRY(cloud_auth_send(user_request));

  std::string user_id = ZARP_TRY(cloud_user_id(user));
  auto granted_user = tokens.find("user");
  if (granted_user == tokens.end()) return fail(FailureCode::cloud_invalid_session);
  std::string granted_id = ZARP_TRY(cloud_user_id(*granted_user));
  if (granted_id != user_id) return fail(FailureCode::cloud_invalid_session);

  CloudGrant grant;
  grant.access_token = std::move(*access);
  grant.refresh_token = std::move(*refresh);
  // Stored as a point in time: with now() at 1000 and a lifetime of 3600 this is 4600.
  grant.expires_at = now() + lifetime;
  grant.user_id = std::move(user_id);
  auto email = user.find("email");
  if (email != user.end() && email->is_string()) grant.email = email->get<std::string>();
  return grant;
}

Json cloud_reply_json(const CloudReply& reply) {
  Json out = Json::object();
  out["status"] = reply.status;
  out["body"] = reply.body;
  return out;
}

// An empty body gives null JSON. A body that is not JSON fails a 2xx, but a 500 with HTML still
// comes back as status 500 with null, so callers can see the status.
Result<CloudReply> read_cloud_reply(const net::Reply& reply) {
  if (reply.status >= 300 && reply.status <= 399) return fail(FailureCode::cloud_invalid_reply);
  if (reply.body_exceeded) return fail(FailureCode::cloud_reply_too_large);
  CloudReply out{reply.status, nullptr};
  if (reply.body.empty()) return out;
  Result<Json> parsed = parse_json(reply.body);
  if (parsed.ok()) out.body = std::move(parsed).value();
  else if (reply.status >= 200 && reply.status <= 299) return fail(FailureCode::cloud_network_error);
  return out;
}

Failure cloud_transport_failure(const net::TransportFailure& failure) {
  // A failure after the reply's head arrived is a body that could not be read.
  if (failure.kind == net::TransportClass::timed_out && failure.status == 0)
    return fail(FailureCode::cloud_network_error_timeout);
  return fail(FailureCode::cloud_network_error);
}

namespace {

// The rest of a path after `prefix` when it is one cloud identifier.
bool identifier_after(std::string_view route, std::string_view prefix, std::string_view suffix = {}) {
  // The size test stops prefix and suffix from sharing characters.
  // "/api/v1/mcp/connections/approval" has 32, begins with the 24-character prefix and ends with
  // the 9-character suffix by sharing a slash; without the test, the length 32 - 33 would wrap.
  if (!route.starts_with(prefix) || !route.ends_with(suffix) || route.size() < prefix.size() + suffix.size())
    return false;
  return is_cloud_identifier(route.substr(prefix.size(), route.size() - prefix.size() - suffix.size()));
}

// Lists match whole routes exactly, and the other entries need one valid identifier in place. The
// query must be cut off by the caller, and an unlisted method is refused.
bool allowed(std::string_view method, std::string_view route) {
  constexpr std::array<std::string_view, 9> kGet = {
      "/api/v1/account/context", "/api/v1/devices",         "/api/v1/sync/bootstrap",
      "/api/v1/sync/pull",       "/api/v1/sync/snapshot",   "/api/v1/sync/conflicts",
      "/api/v1/mcp/clients",     "/api/v1/mcp/connections", "/api/v1/ai/models"};
  constexpr std::array<std::string_view, 6> kPost = {"/api/v1/sync/ack",
                                                     "/api/v1/sync/push",
                                                     "/api/v1/sync/block-format",
                                                     "/api/v1/sync/block-format/convert",
                                                     "/api/v1/attachments/missing",
                                                     "/api/v1/mcp/consent"};
  auto listed = [&](const auto& list) { return std::find(list.begin(), list.end(), route) != list.end(); };
  if (method == "GET") return listed(kGet) || identifier_after(route, "/api/v1/sync/operations/");
  if (method == "POST") return listed(kPost) || identifier_after(route, "/api/v1/mcp/connections/", "/approval");
  if (method == "PUT") return identifier_after(route, "/api/v1/devices/");
  if (method == "DELETE")
    return identifier_after(route, "/api/v1/devices/") || identifier_after(route, "/api/v1/mcp/connections/");
  return false;
}

}  // namespace

namespace {

// The port appears only when the parsed URL has one, the same form cloud_origin builds, so the two
// can be compared as text.
std::string url_origin(const calendar::Url& url) {
  std::string origin = url.scheme + "://" + url.host.value_or("");
  if (url.port) origin += ":" + std::to_string(*url.port);
  return origin;
}

}  // namespace

Result<std::string> cloud_route_check(std::string_view backend_origin, std::string_view method, std::string_view path) {
  if (path.size() < 8 || path.size() > 4096 || !path.starts_with("/api/v1/"))
    return fail(FailureCode::cloud_invalid_route);
  // A backslash can be read as a slash by URL parsers, and '#' would begin a fragment that is not
  // sent.
  if (path.find('\\') != std::string_view::npos || path.find('#') != std::string_view::npos)
    return fail(FailureCode::cloud_invalid_route);
  // Without a '?', find gives npos and the whole path is kept. With one, "/api/v1/sync/pull?x=1"
  // is matched as "/api/v1/sync/pull" and the query stays in the returned URL.
  const std::string_view route = path.substr(0, path.find('?'));
  const std::string text = std::string(backend_origin) + std::string(path);
  std::optional<calendar::Url> url = calendar::parse_url(text);
  if (!url) return fail(FailureCode::cloud_invalid_route);
  if (!allowed(method, route)) return fail(FailureCode::cloud_invalid_route);
  // Parsing must change nothing: no dot segments, nothing percent-encoded.
  if (url_origin(*url) != backend_origin || url->pathname() != route) return fail(FailureCode::cloud_invalid_route);
  return url->href();
}

// Skips the route list, so it suits paths fixed in code or built from a checked id. The origin
// comparison catches a path that changes the host: host "h" joined with path "x" parses as host
// "hx".
Result<std::string> cloud_fixed_route(std::string_view backend_origin, std::string_view path) {
  std::optional<calendar::Url> url = calendar::parse_url(std::string(backend_origin) + std::string(path));
  if (!url || url_origin(*url) != backend_origin) return fail(FailureCode::cloud_invalid_route);
  return url->href();
}

}  // namespace zarp::cloud_auth
