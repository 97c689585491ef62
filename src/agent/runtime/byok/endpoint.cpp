#include "zarp/agent/byok/endpoint.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

#include "zarp/base/ascii.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::agent::byok {
namespace {

// Names of the local network and of cloud instance-metadata servers.
constexpr std::array<std::string_view, 2> kRefusedNames = {"localhost", "metadata"};
constexpr std::array<std::string_view, 1> kRefusedFullNames = {"metadata.google.internal"};
constexpr std::array<std::string_view, 2> kRefusedSuffixes = {".localhost", ".local"};

std::string_view strip_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

bool strip_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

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
    if (value > 65535) return fail(errors::kBadPort);
  }
  return static_cast<uint16_t>(value);
}

bool ipv4_non_public(const unsigned char* a) {
  if (a[0] == 0 || a[0] == 10 || a[0] == 127) return true;
  if (a[0] == 100 && (a[1] & 0xc0) == 64) return true;  // 100.64.0.0/10, shared address space
  if (a[0] == 169 && a[1] == 254) return true;
  if (a[0] == 172 && (a[1] & 0xf0) == 16) return true;
  if (a[0] == 192 && (a[1] == 0 || a[1] == 168)) return true;
  return a[0] >= 224;
}

bool all_zero(const unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

bool ipv6_non_public(const unsigned char* a) {
  if (all_zero(a, 15) && (a[15] == 0 || a[15] == 1)) return true;  // "::" and "::1"
  // Forms that carry an IPv4 address reach that address: judge it.
  if (all_zero(a, 10) && a[10] == 0xff && a[11] == 0xff) return ipv4_non_public(a + 12);  // ::ffff:a.b.c.d
  if (all_zero(a, 12)) return ipv4_non_public(a + 12);                                    // ::a.b.c.d
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && all_zero(a + 4, 8))
    return ipv4_non_public(a + 12);                                 // 64:ff9b::/96, NAT64
  if (a[0] == 0x20 && a[1] == 0x02) return ipv4_non_public(a + 2);  // 2002::/16, 6to4
  if (a[0] == 0xff) return true;                                    // multicast
  if (a[0] == 0xfc || a[0] == 0xfd) return true;                    // unique local
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;           // link-local fe80::/10
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return true;           // site-local fec0::/10
  return false;
}

}  // namespace

std::string byok_base_url_normalize(std::string_view provider, std::string_view address) {
  std::string_view text = strip_trailing_slashes(calendar::trim_unicode_white_space(address));
  if (provider == kProviderAnthropic || provider == kProviderChatGpt) {
    if (!strip_suffix(text, "/v1/messages")) strip_suffix(text, "/v1");
    text = strip_trailing_slashes(text);
  }
  return std::string(text);
}

Result<std::pair<std::string, uint16_t>> byok_host_port_split(std::string_view authority) {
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
  if (colon != std::string_view::npos && colon != 0 && all_digits(authority.substr(colon + 1))) {
    const uint16_t port = ZARP_TRY(port_number(authority.substr(colon + 1)));
    return std::pair{std::string(authority.substr(0, colon)), port};
  }
  return std::pair{std::string(authority), uint16_t{443}};
}

bool byok_host_name_refused(std::string_view host) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string name = ascii_lowercase(host);
  if (name.empty()) return true;
  for (std::string_view refused : kRefusedNames)
    if (name == refused) return true;
  for (std::string_view refused : kRefusedFullNames)
    if (name == refused) return true;
  for (std::string_view suffix : kRefusedSuffixes)
    if (name.ends_with(suffix)) return true;
  return false;
}

bool byok_ip_is_non_public(std::string_view address) {
  const std::string text(address);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return ipv4_non_public(bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return ipv6_non_public(bytes);
  return true;
}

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
  if (!ascii_lowercase(text.substr(0, kScheme.size())).starts_with(kScheme)) return fail(errors::kHttpsOnly);
  const std::string_view rest = text.substr(kScheme.size());
  if (rest.empty() || rest.find_first_of("@\\") != std::string_view::npos) return fail(errors::kUnusableAddress);
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (authority.empty()) return fail(errors::kUnusableAddress);
  auto [host, port] = ZARP_TRY(byok_host_port_split(authority));
  if (byok_host_name_refused(host)) return fail(errors::kNotPublic);
  if (net::is_ip_literal(host) && byok_ip_is_non_public(host)) return fail(errors::kNotPublic);

  std::string url(kScheme);
  url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != 443) url += ":" + std::to_string(port);
  const std::string_view trimmed_path = strip_trailing_slashes(path);
  if (provider == kProviderAnthropic) url += std::string(trimmed_path) + "/v1/messages";
  else url += byok_chat_completions_path(trimmed_path);
  return ByokEndpointTarget{std::move(url), std::move(host), port};
}

net::AddressGuard byok_address_guard(std::function<std::vector<std::string>(std::string_view)> resolve) {
  return net::AddressGuard{[](std::string_view address) { return byok_ip_is_non_public(address); }, std::move(resolve)};
}

}  // namespace zarp::agent::byok
