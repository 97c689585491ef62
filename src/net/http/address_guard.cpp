/*
 * Decides whether a guarded request may connect, and to which addresses. check_guarded_address
 * takes host and port from the URL, resolves the name once, lets the guard judge each answer and
 * writes the answers into a libcurl resolve entry. Connecting through that entry avoids a second
 * lookup that could answer differently from the one judged. A host written as an address is judged
 * directly and needs no entry.
 */
#include "address_guard.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "zarp/base/ascii.h"
#include "zarp/base/curl_library.h"

namespace zarp::net {

// Accepts only what inet_pton does, so a short form such as 127.1 or an IPv6 address in brackets
// is no literal here. The 16 bytes hold either family; the parsed value is not used.
bool is_ip_literal(std::string_view host) {
  const std::string text(host);
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

namespace detail {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl::opened().url_cleanup(u); }
};

// libcurl allocates the text, so it is copied and then released with libcurl's own free.
std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl::opened().url_get(u, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl::opened().free(text);
  return out;
}

TransportFailure refused() {
  return TransportFailure{std::string(errors::kAddressNotPublic), TransportClass::address_refused};
}

}  // namespace

std::vector<std::string> system_resolve(std::string_view host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps getaddrinfo from listing an address once per type; the search below
  // removes repeats that remain.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string name(host);
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  std::vector<std::string> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {0};
    const void* raw = nullptr;
    if (a->ai_family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    else if (a->ai_family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
    if (raw == nullptr || inet_ntop(a->ai_family, raw, text, sizeof text) == nullptr) continue;
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  return addresses;
}

namespace {

// The answers of the test resolver table for `host` (names compared without
// regard to ASCII case), or nothing when the table does not know it.
std::optional<std::vector<std::string>> test_answers(const std::vector<std::string>& table, std::string_view host) {
  // The first entry for the host decides. "a=x,,y" gives x and y, and "a=" gives an empty list,
  // which the caller reports as unresolved instead of asking the system.
  for (const std::string& entry : table) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos || !ascii_equal_ignoring_case(std::string_view(entry).substr(0, equals), host))
      continue;
    std::vector<std::string> answers;
    std::string_view rest = std::string_view(entry).substr(equals + 1);
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      if (comma != 0) answers.emplace_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return answers;
  }
  return std::nullopt;
}

}  // namespace

GuardedConnect check_guarded_address(const std::string& url, const AddressGuard& guard,
                                     const std::vector<std::string>& test_resolve) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl::new_url());
  if (!parsed || curl::opened().url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return TransportFailure{std::string(errors::kBadAddress) + url, TransportClass::other};
  auto host = url_part(parsed.get(), CURLUPART_HOST, 0);
  // Without a port in the URL this yields the scheme's default, such as 443 for https; the resolve
  // entry needs one because libcurl matches it by host and port.
  auto port = url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!host || host->empty() || !port)
    return TransportFailure{std::string(errors::kBadAddress) + url, TransportClass::other};
  std::string bare = *host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  // A guard without a `refused` function refuses every address.
  auto is_refused = [&guard](std::string_view address) { return !guard.refused || guard.refused(address); };

  if (is_ip_literal(bare)) {
    if (is_refused(bare)) return refused();
    return GuardedPin{};
  }
  GuardedPin pin;
  std::vector<std::string> addresses;
  if (guard.resolve) {
    addresses = guard.resolve(bare);
  } else if (auto answers = test_answers(test_resolve, bare)) {
    addresses = std::move(*answers);
    pin.test_answer = true;
  } else {
    addresses = system_resolve(bare);
  }
  if (addresses.empty())
    return TransportFailure{std::string(errors::kAddressNotResolved), TransportClass::name_not_resolved};
  // For port 443 with an IPv4 answer A and an IPv6 answer B, the entry becomes "host:443:A,[B]". A
  // single refused answer refuses the whole request, even if the others would pass.
  std::string entry = bare + ":" + *port + ":";
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::string& address = addresses[i];
    unsigned char buffer[16];
    const bool v4 = inet_pton(AF_INET, address.c_str(), buffer) == 1;
    const bool v6 = !v4 && inet_pton(AF_INET6, address.c_str(), buffer) == 1;
    // An answer that is not an address at all cannot be judged: refused.
    if ((!v4 && !v6) || is_refused(address)) return refused();
    if (i > 0) entry += ',';
    entry += v6 ? "[" + address + "]" : address;
  }
  pin.entry = std::move(entry);
  return pin;
}

}  // namespace detail
}  // namespace zarp::net
