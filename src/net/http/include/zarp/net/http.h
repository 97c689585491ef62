// The one HTTP client of the core (libcurl underneath). Every request is
// blocking (run it on the blocking pool), carries a connect and a total time
// limit, reads at most a bounded reply body and follows redirects itself:
// up to `max_redirects` of them, dropping the Authorization and Cookie
// headers (bearer tokens and Basic credentials alike) as soon as a target
// leaves the origin of the first request, unless the request's redirect
// policy names that target as one of the same service (https only).
//
// Outcomes: a reply (any status; callers treat 400 and above as a status
// failure with the reply still readable) or a transport failure with a class.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::net {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

inline constexpr std::size_t kDefaultBodyLimit = 10 * 1024 * 1024;

// Where a redirect may take the request's credentials (its Authorization and
// Cookie headers). They always stay on the first request's origin (scheme,
// host, port). Beyond it they go only to an https target that
// `credentials_to` accepts, for a service that answers on several hosts of
// its own domain; never to an http target, whatever the predicate says.
// Once dropped on one hop they stay dropped for the rest of the chain.
struct RedirectPolicy {
  // Empty: credentials never leave the first request's origin.
  std::function<bool(std::string_view target_url)> credentials_to;
};

// For an address that the user typed in (an own model service): its host is
// resolved once, before anything is sent; the request is refused when any of
// the answers is an address that `refused` rejects, or when there is none;
// libcurl then connects only to the checked addresses (no second lookup that
// could answer differently), no connect-to mapping applies, and no redirect
// is followed, whatever `max_redirects` says (a 3xx reply is returned as it
// is). A host written as an IP address is checked as it stands.
struct AddressGuard {
  // True for an address (text form, "192.0.2.1" or "2001:db8::1") that the
  // request must not reach. Empty: every address is refused.
  std::function<bool(std::string_view address)> refused;
  // The host name's addresses in text form, empty when it has none. Empty
  // function: the system's resolver.
  std::function<std::vector<std::string>(std::string_view host)> resolve;
};

// Whether a host is written as an IP address: IPv4 in four-part dotted
// decimal, or IPv6 (without brackets).
bool is_ip_literal(std::string_view host);

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // sent in this order
  std::optional<std::string> body;
  // Whole exchange, reply body included, and the connection set-up alone.
  // Always set: a stalled peer must never hold a caller forever.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // 0: a 3xx reply is returned as it is and the caller follows it itself
  // (with follow_redirect, so that its hops keep the same rules).
  int max_redirects = 0;
  RedirectPolicy redirect;
  // The reply body is read up to this many bytes; the rest is not read and
  // the reply says so (Reply::body_exceeded).
  std::size_t body_limit = kDefaultBodyLimit;
  // Large downloads. When set, the body of a 2xx reply goes to the sink
  // piece by piece as it arrives instead of into Reply::body (other replies
  // are kept as usual); the sink sees the reply's status and headers, and
  // returns false to stop the transfer, which then ends as a failure.
  std::function<bool(const struct Reply& head, std::string_view piece)> body_sink;
  // Ends a transfer that receives nothing for this long; 0: no such limit.
  std::chrono::milliseconds stall_timeout{0};
  // Set (from any thread) to end the transfer at once, also while it waits
  // for the peer: it then fails with errors::kAborted. The one way to stop a
  // streamed model reply that a user or a newer request no longer wants.
  std::shared_ptr<const std::atomic<bool>> abort;
  // Set: the connection is checked and pinned as AddressGuard says.
  std::optional<AddressGuard> address_guard;
};

struct Reply {
  long status = 0;
  std::vector<Header> headers;  // of the final reply, in arrival order
  std::string body;             // at most the request's body_limit bytes
  bool body_exceeded = false;   // the server sent more than body_limit bytes
  std::string url;              // the address that gave this reply (after redirects)

  // The first header of that name (ASCII case-insensitive), raw bytes.
  std::optional<std::string_view> header(std::string_view name) const;
};

enum class TransportClass {
  name_not_resolved,
  connect_failed,
  io,  // input/output failure, interrupted TLS connection
  timed_out,
  proxy_connect,    // the proxy refused or failed the CONNECT tunnel
  address_refused,  // the address guard refused what the host resolves to
  other,            // bad address, protocol or TLS failure, too many redirects ...
};

struct TransportFailure {
  std::string text;
  TransportClass kind = TransportClass::other;
  // The status of a reply whose head had arrived when the transfer failed
  // (the body was cut or could not be read); 0 when no reply head arrived.
  long status = 0;
};

// The transport failure texts that are ours rather than libcurl's.
namespace errors {
// Followed by the system's description (connection reset, abort, unexpected end).
inline constexpr std::string_view kTlsInterrupted = "TLS connection interrupted: ";
// Followed by libcurl's description of any other TLS failure.
inline constexpr std::string_view kTlsFailure = "TLS failure: ";
inline constexpr std::string_view kTooManyRedirects = "too many redirects";
// Followed by the address.
inline constexpr std::string_view kBadRedirect = "invalid redirect target: ";
inline constexpr std::string_view kBadAddress = "invalid address: ";
// The request's abort flag ended the transfer.
inline constexpr std::string_view kAborted = "transfer aborted";
// The address guard's refusals (class address_refused, and name_not_resolved
// for a name without addresses).
inline constexpr std::string_view kAddressNotPublic = "这个地址解析到了内网或本地网络";
inline constexpr std::string_view kAddressNotResolved = "无法解析这个地址";
}  // namespace errors

using Outcome = std::variant<Reply, TransportFailure>;

// Sends the request; never throws. Uses the process-wide transport settings
// (net_settings.h) for the trust store, connect-to mapping and proxy.
Outcome send(const Request& request);

// The request's body as "application/x-www-form-urlencoded" pairs in the
// given order; adds that Content-Type unless the request already has one.
Outcome send_form(Request request, const std::vector<std::pair<std::string, std::string>>& pairs);
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// The value of an "Authorization" header with Basic credentials: "Basic "
// and the standard padded base64 of user ":" password.
std::string basic_authorization(std::string_view user, std::string_view password);

inline bool is_status_failure(const Reply& reply) { return reply.status >= 400; }

// 301, 302, 303, 307 and 308: the statuses that lead to a Location.
bool is_redirect_status(long status);

// The request to send after `previous` was answered with the redirect
// `status` to `target` (an absolute address), where `first_url` is the
// address of the chain's first request: 303 (and 301, 302 after a POST)
// become a GET without body, and the credentials go along only as the
// request's redirect policy allows. The client's own redirect loop uses it;
// callers that follow redirects themselves (max_redirects = 0) use it too.
Request follow_redirect(const Request& previous, long status, std::string target, std::string_view first_url);

}  // namespace zarp::net
