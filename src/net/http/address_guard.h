// The check behind Request::address_guard: one resolution of the request's
// host, every answer judged, and the libcurl entry that pins the connection
// to exactly those answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarp/net/http.h"

namespace zarp::net::detail {

// The host's addresses from the system's resolver (getaddrinfo), in its
// order without repeats; empty when the name does not resolve.
std::vector<std::string> system_resolve(std::string_view host);

// A CURLOPT_RESOLVE entry "host:port:address,address" for a host name, or
// nothing for a host written as an IP address (checked here as it stands).
// `test_answer`: the answers came from the settings' test resolver table.
struct GuardedPin {
  std::optional<std::string> entry;
  bool test_answer = false;
};
// The pin, or a transport failure when the guard refuses the request. A
// guard without its own resolver asks `test_resolve` (entries
// "HOST=ADDRESS,ADDRESS", see TransportSettings) before the system.
using GuardedConnect = std::variant<GuardedPin, TransportFailure>;
GuardedConnect check_guarded_address(const std::string& url, const AddressGuard& guard,
                                     const std::vector<std::string>& test_resolve = {});

}  // namespace zarp::net::detail
