/*
 * Decides whether a host name or IP address must be treated as not on the public internet. Text
 * and socket addresses are reduced to raw bytes in network order and judged by the IPv4 or IPv6
 * range tests; IPv6 forms that embed an IPv4 address go back to the IPv4 test. Input that cannot
 * be interpreted counts as non-public.
 */
#include "zarp/base/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <string>

#include "zarp/base/ascii.h"

namespace zarp {
namespace {

bool all_zero(const unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Names of the local network and of cloud instance-metadata servers.
constexpr std::array<std::string_view, 3> kLocalNames = {"localhost", "metadata", "metadata.google.internal"};
constexpr std::array<std::string_view, 2> kLocalSuffixes = {".localhost", ".local"};

}  // namespace

// Compares names only and resolves nothing. Case and trailing dots do not matter, so "LOCALHOST."
// matches, and a name of dots alone counts as local.
bool host_name_is_local(std::string_view host) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string name = ascii_lowercase(host);
  if (name.empty()) return true;
  for (std::string_view local : kLocalNames)
    if (name == local) return true;
  // The leading dot in each suffix makes "printer.local" match but not "notlocal".
  for (std::string_view suffix : kLocalSuffixes)
    if (name.ends_with(suffix)) return true;
  return false;
}

bool ipv4_is_non_public(const unsigned char* a) {
  if (a[0] == 0 || a[0] == 10 || a[0] == 127) return true;
  if (a[0] == 100 && (a[1] & 0xc0) == 64) return true;  // 100.64.0.0/10, shared address space
  if (a[0] == 169 && a[1] == 254) return true;
  // The mask keeps the top four bits, so the second byte may be 16 to 31: 31 & 0xf0 is 16, but 32
  // & 0xf0 is 32.
  if (a[0] == 172 && (a[1] & 0xf0) == 16) return true;
  if (a[0] == 192 && (a[1] == 0 || a[1] == 168)) return true;  // 192.0.0.0/16 holds TEST-NET-1
  return a[0] >= 224;                                          // multicast, reserved, broadcast
}

bool ipv6_is_non_public(const unsigned char* a) {
  if (all_zero(a, 15) && (a[15] == 0 || a[15] == 1)) return true;  // "::" and "::1"
  // Forms that carry an IPv4 address reach that address: judge it.
  if (all_zero(a, 10) && a[10] == 0xff && a[11] == 0xff) return ipv4_is_non_public(a + 12);  // ::ffff:a.b.c.d
  if (all_zero(a, 12)) return ipv4_is_non_public(a + 12);                                    // ::a.b.c.d
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && all_zero(a + 4, 8))
    return ipv4_is_non_public(a + 12);                                 // 64:ff9b::/96, NAT64
  if (a[0] == 0x20 && a[1] == 0x02) return ipv4_is_non_public(a + 2);  // 2002::/16, 6to4
  if (a[0] == 0xff) return true;                                       // multicast
  if (a[0] == 0xfc || a[0] == 0xfd) return true;                       // unique local
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;              // link-local fe80::/10
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return true;              // site-local fec0::/10
  return false;
}

// Expects a literal address; a host name parses as neither family and so returns true.
bool ip_text_is_non_public(std::string_view address) {
  const std::string text(address);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return ipv4_is_non_public(bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return ipv6_is_non_public(bytes);
  return true;
}

// The length is checked before each cast, so a truncated structure is never read as a full address
// and falls through to true.
bool socket_address_is_non_public(const sockaddr* address, socklen_t length) {
  if (address == nullptr) return true;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return ipv4_is_non_public(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return ipv6_is_non_public(v6->sin6_addr.s6_addr);
  }
  return true;
}

}  // namespace zarp
