/*
 * Turns the base address a user typed into the URL requests are sent to, and refuses addresses
 * that are not https or not public. byok_endpoint_resolve does the main work: it trims the text,
 * separates host and port, checks the host and adds the provider's API path. Names are only
 * compared with local ones here and are not looked up. byok_address_guard pairs the same address
 * rule with a resolver that the caller supplies.
 */
#include "zarp/agent/byok/endpoint.h"

#include "zarp/base/ascii.h"
#include "zarp/base/ip_address.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::agent::byok {
namespace {

std::string_view strip_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// Changes the caller's view only when the suffix is there.
bool strip_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// True for an empty text as well, which is why port_number tests for that itself. An authority
// ending in a bare colon therefore counts as having a port and fails as a bad one.
bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Decimal ASCII digits (at least one) up to 65535.
Result<uint16_t> port_number(std::string_view digits) {
  if (digits.empty() || !all_digits(digits)) return fail(errors::kBadPort);
  uint32_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Testing after each digit keeps the value below 655360, so a long row of digits cannot
    // overflow it.
    if (value > 65535) return fail(errors::kBadPort);
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string byok_base_url_normalize(std::string_view provider, std::string_view address) {
  std::string_view text = strip_trailing_slashes(calendar::trim_unicode_white_space(address));
  if (provider == kProviderAnthropic || provider == kProviderChatGpt) {
    // At most one of the two endings is cut. "/proxy/v1/messages" and "/proxy/v1" both become
    // "/proxy", to which byok_endpoint_resolve adds "/v1/messages" again.
    if (!strip_suffix(text, "/v1/messages")) strip_suffix(text, "/v1");
    text = strip_trailing_slashes(text);
  }
  return std::string(text);
}

Result<std::pair<std::string, uint16_t>> byok_host_port_split(std::string_view authority) {
  // An IPv6 host is full of colons, so the brackets mark where it ends. They are removed from the
  // returned host, and the port defaults to 443.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail(errors::kIpv6Incomplete);
    std::string host(authority.substr(1, close - 1));
    std::string_view rest = authority.substr(close + 1);
    if (rest.empty()) return std::pair{std::move(host), uint16_t{443}};
    if (rest.front() != ':') return fail(errors::kBadPort);
    rest.remove_prefix(1);
    if (rest.starts_with('+')) rest.remove_prefix(1);
    const uint16_t port = ZARP_TRY(port_number(rest));
    return std::pair{std::move(host), port};
  }
  const size_t colon = authority.rfind(':');
  // The last colon starts a port if only digits follow it and a host comes before it: "host:8443"
  // gives "host" and 8443.
  if (colon != std::string_view::npos && colon != 0 && all_digits(authority.substr(colon + 1))) {
    const uint16_t port = ZARP_TRY(port_number(authority.substr(colon + 1)));
    return std::pair{std::string(authority.substr(0, colon)), port};
  }
  return std::pair{std::string(authority), uint16_t{443}};
}

bool byok_host_name_refused(std::string_view host) { return host_name_is_local(host); }

bool byok_ip_is_non_public(std::string_view address) { return ip_text_is_non_public(address); }

// An empty path gets the "/v1" prefix, a path that is already complete stays, and any other is
// taken as the API root: "/api/v3" becomes "/api/v3/chat/completions".
std::string byok_chat_completions_path(std::string_view path) {
  if (path.empty()) return "/v1/chat/completions";
  if (path.ends_with("/chat/completions")) return std::string(path);
  return std::string(path) + "/chat/completions";
}

Result<ByokEndpointTarget> byok_endpoint_resolve(std::string_view provider, std::string_view address) {
  if (provider == kProviderChatGpt) return fail(errors::kChatGptBySignIn);
  std::string normalized =
      provider == kProviderAnthropic ? byok_base_url_normalize(provider, address) : std::string(address);
  const std::string_view text = strip_trailing_slashes(calendar::trim_unicode_white_space(normalized));
  constexpr std::string_view kScheme = "https://";
  // The scheme may be typed in any letter case; the URL below is rebuilt with the lowercase one.
  if (!ascii_lowercase(text.substr(0, kScheme.size())).starts_with(kScheme)) return fail(errors::kHttpsOnly);
  const std::string_view rest = text.substr(kScheme.size());
  // An "@" could put a user name where the host seems to be, and a backslash is read as a slash by
  // some URL parsers. Both are refused anywhere after the scheme, the path included.
  if (rest.empty() || rest.find_first_of("@\\") != std::string_view::npos) return fail(errors::kUnusableAddress);
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (authority.empty()) return fail(errors::kUnusableAddress);
  auto [host, port] = ZARP_TRY(byok_host_port_split(authority));
  if (byok_host_name_refused(host)) return fail(errors::kNotPublic);
  // Covers hosts written as an IP address. A name passes here whatever it resolves to.
  if (net::is_ip_literal(host) && byok_ip_is_non_public(host)) return fail(errors::kNotPublic);

  std::string url(kScheme);
  // Puts back the brackets that the split removed, since a colon in the host can otherwise be
  // taken for the start of a port.
  url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  // Port 443 is left out, so an address with and without it gives the same URL. byok_key_reuse
  // depends on that.
  if (port != 443) url += ":" + std::to_string(port);
  const std::string_view trimmed_path = strip_trailing_slashes(path);
  if (provider == kProviderAnthropic) url += std::string(trimmed_path) + "/v1/messages";
  else url += byok_chat_completions_path(trimmed_path);
  return ByokEndpointTarget{std::move(url), std::move(host), port};
}

// The resolver is moved into the guard, so whatever it captures has to live as long as the guard
// does.
net::AddressGuard byok_address_guard(std::function<std::vector<std::string>(std::string_view)> resolve) {
  return net::AddressGuard{[](std::string_view address) { return byok_ip_is_non_public(address); }, std::move(resolve)};
}

}  // namespace zarp::agent::byok
