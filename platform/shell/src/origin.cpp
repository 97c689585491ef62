/*
 * Reduces origin and URL text to a lower-case scheme, host and port, and sorts a calling page by
 * comparing those parts. Both origin_of and classify_origin go through parse_origin, so spellings
 * that differ in case or in a written-out default port come out equal. Text that does not parse
 * becomes "null" in the one and remote in the other.
 */
#include "origin.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zarp::shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

}  // namespace

std::optional<OriginParts> parse_origin(std::string_view text) {
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  OriginParts parts;
  parts.scheme = lower(text.substr(0, sep));
  auto rest = text.substr(sep + 3);
  // Cut the path, query and fragment first, so that an '@' or ':' inside them is not taken for
  // user info or a port.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  auto colon = rest.rfind(':');
  // A ']' after the last colon means the colon belongs to an IPv6 address: "[::1]" stays whole,
  // "[::1]:3100" gives port 3100.
  if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    auto port_text = rest.substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535)
      return std::nullopt;
    parts.port = port;
    rest = rest.substr(0, colon);
  }
  parts.host = lower(rest);
  if (parts.port == default_port(parts.scheme)) parts.port = -1;
  return parts;
}

std::string origin_of(std::string_view url) {
  auto parts = parse_origin(url);
  if (!parts) return "null";
  std::string out = parts->scheme + "://" + parts->host;
  if (parts->port >= 0) out += ":" + std::to_string(parts->port);
  return out;
}

OriginKind classify_origin(std::string_view origin, const std::optional<std::string>& dev_server_url,
                           const std::vector<std::string>& app_schemes) {
  auto parts = parse_origin(origin);
  if (!parts) return OriginKind::remote;
  if (parts->scheme == kAppScheme && parts->host == "localhost" && parts->port < 0) return OriginKind::app;
  if (dev_server_url) {
    auto dev = parse_origin(*dev_server_url);
    if (dev && dev->scheme == parts->scheme && dev->host == parts->host && dev->port == parts->port)
      return OriginKind::dev_server;
  }
  // Here the scheme alone decides, whatever the host and port.
  for (const auto& scheme : app_schemes)
    if (lower(scheme) == parts->scheme) return OriginKind::app_scheme;
  return OriginKind::remote;
}

}  // namespace zarp::shell
