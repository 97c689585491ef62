// The client's own redirect rules: which replies are redirects, where they
// lead, and what of the request goes along.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/net/http.h"

namespace zarp::net::detail {

// `location` resolved against `base`; nothing when it is not an http or
// https address.
std::optional<std::string> resolve_location(std::string_view base, std::string_view location);

// Scheme, host and port (default ports filled in) are all equal.
bool same_origin(std::string_view a, std::string_view b);

// The next request after a redirect with `status` to `target`: 303 (and 301,
// 302 after anything but GET or HEAD) become a GET without body; credentials
// stay only while the target keeps the first request's origin.
Request redirected_request(const Request& previous, long status, std::string target, std::string_view first_url);

}  // namespace zarp::net::detail
