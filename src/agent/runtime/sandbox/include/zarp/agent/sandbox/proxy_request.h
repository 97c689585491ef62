// What the network gate of the agent sandbox (net_gate.h) makes of what an
// agent sends it: agents reach the network only through the gate, as through
// an HTTP proxy. A request is a tunnel (CONNECT host:port, for https) or one
// plain request with an absolute http URL; the gate sends it on to its
// destination, or through the user's own proxy when the agent would have
// used one, one request per connection. Pure text work, no sockets.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::agent::sandbox {

namespace errors {
inline constexpr std::string_view kBadProxyRequest = "not a proxy request";
}  // namespace errors

// A host (a name, or an address with IPv6 written without brackets) and a port.
struct NetTarget {
  std::string host;
  uint16_t port = 0;
  bool operator==(const NetTarget&) const = default;
};

// One request to the gate, read from its head: the bytes up to and including
// the first empty line.
struct ProxyRequest {
  // CONNECT: the bytes after the head belong to the tunnel.
  bool tunnel = false;
  NetTarget target;
  // A plain request's head as its destination gets it: the path as target,
  // no proxy headers, "Connection: close" (one request per connection) unless
  // it asks for a protocol upgrade.
  std::string origin_head;
  // The head as a further proxy gets it: the request line as sent, without
  // the agent's proxy credentials (and, for a plain request, closing).
  std::string proxy_head;
};

// kBadProxyRequest when the head is neither a CONNECT to host:port nor a
// request for an absolute "http://" URL, or is not a well-formed head.
Result<ProxyRequest> proxy_request_parse(std::string_view head);

// The user's proxy that a request goes through.
struct UpstreamProxy {
  NetTarget at;
  // "Basic ..." from the proxy URL's user and password, when it has them.
  std::optional<std::string> authorization;
  // Set when the URL names a proxy the gate cannot talk to (SOCKS, TLS to
  // the proxy): what the request is refused with instead.
  std::string unsupported;
};

// The proxies an agent's environment names: for tunnels https_proxy,
// HTTPS_PROXY, all_proxy, ALL_PROXY; for plain requests http_proxy,
// HTTP_PROXY, all_proxy, ALL_PROXY (the first one set and not empty), and
// the exceptions of no_proxy or NO_PROXY.
struct UpstreamProxies {
  std::optional<UpstreamProxy> tunnels;
  std::optional<UpstreamProxy> plain;
  std::vector<std::string> no_proxy;  // lower case, trimmed, without empty entries
};

using ProxyEnvironment = std::map<std::string, std::string>;

// Reads the proxy variables of an agent's environment and removes all of
// them (their lower and upper case forms, the exceptions included): inside
// the sandbox the agent is given the gate instead.
UpstreamProxies upstream_proxies_take(ProxyEnvironment& env);

// The proxy `request` goes through; nothing for a direct connection.
const UpstreamProxy* upstream_for(const UpstreamProxies& proxies, const ProxyRequest& request);

// Whether an exceptions list names `host`, as curl reads it: "*" names every
// host; an entry names itself and, as a domain, the names below it (a
// leading "." is dropped); comparison ignores case; an address is named only
// as written.
bool no_proxy_names(const std::vector<std::string>& entries, std::string_view host);

// The entries of a kLocalServicesVariable list ("127.0.0.1:11434,[::1]:8080"):
// numeric hosts with a port; anything else is left out.
std::vector<NetTarget> local_services_parse(std::string_view list);

// The response heads of a plain request on their way back to the agent:
// their connection headers replaced by "Connection: close", so that the
// agent does not send its next request on a connection that the gate ends.
// Informational heads (1xx) pass as they are and the final head after them
// is fixed; after a 101 (protocol switch), or a head longer than 64 KiB,
// everything passes unchanged.
class ResponseHeads {
 public:
  // The bytes to send on now for `bytes` received.
  std::string feed(std::string_view bytes);
  // What is held back when the response ends in the middle of a head.
  std::string finish();

 private:
  bool done_ = false;
  std::string head_;
};

// A short reply of the gate itself ("HTTP/1.1 <status> <reason>", text
// body, Connection: close).
std::string gate_reply(int status, std::string_view reason, std::string_view text);

}  // namespace zarp::agent::sandbox
